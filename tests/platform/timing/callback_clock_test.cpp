// The callback clock fed with callbacks made up to look like a sound
// server's and a JACK server's: a card whose clock drifts, callbacks that
// come late at random and now and then very late, stalls that move every
// later frame, catch-ups, overruns, a server started anew. Every case runs
// over both kinds of callback: one that reports only its time (a stream of
// 512-frame periods), and one that reads a server's 32-bit frame counter
// (256-frame cycles, the counter wrapping a few seconds in).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "timing/callback_clock.h"

namespace {

constexpr int Rate = 48000;
constexpr int64_t StartNs = 7'000'000'000;

enum class TReport { kCallbackTime, kServerFrame };

struct TPattern {
    const char* Name;
    TReport Report;
    int Period;
    uint32_t FirstFrame;
};

constexpr TPattern Patterns[] = {
    {"stream", TReport::kCallbackTime, 512, 0},
    {"server", TReport::kServerFrame, 256, 0xFFFFFFFFu - 1000 * 256},
};

// How late the callbacks come.
struct TLateness {
    int64_t JitterNs = 0; // up to this late at random
    int64_t SpikeNs = 0;  // every 97th callback this much later still
    // A busy machine with two cores instead: mostly a few tens of
    // microseconds, one in ten up to 1.5 ms, one in a hundred up to 6 ms.
    bool Busy = false;
};

struct TClockCase {
    const char* Name;
    double DriftPpm; // the card's clock: frames per second against Rate
    TLateness Late;
    // From ShiftAtS on every frame comes this much later (a stall, cycles
    // skipped) or sooner (a catch-up); Told: the server says it overran.
    int64_t ShiftNs = 0;
    double ShiftAtS = 99;
    bool Told = false;
    // At ShiftAtS a new server counts from frame 0, three seconds later.
    bool NewServer = false;
    int64_t ExpectedJumps = 0;
    double LimitUs = 60; // the largest distance from the true times
    double JudgedAfterShiftS = 0.5;
};

// The callbacks of one pattern, and where the clock puts their frames.
class TRun {
public:
    TRun(const TPattern& pattern, const TClockCase& c, int64_t startNs = StartNs)
        : pattern_(pattern), case_(c), raw_(pattern.FirstFrame), trueNs_(static_cast<double>(startNs)),
          frameNs_(1e9 / (Rate * (1 + c.DriftPpm * 1e-6)))
    {
    }

    // The next callback; returns the distance of the clock's time for its
    // first frame from the true one, in microseconds.
    double Next(TCallbackClock& clock)
    {
        const int64_t now = std::llround(trueNs_) + LateNs();
        if (pattern_.Report == TReport::kCallbackTime)
            clock.ObserveCallback(now, pattern_.Period);
        else
            clock.ObserveServerFrame(raw_, now);
        const double distanceUs = (static_cast<double>(clock.TimeOf(clock.LastFrame())) - trueNs_) / 1e3;
        framesOff_ = std::abs(clock.FrameAt(std::llround(trueNs_)) - clock.LastFrame());
        raw_ += static_cast<uint32_t>(pattern_.Period);
        trueNs_ += pattern_.Period * frameNs_;
        ++index_;
        return distanceUs;
    }
    // Moves the frames on the server: later, sooner, or a new server.
    void Shift(TCallbackClock& clock)
    {
        trueNs_ += static_cast<double>(case_.ShiftNs);
        if (case_.Told)
            clock.Overran();
        if (case_.NewServer) {
            raw_ = 0;
            trueNs_ += 3e9;
        }
    }
    // The output closed for `seconds`; meanwhile the server counted on, or
    // was started anew.
    void Pause(double seconds, bool newServer)
    {
        const double frames = std::round(seconds * Rate);
        raw_ = newServer ? 0 : raw_ + static_cast<uint32_t>(frames);
        trueNs_ += frames * frameNs_;
    }
    double NextNs() const { return trueNs_; }
    double Seconds() const { return static_cast<double>(index_) * pattern_.Period / Rate; }
    int64_t FramesOff() const { return framesOff_; }

private:
    int64_t LateNs()
    {
        const TLateness& late = case_.Late;
        if (late.Busy) {
            const double u = uniform_(random_);
            const double scale = u < 0.01 ? 6e6 : u < 0.1 ? 1.5e6 : 60e3;
            return static_cast<int64_t>(uniform_(random_) * scale);
        }
        int64_t ns = late.JitterNs > 0
                         ? static_cast<int64_t>(uniform_(random_) * static_cast<double>(late.JitterNs))
                         : 0;
        if (index_ % 97 == 96)
            ns += late.SpikeNs;
        return ns;
    }

