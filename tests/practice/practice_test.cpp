// The practice tools: count-in, speed trainer and muted bars, on their own
// and played by the player on virtual time.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>

#include "engine/practice.h"
#include "engine/practice_text.h"
#include "tests/player/player_harness.h"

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

// Each case gives the beat length and bar length that BarShapeOf must find from the lamps alone:
// one accent among four lamps still gives a 4-beat bar, and three lamps with one accent give a
// waltz. No lamps, or a single lamp, fall back to 96 ticks and 4 beats.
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
    // Two bars of 3/4 at 96 ticks a beat and tempo 100 give six clicks, 0 to 480. The tempo event
    // comes first and carries the tempo in its Key field.
    const std::vector<TMIDIObject> events = CountInEvents({96, 3}, {2, true}, 100);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].Status, StatusTempo);
    EXPECT_EQ(events[0].Key, 100);
    std::vector<std::pair<int32_t, int>> clicks; // tick, velocity
    std::vector<int> lamps;
    int32_t lastTick = 0;
    // Events must arrive in tick order. The lamp key and accent are packed as Key*10+Value, so 11
    // means lamp 1 accented.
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
    // Velocity is 120 on each bar's one and 85 on every other beat, bar after bar.
    EXPECT_EQ(clicks, (std::vector<std::pair<int32_t, int>>{
                          {0, 120}, {96, 85}, {192, 85}, {288, 120}, {384, 85}, {480, 85}}));
    EXPECT_EQ(lamps, (std::vector<int>{11, 20, 30, 11, 20, 30}));
    // Zero bars give no events at all, not even the tempo event. A tempo of 0 leaves the tempo
    // event out, so the first event is a click.
    EXPECT_TRUE(CountInEvents({96, 4}, {0, false}, 100).empty());
    EXPECT_EQ(CountInEvents({96, 4}, {1, false}, 0).front().Key, 37); // side stick, no tempo event
}

TEST(SpeedTrainer, StepsEveryFewPassesUpToTheTarget)
{
    // Traced for up: passes 0 and 1 play 80, passes 2 and 3 play 85, and so on until pass 8
    // reaches 100, which then holds. For down: 120, 110, 100, and then 90 would pass the target,
    // so it stays at 95.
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
    // Two bars played, then one muted, repeating every three bars, so bars 2 and 5 are muted.
    const TMutedBars mute{2, 1};
    std::vector<bool> muted;
    for (int bar = 0; bar < 7; ++bar)
        muted.push_back(IsMutedBar(mute, bar));
    EXPECT_EQ(muted, (std::vector<bool>{false, false, true, false, false, true, false}));
    // No played bars or no muted bars both mean nothing is ever muted.
    EXPECT_FALSE(IsMutedBar({0, 3}, 2));
    EXPECT_FALSE(IsMutedBar({2, 0}, 2));
}

// ---------------------------------------------------------------------------
// Played on virtual time

namespace {

struct TLine {
    double Ms;        // three decimals, as the lines have them
    std::string Kind; // MIDI or NOTIFY
    int Code;         // status, or notification code
    int Key;
    int Value; // MIDI only
};

// Turns each harness log line back into fields. NOTIFY lines carry no value, so Value keeps the
// zero from TLine{}.
std::vector<TLine> Parse(const std::vector<std::string>& lines)
{
    std::vector<TLine> parsed;
    for (const std::string& text : lines) {
        std::istringstream in(text);
        TLine line{};
        in >> line.Ms >> line.Kind >> line.Code >> line.Key;
        if (line.Kind == "MIDI")
            in >> line.Value;
        parsed.push_back(line);
    }
    return parsed;
}

// One bar of 4/4: a kick on every beat, lamps 1 to 4 with the one accented,
// and the end of the bar marked.
std::vector<TMIDIObject> FourBeats()
{
    std::vector<TMIDIObject> events;
    for (int beat = 0; beat < 4; ++beat) {
        events.push_back(Ev(beat * 96, 0x99, 36, 100));
        events.push_back(Ev(beat * 96, StatusBlink, beat + 1, beat == 0 ? 1 : 0));
        // Each kick's note-off falls half a beat, 48 ticks, after its note-on.
        events.push_back(Ev(beat * 96 + 48, 0x89, 36, 0));
    }
    events.push_back(Ev(384, 20)); // end of the bar: the next pass starts here
    return events;
}

// The times of the kicks (key 36 note-ons) and of the lamp-1 blinks.
std::vector<double> Times(const std::vector<TLine>& lines, bool kicks)
{
    std::vector<double> times;
    for (const TLine& line : lines) {
        if (kicks && line.Kind == "MIDI" && line.Code == 0x99 && line.Key == 36 && line.Value > 0)
            times.push_back(line.Ms);
        // The lamp number sits in the upper 16 bits of the notification key, so this keeps only
        // lamp 1.
        if (!kicks && line.Kind == "NOTIFY" && line.Code == PN_BLINK && (line.Key >> 16) == 1)
            times.push_back(line.Ms);
    }
    return times;
}

} // namespace

