// The practice tools: count-in, speed trainer and muted bars, on their own
// and played by the player on virtual time.
#include <gtest/gtest.h>

#include "practice.h"

namespace {

// An example of `beats` beats of `beatTicks`, lamp n on beat n, accents on
// the beats listed.
TExample BlinkExample(int beats, int beatTicks, std::vector<int> accented)
{
    TExample example;
    for (int beat = 0; beat < beats; ++beat) {
        const bool accent = std::find(accented.begin(), accented.end(), beat) != accented.end();
        example.Add(std::make_unique<TMIDIObject>(beat * beatTicks, 0x99, 37, 100));
        example.Add(std::make_unique<TMIDIObject>(beat * beatTicks, StatusBlink, beat + 1, accent ? 1 : 0));
    }
    return example;
}

} // namespace

TEST(BarShape, ComesFromTheBeatLamps)
{
    const struct {
        TExample Example;
        int32_t BeatTicks;
        int32_t BeatsPerBar;
    } cases[] = {
        {BlinkExample(4, 96, {0}), 96, 4},            // one bar, the one accented
        {BlinkExample(16, 96, {0, 4, 8, 12}), 96, 4}, // four bars of 4/4
        {BlinkExample(12, 48, {0, 6}), 48, 6},        // 6/8 in eighths
        {BlinkExample(3, 96, {0}), 96, 3},            // waltz
        {TExample(), 96, 4},                          // no lamps
        {BlinkExample(1, 96, {0}), 96, 4},            // one lamp says nothing
    };
    for (const auto& c : cases) {
        const TBarShape shape = BarShapeOf(c.Example);
        EXPECT_EQ(shape.BeatTicks, c.BeatTicks);
        EXPECT_EQ(shape.BeatsPerBar, c.BeatsPerBar);
    }
}

TEST(CountIn, ClicksEveryBeatAccentedOnTheOne)
{
    const std::vector<TMIDIObject> events = CountInEvents({96, 3}, {2, true}, 100);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].Status, StatusTempo);
    EXPECT_EQ(events[0].Key, 100);
    std::vector<std::pair<int32_t, int>> clicks; // tick, velocity
    std::vector<int> lamps;
    int32_t lastTick = 0;
    for (const TMIDIObject& e : events) {
        EXPECT_GE(e.Ticker, lastTick);
        lastTick = e.Ticker;
        if (e.Status == 0x99) {
            EXPECT_EQ(e.Key, 33);
            clicks.emplace_back(e.Ticker, e.Value);
        }
        if (e.Status == StatusBlink)
            lamps.push_back(e.Key * 10 + e.Value);
    }
    EXPECT_EQ(clicks, (std::vector<std::pair<int32_t, int>>{
                          {0, 120}, {96, 85}, {192, 85}, {288, 120}, {384, 85}, {480, 85}}));
    EXPECT_EQ(lamps, (std::vector<int>{11, 20, 30, 11, 20, 30}));
    EXPECT_TRUE(CountInEvents({96, 4}, {0, false}, 100).empty());
    EXPECT_EQ(CountInEvents({96, 4}, {1, false}, 0).front().Key, 37); // side stick, no tempo event
}

TEST(SpeedTrainer, StepsEveryFewPassesUpToTheTarget)
{
    const TSpeedTrainer up{true, 80, 5, 2, 100};
    const TSpeedTrainer down{true, 120, -10, 1, 95};
    std::vector<int32_t> ups, downs;
    for (int passes = 0; passes < 12; ++passes) {
        ups.push_back(TrainerTempo(up, passes));
        downs.push_back(TrainerTempo(down, passes));
    }
    EXPECT_EQ(ups, (std::vector<int32_t>{80, 80, 85, 85, 90, 90, 95, 95, 100, 100, 100, 100}));
    EXPECT_EQ(downs, (std::vector<int32_t>{120, 110, 100, 95, 95, 95, 95, 95, 95, 95, 95, 95}));
}

TEST(MutedBars, PlayThenSilence)
{
    const TMutedBars mute{2, 1};
    std::vector<bool> muted;
    for (int bar = 0; bar < 7; ++bar)
        muted.push_back(IsMutedBar(mute, bar));
    EXPECT_EQ(muted, (std::vector<bool>{false, false, true, false, false, true, false}));
    EXPECT_FALSE(IsMutedBar({0, 3}, 2));
    EXPECT_FALSE(IsMutedBar({2, 0}, 2));
}
