// The stream clock fed with callbacks made up to look like a sound server's:
// a card whose clock drifts, callbacks that come late at random and now and
// then very late, stalls that move every later frame, and catch-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "stream_clock.h"

namespace {

constexpr int Rate = 48000;
constexpr int Period = 512;
constexpr int64_t StartNs = 7'000'000'000;

struct TScenario {
    std::string Name;
    double DriftPpm;  // the card's clock: frames per second against Rate
    int64_t JitterNs; // callbacks come up to this late at random
    int64_t SpikeNs;  // every 97th callback is this much later still
    int64_t ShiftNs;  // from ShiftAtS on every frame is heard this much later
    double ShiftAtS;
    int64_t ExpectedJumps;
};

// When the callback for frame `frame` comes, floor and lateness apart.
struct TCallbacks {
    const TScenario& S;
    uint32_t Seed = 2024;

    // The floor: when frame `frame` is asked for when nothing is late.
    double FloorNs(int64_t frame) const
    {
        const double ns = static_cast<double>(frame) * 1e9 / (Rate * (1 + S.DriftPpm * 1e-6));
        const bool shifted = ns >= S.ShiftAtS * 1e9;
        return static_cast<double>(StartNs) + ns + (shifted ? static_cast<double>(S.ShiftNs) : 0.0);
    }
    int64_t At(int index)
    {
        Seed = Seed * 1664525u + 1013904223u;
        int64_t late = S.JitterNs > 0 ? static_cast<int64_t>(Seed >> 8) % S.JitterNs : 0;
        if (index % 97 == 96)
            late += S.SpikeNs;
        return std::llround(FloorNs(static_cast<int64_t>(index) * Period)) + late;
    }
};

class StreamClock : public ::testing::TestWithParam<TScenario> {};

// After the first five seconds (the stream opens when the program starts)
// the anchor (frame 0's floor) stays on the true
// floor to well inside a tenth of a millisecond, follows the card's drift,
// and moves at once only where the stream really moved.
TEST_P(StreamClock, FollowsTheFloorOfTheCallbacks)
{
    const TScenario& s = GetParam();
    TStreamClock clock(Rate);
    TCallbacks callbacks{s};
    const int total = static_cast<int>(30.0 * Rate / Period);
    double lowUs = 1e9, highUs = -1e9;
    for (int i = 0; i < total; ++i) {
        const int64_t frame = static_cast<int64_t>(i) * Period;
        const int64_t now = callbacks.At(i);
        clock.Update(now, frame);
        const double seconds = static_cast<double>(frame) / Rate;
        // Judged from 5 s on, and not in the half second after a shift
        // (callbacks must show it first).
        const bool settling = seconds < 5.0 || (seconds >= s.ShiftAtS && seconds < s.ShiftAtS + 0.5);
        if (settling)
            continue;
        const double trueAnchor = callbacks.FloorNs(frame) - static_cast<double>(frame) * 1e9 / Rate;
        const double errorUs = (static_cast<double>(clock.AnchorNs()) - trueAnchor) / 1e3;
        lowUs = std::min(lowUs, errorUs);
        highUs = std::max(highUs, errorUs);
    }
    // Late callbacks put the floor found a little after the true one; what
    // matters is that it stays put (the notes' spacing).
    EXPECT_LT(highUs - lowUs, 50.0) << "from " << lowUs << " to " << highUs << " us";
    EXPECT_GT(lowUs, -50.0);
    EXPECT_LT(highUs, 200.0);
    EXPECT_NEAR(clock.DriftPpm(), s.DriftPpm, 20.0);
    EXPECT_EQ(clock.Jumps(), s.ExpectedJumps);
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamClock,
                         ::testing::Values(
                             // name, drift ppm, jitter, spike, shift, shift at s, jumps
                             TScenario{"Steady", 0, 0, 0, 0, 99, 0},
                             TScenario{"FastCardLateCallbacks", 339, 1'500'000, 0, 0, 99, 0},
                             TScenario{"SlowCardHeldUpThreads", -80, 800'000, 25'000'000, 0, 99, 0},
                             TScenario{"StallMovesEveryLaterFrame", 120, 600'000, 0, 21'000'000, 12.0, 1},
                             TScenario{"CatchUpMovesThemSooner", -50, 600'000, 0, -5'000'000, 12.0, 1}),
                         [](const ::testing::TestParamInfo<TScenario>& param) { return param.param.Name; });

// Before a second has passed the anchor is the earliest callback yet, so
// the first callbacks of a stream (which come in a burst while the server
// fills its buffer) do not set it late.
TEST(StreamClockStart, TakesTheEarliestCallbackOfTheFirstSecond)
{
    TStreamClock clock(Rate);
    const int64_t periodNs = 1'000'000'000LL * Period / Rate;
    // Four periods asked for at once, then one per period.
    for (int i = 0; i < 4; ++i)
        clock.Update(StartNs, static_cast<int64_t>(i) * Period);
    EXPECT_NEAR(static_cast<double>(clock.AnchorNs()), static_cast<double>(StartNs - 3 * periodNs), 10);
    for (int i = 4; i < 40; ++i)
        clock.Update(StartNs + (i - 3) * periodNs + 300'000, static_cast<int64_t>(i) * Period);
    EXPECT_NEAR(static_cast<double>(clock.AnchorNs()), static_cast<double>(StartNs - 3 * periodNs), 10);
    EXPECT_EQ(clock.Jumps(), 0);
}

} // namespace