// At 120 a beat of 96 ticks is 500 ms, so the 4-beat count-in bar takes 2000 ms. The first timer
// fires at 1 ms, putting clicks at 1, 501, 1001 and 1501.
TEST(PracticePlay, ACountInOfOneBarLastsTwoSecondsAtOneHundredTwenty)
{
    TPlayerHarness h;
    h.LoadEvents(FourBeats(), 120);
    h.Player.SetEndless(true);
    h.Player.Practice.CountIn = {1, false};
    h.StartAll();
    h.Timers.RunUntilMs(4500);
    const std::vector<TLine> lines = Parse(h.Log.Lines());
    std::vector<double> sideSticks;
    for (const TLine& line : lines)
        if (line.Kind == "MIDI" && line.Code == 0x99 && line.Key == 37)
            sideSticks.push_back(line.Ms);
    EXPECT_EQ(sideSticks, (std::vector<double>{1, 501, 1001, 1501}));
    const std::vector<double> kicks = Times(lines, true);
    ASSERT_FALSE(kicks.empty());
    EXPECT_EQ(kicks.front(), 2001); // the example's first event, 2000 ms after the count-in's
    // The repeat goes back to the example, not to the count-in.
    EXPECT_EQ(kicks, (std::vector<double>{2001, 2501, 3001, 3501, 4001}));
    // Lamp 1 blinks for the count-in's one at 1 ms as well as for each pass of the example.
    EXPECT_EQ(Times(lines, false), (std::vector<double>{1, 2001, 4001}));
}

TEST(PracticePlay, TheTrainerStepsTheTempoEveryTwoPasses)
{
    TPlayerHarness h;
    h.LoadEvents(FourBeats(), 120);
    h.Player.SetEndless(true);
    h.Player.Practice.Trainer = {true, 80, 5, 2, 100};
    h.StartAll();
    h.Timers.RunUntilMs(40000);
    const std::vector<double> passStarts = Times(Parse(h.Log.Lines()), false);
    // Twelve pass starts bound eleven whole passes.
    ASSERT_GE(passStarts.size(), 12u);
    std::vector<int> tempos; // of each whole pass, from its length
    for (std::size_t i = 0; i + 1 < 12; ++i)
        tempos.push_back(static_cast<int>(std::lround(4 * 60000.0 / (passStarts[i + 1] - passStarts[i]))));
    EXPECT_EQ(tempos, (std::vector<int>{80, 80, 85, 85, 90, 90, 95, 95, 100, 100, 100}));
    std::vector<int> announced;
    for (const TLine& line : Parse(h.Log.Lines()))
        if (line.Kind == "NOTIFY" && line.Code == PN_TRAINER)
            announced.push_back(line.Key);
    // Each new tempo is announced once, when first taken. The second pass at a tempo, and the
    // passes held at 100, add no notification.
    EXPECT_EQ(announced, (std::vector<int>{80, 85, 90, 95, 100}));
}