    const TPattern& pattern_;
    const TClockCase& case_;
    uint32_t raw_;
    double trueNs_; // of the next callback's first frame
    double frameNs_;
    int64_t index_ = 0;
    int64_t framesOff_ = 0;
    std::mt19937 random_{2024};
    std::uniform_real_distribution<double> uniform_{0.0, 1.0};
};

const std::vector<TClockCase>& Cases()
{
    static const std::vector<TClockCase> cases = {
        {"steady", 0, {}},
        {"fast card, late callbacks", 339, {1'500'000, 0}, 0, 99, false, false, 0, 200},
        {"slow card, held-up threads", -80, {800'000, 25'000'000}, 0, 99, false, false, 0, 200},
        {"busy machine", 80, {0, 0, true}},
        {"stall moves every later frame", 120, {600'000, 0}, 21'000'000, 12.0, false, false, 1, 200},
        {"catch-up moves them sooner", -50, {600'000, 0}, -5'000'000, 12.0, false, false, 1, 200},
        {"cycles skipped, told", 40, {0, 0, true}, 5'333'333, 12.0, true, false, 1, 60, 0.25},
        {"cycles skipped, untold", 40, {0, 0, true}, 20'000'000, 12.0, false, false, 1, 60},
        {"new server", 40, {0, 0, true}, 0, 12.0, false, true, 1, 60},
    };
    return cases;
}

// From the fifth second on (the output opens when the program starts), and
// not just after the frames moved (callbacks must show it first), the clock
// puts each callback's frame on its true time to well inside a tenth of a
// millisecond, steadily (late callbacks put the floor found a little after
// the true one; what matters is that it stays put: the notes' spacing),
// follows the card's drift, and starts anew only where the frames moved.
TEST(CallbackClock, FollowsTheFloorOfTheCallbacksOverBothPatterns)
{
    for (const TPattern& pattern : Patterns)
        for (const TClockCase& c : Cases()) {
            SCOPED_TRACE(std::string(pattern.Name) + ", " + c.Name);
            TCallbackClock clock(Rate);
            TRun run(pattern, c);
            double lowUs = 1e9, highUs = -1e9;
            int64_t framesOff = 0;
            bool shifted = false;
            while (run.Seconds() < 30.0) {
                if (!shifted && run.Seconds() >= c.ShiftAtS) {
                    shifted = true;
                    run.Shift(clock);
                }
                const double seconds = run.Seconds();
                const double distanceUs = run.Next(clock);
                if (seconds < 5.0 || (seconds >= c.ShiftAtS && seconds < c.ShiftAtS + c.JudgedAfterShiftS))
                    continue;
                lowUs = std::min(lowUs, distanceUs);
                highUs = std::max(highUs, distanceUs);
                framesOff = std::max(framesOff, run.FramesOff());
            }
            EXPECT_LT(highUs - lowUs, 50.0) << "from " << lowUs << " to " << highUs << " us";
            EXPECT_GT(lowUs, -50.0);
            EXPECT_LT(highUs, c.LimitUs);
            EXPECT_LE(framesOff, c.LimitUs * Rate / 1e6 + 1);
            EXPECT_NEAR(clock.DriftPpm(), c.DriftPpm, 20.0);
            EXPECT_EQ(clock.Jumps(), c.ExpectedJumps);
        }
}

// Frames count from 0 at the first callback, on where the server's counter
// wraps, and as asked for where there is no counter.
TEST(CallbackClock, FramesCountOnFromTheFirstCallback)
{
    for (const TPattern& pattern : Patterns) {
        SCOPED_TRACE(pattern.Name);
        const TClockCase steady{"steady", 0, {}};
        TCallbackClock clock(Rate);
        TRun run(pattern, steady);
        for (int i = 0; i < 3000; ++i)
            run.Next(clock);
        EXPECT_EQ(clock.LastFrame(), 2999 * int64_t{pattern.Period});
        EXPECT_EQ(clock.Jumps(), 0);
    }
}

// Before a second has passed the anchor is the earliest callback yet, so
// the first callbacks of a stream (which come in a burst while the server
// fills its buffer) do not set it late.
TEST(CallbackClock, TakesTheEarliestCallbackOfTheFirstSecond)
{
    constexpr int Period = 512;
    TCallbackClock clock(Rate);
    const int64_t periodNs = 1'000'000'000LL * Period / Rate;
    // Four periods asked for at once, then one per period.
    for (int i = 0; i < 4; ++i)
        clock.ObserveCallback(StartNs, Period);
    EXPECT_NEAR(static_cast<double>(clock.AnchorNs()), static_cast<double>(StartNs - 3 * periodNs), 10);
    for (int i = 4; i < 40; ++i)
        clock.ObserveCallback(StartNs + (i - 3) * periodNs + 300'000, Period);
    EXPECT_NEAR(static_cast<double>(clock.AnchorNs()), static_cast<double>(StartNs - 3 * periodNs), 10);
    EXPECT_EQ(clock.Jumps(), 0);
}

// The JACK output opens at every Start; each hands its clock to the next.
// After a short pause the clock is right from the first callback; after a
// long one it starts anew, and so it does for a server started anew.
TEST(CallbackClock, AClockHandedOnIsDrawnOnAfterAPauseAndStartsAnewAfterALongOne)
{
    const TPattern& server = Patterns[1];
    const TClockCase busy{"busy", 80, {0, 0, true}};
    TCallbackClock learnt(Rate);
    TRun learning(server, busy);
    for (int i = 0; i < 3000; ++i) // 16 s
        learning.Next(learnt);

    struct TPause {
        const char* Name;
        double Seconds;
        bool NewServer;
        bool Current;        // drawn on as it is
        int JudgedFromCycle; // the distance from the true times judged from here
        int64_t Jumps;
    };
    const TPause pauses[] = {
        {"two seconds", 2, false, true, 0, 0},
        {"a minute", 60, false, false, 500, 1},
        {"a new server", 2, true, true, 500, 1},
    };
    for (const TPause& pause : pauses) {
        SCOPED_TRACE(pause.Name);
        TCallbackClock clock = learnt;
        TRun run = learning;
        run.Pause(pause.Seconds, pause.NewServer);
        EXPECT_EQ(clock.Current(std::llround(run.NextNs())), pause.Current);
        double worstUs = 0;
        for (int i = 0; i < 1000; ++i) {
            const double distanceUs = run.Next(clock);
            if (i >= pause.JudgedFromCycle)
                worstUs = std::max(worstUs, std::abs(distanceUs));
        }
        EXPECT_LT(worstUs, 60.0);
        EXPECT_EQ(clock.Jumps() - learnt.Jumps(), pause.Jumps);
    }
}

} // namespace