TEST(PracticePlay, MutedBarsSendNoNotesButKeepTheirLamps)
{
    TPlayerHarness h;
    h.LoadEvents(FourBeats(), 120);
    h.Player.SetEndless(true);
    h.Player.Practice.Mute = {2, 1};
    h.StartAll();
    h.Timers.RunUntilMs(12000); // six bars of 2000 ms
    const std::vector<TLine> lines = Parse(h.Log.Lines());
    std::array<int, 6> notes{}, blinks{}, mutedBlinks{};
    for (const TLine& line : lines) {
        // Lines are grouped into 2000 ms bars after removing the 1 ms start offset. A line at 4001
        // ms gives 4000 / 2000, which is bar 2. Anything before 1 ms counts in bar 0.
        const double since = line.Ms - 1; // the first timer fires 1 ms after Start
        const auto bar = static_cast<std::size_t>(since < 0 ? 0 : since / 2000);
        // Lines after the sixth bar are ignored, so a bar that RunUntilMs cut short cannot skew
        // the counts.
        if (bar >= 6)
            continue;
        if (line.Kind == "MIDI" && line.Code == 0x99 && line.Value > 0)
            ++notes[bar];
        if (line.Kind == "NOTIFY" && line.Code == PN_BLINK) {
            ++blinks[bar];
            // BlinkMutedFlag in the notification key marks lamps that blink during a muted bar.
            // The lamps still blink there while the notes are dropped.
            if (line.Key & BlinkMutedFlag)
                ++mutedBlinks[bar];
        }
    }
    EXPECT_EQ(notes, (std::array<int, 6>{4, 4, 0, 4, 4, 0}));
    EXPECT_EQ(blinks, (std::array<int, 6>{4, 4, 4, 4, 4, 4}));
    EXPECT_EQ(mutedBlinks, (std::array<int, 6>{0, 0, 4, 0, 0, 4}));
}

TEST(PracticePlay, ToolsSwitchedOffChangeNothing)
{
    TPlayerHarness plain, withDefaults;
    for (TPlayerHarness* h : {&plain, &withDefaults}) {
        h->LoadEvents(FourBeats(), 100);
        h->Player.SetEndless(true);
    }
    // Reset to the defaults, the options must leave the log line for line the same as a player
    // never given options.
    withDefaults.Player.Practice = TPracticeOptions{};
    // A start tempo set while the trainer is off must not change the tempo.
    withDefaults.Player.Practice.Trainer.StartTempo = 200; // not switched on
    plain.StartAll();
    withDefaults.StartAll();
    plain.Timers.RunUntilMs(10000);
    withDefaults.Timers.RunUntilMs(10000);
    EXPECT_EQ(plain.Log.Lines(), withDefaults.Log.Lines());
}

// The trainer form is four colon-separated integers, start, step, passes and target. Each rejected
// string breaks exactly one rule: a field missing or extra, empty or not a number, or a value the
// reader refuses. The step may be negative.
TEST(PracticeText, StrictReadersRefuseWhatIsNotExactlyTheForm)
{
    const std::optional<TSpeedTrainer> trainer = ParseTrainer("80:5:2:100");
    ASSERT_TRUE(trainer.has_value());
    EXPECT_TRUE(trainer->On);
    EXPECT_EQ(trainer->TargetTempo, 100);
    EXPECT_EQ(ParseTrainer("120:-10:1:90")->Step, -10);
    for (const char* bad : {"", "80:5:2", "80:5:2:100:1", "80:0:2:100", "10:5:2:100", "80:25:2:100",
                            "80:5:0:100", "80:5:2:300", "a:5:2:100", "80::2:100"})
        EXPECT_FALSE(ParseTrainer(bad).has_value()) << bad;
    EXPECT_EQ(ParseMutedBars("3:1")->Play, 3);
    // The muted-bars form is two positive integers, play and mute. A lone number, a third field, a
    // zero, a letter or a play count of 100 is refused.
    for (const char* bad : {"3", "0:1", "3:0", "3:1:1", "x:1", "100:1"})
        EXPECT_FALSE(ParseMutedBars(bad).has_value()) << bad;
}
