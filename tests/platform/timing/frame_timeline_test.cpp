// The play's timeline on a JACK server's frames, on virtual time: the player
// plays with the MIDI clock to a port built as the JACK output builds it (the
// same ring, queue, callback clock, timeline and cycle), served by made-up
// cycles of a server whose clock drifts against the monotonic clock and
// whose callbacks come late at random. Over an hour of play every clock lies
// on the frame of its exact time; a late wake of the timing thread sends
// what missed its frame at once and moves nothing after it. The same with
// the clock on a port of its own while the notes go elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine/midi_clock.h"
#include "engine/midi_message.h"
#include "engine/play_setup.h"
#include "engine/virtual_timer_service.h"
#include "engine/vop_player.h"
#include "timing/frame_timeline.h"
#include "timing/lock_free_ring.h"

namespace {

constexpr int64_t NsPerSecond = 1'000'000'000;
// The JACK output's lead: a period and this margin.
constexpr int64_t LeadMarginNs = 3'000'000;

// --- Frames and nanoseconds.

TEST(FrameTimeline, FramesAndNanosecondsConvertExactlyBothWays)
{
    struct TCase {
        int Rate;
        int64_t Frame;
    };
    const TCase cases[] = {
        {44100, 0},
        {44100, 1},
        {44100, 44099},
        {44100, 44100},
        {48000, 1},
        {48000, 123'456'789},
        {48000, 48000LL * 3600 * 30},
        {96000, 96000LL * 86400 * 400},
        {44100, -1},
        {48000, -48001},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(NsToFrames(FramesToNs(c.Frame, c.Rate), c.Rate), c.Frame) << c.Rate << " " << c.Frame;
        // Within half a frame of the exact time, either side.
        const long double exact = static_cast<long double>(c.Frame) * NsPerSecond / c.Rate;
        EXPECT_LE(std::fabs(static_cast<long double>(FramesToNs(c.Frame, c.Rate)) - exact), 1.0L) << c.Frame;
    }
    // The nearest frame, halves up: at 48 kHz a frame is 20833.33 ns.
    EXPECT_EQ(NsToFrames(10'416, 48000), 0);
    EXPECT_EQ(NsToFrames(10'417, 48000), 1);
    EXPECT_EQ(NsToFrames(NsPerSecond / 2 * 3, 44100), 66150);
    EXPECT_EQ(NsToFrames(-10'417, 48000), -1);
}

TEST(FrameTimeline, BeforeAnythingIsPublishedItIsTheMonotonicClock)
{
    const TFrameTimeline timeline;
    EXPECT_EQ(timeline.EarliestAt(5'000'000'000), 5'000'000'000);
    EXPECT_EQ(timeline.WakeAt(7'000'000'123), 7'000'000'123);
}

TEST(FrameTimeline, AWakeAtItsTimeStillMakesTheFrameItWasFor)
{
    // A clock that has seen the server's frames from 3 s on, at 44.1 kHz.
    TCallbackClock clock(44100);
    const int64_t startNs = 3 * NsPerSecond;
    for (uint32_t cycle = 0; cycle < 400; ++cycle)
        clock.ObserveServerFrame(cycle * 512, startNs + FramesToNs(int64_t{cycle} * 512, 44100));
    TFrameTimeline timeline;
    const int64_t leadNs = CallbackLeadNs(512, 0, 44100, LeadMarginNs);
    timeline.Publish(clock, leadNs);
    // Its times go on from the monotonic clock's.
    const int64_t nowNs = clock.TimeOf(clock.LastFrame());
    EXPECT_NEAR(static_cast<double>(timeline.EarliestAt(nowNs)), static_cast<double>(nowNs + leadNs),
                23'000.0);
    for (int64_t laterNs : {int64_t{1'000'000'000}, int64_t{777'777'777'777}, NsPerSecond * 3600}) {
        const int64_t lineNs = nowNs + laterNs;
        const int64_t frame = timeline.FrameOf(lineNs, 44100);
        const int64_t wakeNs = timeline.WakeAt(lineNs);
        // The frame's time, less the lead.
        EXPECT_NEAR(static_cast<double>(wakeNs), static_cast<double>(clock.TimeOf(frame) - leadNs), 2.0)
            << laterNs;
        // A message sent then is placed on that very frame.
        EXPECT_EQ(timeline.FrameOf(timeline.EarliestAt(wakeNs), 44100), frame) << laterNs;
    }
}

// --- An hour of play on made-up cycles.

// The virtual timer service, with one arming of the player's chain made late
// by `LateNs`: the timing thread waking late.
class TLateTimers final : public TTimerService {
public:
    explicit TLateTimers(TVirtualTimerService& inner) : inner_(inner) {}
    uint32_t SetEventNs(int64_t delayNs, TTimerCallback callback, void* user) override
    {
        if (++armed_ == LateArming)
            delayNs += LateNs;
        return inner_.SetEventNs(delayNs, callback, user);
    }
    void KillEvent(uint32_t timerId) override { inner_.KillEvent(timerId); }
    int64_t NowNs() const override { return inner_.NowNs(); }
    int64_t CurrentDueNs() const override { return inner_.CurrentDueNs(); }

    int64_t LateArming = -1;
    int64_t LateNs = 0;

private:
    TVirtualTimerService& inner_;
    int64_t armed_ = 0;
};

struct TWritten {
    int64_t Frame; // counted from the server's first cycle
    uint32_t Message;
};

// A JACK server with the dummy backend's habits: cycles of Period frames on
// a clock DriftPpm off the monotonic one, each callback up to 1.5 ms late at
// random; its 32-bit frame counter wraps ten seconds in.
struct TServer {
    TServer(int rate, double driftPpm, TVirtualTimerService& timers)
        : Rate(rate), DriftPpm(driftPpm), Timers(timers)
    {
    }
    static constexpr uint32_t Period = 1024;
    int Rate;
    double DriftPpm;
    TVirtualTimerService& Timers;

    TCallbackClock Clock{Rate};
    TFrameTimeline Timeline;
    TTimedQueue Queue{4096};
    TSpscRing<TTimedMessage, 4096> Ring;
    std::vector<TWritten> Written;
    std::size_t Late = 0;
    int64_t Cycle = 0;
    int64_t StartNs = 0;
    // From this cycle on the counter is this far ahead (a server that
    // counts anew): wall time goes on as it did.
    int64_t JumpCycle = -1;
    uint32_t JumpFrames = 0;
    std::mt19937 Random{25};

    const uint32_t FirstFrame = 0u - static_cast<uint32_t>(Rate) * 10;

    int64_t LeadNs() const { return CallbackLeadNs(Period, 0, Rate, LeadMarginNs); }
    // When the cycle starting at `frame` would come with no lateness.
    int64_t IdealNs(int64_t frame) const
    {
        return StartNs + std::llround(static_cast<double>(frame) * 1e9 / (Rate * (1 + DriftPpm * 1e-6)));
    }
    void Start()
    {
        StartNs = Timers.NowNs() + 1'000'000;
        Timers.SetEventNs(1'000'000, &TServer::Tick, this);
    }
    static void Tick(uint32_t, void* self) { static_cast<TServer*>(self)->RunCycle(); }
    void RunCycle()
    {
        const int64_t first = Cycle * Period;
        const uint32_t jump = JumpCycle >= 0 && Cycle >= JumpCycle ? JumpFrames : 0;
        const uint32_t raw = FirstFrame + static_cast<uint32_t>(first) + jump;
        auto write = [&](uint32_t frame, uint32_t message) {
            Written.push_back({first + frame, message});
            return true;
        };
        Late +=
            RunFrameCycle(Clock, Timeline, Queue, Ring, raw, Timers.NowNs(), Period, LeadNs(), write).Late;
        ++Cycle;
        std::uniform_int_distribution<int64_t> lateness(0, 1'500'000);
        const int64_t next = IdealNs(Cycle * Period) + lateness(Random);
        Timers.SetEventNs(next - Timers.CurrentDueNs(), &TServer::Tick, this);
    }
};

// The output the player plays to: the JACK output's sending side.
class TServerPort final : public TMidiOutput {
public:
    explicit TServerPort(TServer& server) : server_(server) {}
    bool Open() override { return open_ = true; }
    void SendShort(uint32_t message) override
    {
        server_.Ring.Push({server_.Timeline.EarliestAt(server_.Timers.NowNs()), message});
    }
    void SendShortAt(uint32_t message, int64_t dueNs) override { server_.Ring.Push({dueNs, message}); }
    bool Reset() override { return true; }
    bool Close() override { return !(open_ = false); }
    bool IsOpen() const override { return open_; }
    const TOutputClock* Clock() const override { return &server_.Timeline; }

private:
    TServer& server_;
    bool open_ = false;
};

struct TPlayCase {
    int Rate;
    int Tempo;
    double DriftPpm;
    int64_t LateNs;          // one wake this late, half an hour in
    uint32_t JumpFrames = 0; // the server's counter this far ahead from 40 minutes in
    int64_t Seconds = 3600;
};

class FrameTimelinePlay : public testing::TestWithParam<TPlayCase> {};

TEST_P(FrameTimelinePlay, EveryClockLiesOnTheFrameOfItsExactTime)
{
    const TPlayCase c = GetParam();
    TVirtualTimerService virtualTimers;
    TLateTimers timers(virtualTimers);
    TServer server(c.Rate, c.DriftPpm, virtualTimers);
    const int64_t jumpFrame = (5 + c.Seconds * 2 / 3) * c.Rate;
    if (c.JumpFrames != 0) {
        server.JumpCycle = jumpFrame / TServer::Period;
        server.JumpFrames = c.JumpFrames;
    }
    server.Start();
    virtualTimers.RunUntil(5 * NsPerSecond); // the clock has settled

    TVop_Player player(timers, [&](int32_t) { return std::make_unique<TServerPort>(server); });
    auto example = std::make_unique<TExample>();
    for (int beat = 0; beat < 4; ++beat)
        example->Add(
            std::make_unique<TMIDIObject>(beat * TicksPerQuarter, StatusNoteOn | DrumChannel, 37, 100));
    example->Add(std::make_unique<TMIDIObject>(4 * TicksPerQuarter, StatusNoteOff | DrumChannel, 37, 0));
    player.Examples.Add(std::move(example));
    player.DeviceID = 0;
    player.SendClock = true;
    player.OpenOutput();
    // An arming for each clock (the notes fall on clocks): half way through.
    const int64_t clocksPerSecond = c.Tempo * ClocksPerQuarter / 60;
    timers.LateArming = c.Seconds / 2 * clocksPerSecond;
    timers.LateNs = c.LateNs;
    ASSERT_EQ(StartPlay(player, TPlaySetup{.Tempo = c.Tempo, .Endless = true}), TPlayStart::Started);
    virtualTimers.RunUntil(virtualTimers.NowNs() + c.Seconds * NsPerSecond);
    player.Stop();
    virtualTimers.RunUntil(virtualTimers.NowNs() + NsPerSecond);

    std::vector<int64_t> clocks;
    int64_t stopFrame = -1;
    for (const TWritten& w : server.Written) {
        if (w.Message == MidiClockMessage)
            clocks.push_back(w.Frame);
        if (w.Message == MidiStopMessage)
            stopFrame = w.Frame;
    }
    const long double framesPerClock = 2.5L * c.Rate / c.Tempo; // 4 ticks of 625 ms / tempo
    // An hour on the monotonic clock holds the server's frames of an hour.
    ASSERT_NEAR(static_cast<double>(clocks.size()),
                static_cast<double>(c.Seconds * c.Tempo * ClocksPerQuarter) / 60 * (1 + c.DriftPpm * 1e-6),
                3.0);
    // The late wake's messages, if it was later than the lead, are the only
    // ones off their frame: late, never early, and nothing after them moved.
    // Where the counter jumped, the timeline moved by the jump as measured
    // by the callback that saw it: the grid steps once, by less than that
    // callback's lateness, and is exact again from its first clock on.
    std::size_t off = 0;
    long double step = 0;
    bool stepped = false;
    for (std::size_t n = 0; n < clocks.size(); ++n) {
        const long double exact =
            static_cast<long double>(clocks[0]) + framesPerClock * static_cast<long double>(n);
        long double error = static_cast<long double>(clocks[n]) - exact;
        if (c.JumpFrames != 0 && clocks[n] >= server.JumpCycle * TServer::Period) {
            if (!std::exchange(stepped, true)) {
                step = error;
                EXPECT_LT(std::fabs(step), 0.002L * c.Rate) << "the jump moved the grid";
            }
            error -= step;
        }
        if (std::fabs(error) <= (stepped ? 1.0L : 0.5L) + 1e-6L)
            continue;
        ++off;
        EXPECT_GT(error, 0) << "clock " << n << " early";
        EXPECT_LT(error, static_cast<long double>(c.LateNs) * c.Rate / NsPerSecond) << "clock " << n;
    }
    // A wake late by less than the lead's margin still makes every frame.
    // Later ones miss the frames whose cycle came before the message did (a
    // frame late in its cycle misses sooner): at most those of the clocks
    // whose wakes fell into the late stretch, each sent at once.
    const bool withinMargin = c.LateNs <= LeadMarginNs;
    const auto clockGapNs = static_cast<int64_t>(framesPerClock * NsPerSecond / c.Rate);
    const auto mostOff = static_cast<std::size_t>(withinMargin ? 0 : c.LateNs / clockGapNs + 1);
    EXPECT_LE(off, mostOff);
    if (withinMargin) {
        EXPECT_EQ(server.Late, 0u);
    }
    if (c.LateNs > server.LeadNs()) {
        EXPECT_GT(off, 0u); // it did miss: the case tries what it means to
    }
    EXPECT_GT(stopFrame, clocks.back());
}

// A server whose first cycle comes only after the play has begun (the output
// opened before it answered): the first messages went out on the monotonic
// clock's times, and the timeline carries on from them on the frames, so the
// play neither stalls nor loses its place.
TEST(FrameTimelineServerLate, ThePlayGoesOnOnTheFramesFromWhereItBegan)
{
    constexpr int Tempo = 137;
    TVirtualTimerService timers;
    timers.RunUntil(3 * NsPerSecond);
    TServer server(48000, +63, timers);
    TVop_Player player(timers, [&](int32_t) { return std::make_unique<TServerPort>(server); });
    auto example = std::make_unique<TExample>();
    example->Add(std::make_unique<TMIDIObject>(0, StatusNoteOn | DrumChannel, 37, 100));
    example->Add(std::make_unique<TMIDIObject>(TicksPerQuarter, StatusNoteOff | DrumChannel, 37, 0));
    player.Examples.Add(std::move(example));
    player.DeviceID = 0;
    player.SendClock = true;
    player.OpenOutput();
    ASSERT_EQ(StartPlay(player, TPlaySetup{.Tempo = Tempo, .Endless = true}), TPlayStart::Started);
    timers.RunUntil(timers.NowNs() + 200'000'000);
    server.Start();
    timers.RunUntil(timers.NowNs() + 60 * NsPerSecond);
    player.Stop();

    std::vector<int64_t> clocks;
    for (const TWritten& w : server.Written)
        if (w.Message == MidiClockMessage)
            clocks.push_back(w.Frame);
    // A minute's clocks, all but the first few (sent before any cycle came,
    // written at once) on the grid through the last one.
    ASSERT_NEAR(static_cast<double>(clocks.size()), 60.2 * Tempo * ClocksPerQuarter / 60, 5.0);
    const long double framesPerClock = 2.5L * 48000 / Tempo;
    std::size_t off = 0;
    for (std::size_t n = 0; n < clocks.size(); ++n) {
        const long double exact = static_cast<long double>(clocks.back()) -
                                  framesPerClock * static_cast<long double>(clocks.size() - 1 - n);
        // Both that clock and this one within half a frame of their times.
        if (std::fabs(static_cast<long double>(clocks[n]) - exact) > 1.0L + 1e-6L)
            ++off;
    }
    EXPECT_LE(off, 15u); // the 200 ms before the first cycle: 11 clocks, and a few more
}

// The clock on a port of its own (Tikarem:clock) while the notes go to an
// output on the monotonic clock (the built-in synthesizer): the play keeps
// its timeline on the clock port's frames, so every clock lies on the frame
// of its exact time, and each note is due when its beat's frame comes, so
// the notes and the clock stay together however the server drifts.
TEST(FrameTimelineClockPort, TheClockKeepsToItsPortsFramesAndTheNotesKeepToTheClock)
{
    constexpr int Tempo = 137;
    constexpr int Rate = 48000;
    constexpr int64_t Seconds = 600;
    TVirtualTimerService timers;
    TServer server(Rate, +63, timers);
    server.Start();
    timers.RunUntil(5 * NsPerSecond); // the clock has settled

    struct TNote {
        uint32_t Message;
        int64_t DueNs;
    };
    std::vector<TNote> notes;
    class TNotes final : public TMidiOutput {
    public:
        explicit TNotes(std::vector<TNote>& sent) : sent_(sent) {}
        bool Open() override { return open_ = true; }
        void SendShort(uint32_t) override {}
        void SendShortAt(uint32_t message, int64_t dueNs) override { sent_.push_back({message, dueNs}); }
        bool Reset() override { return true; }
        bool Close() override { return !(open_ = false); }
        bool IsOpen() const override { return open_; }

    private:
        std::vector<TNote>& sent_;
        bool open_ = false;
    };
    TVop_Player player(timers, [&](int32_t) { return std::make_unique<TNotes>(notes); });
    player.SetClockOutputFactory([&](TMidiOutput*) { return std::make_unique<TServerPort>(server); });
    auto example = std::make_unique<TExample>();
    example->Add(std::make_unique<TMIDIObject>(0, StatusNoteOn | DrumChannel, 37, 100));
    example->Add(std::make_unique<TMIDIObject>(TicksPerQuarter, StatusNoteOff | DrumChannel, 37, 0));
    player.Examples.Add(std::move(example));
    player.DeviceID = BuiltInSynthDevice;
    player.ClockPort = true;
    player.OpenOutput();
    ASSERT_EQ(StartPlay(player, TPlaySetup{.Tempo = Tempo, .Endless = true}), TPlayStart::Started);
    ASSERT_TRUE(player.ClockOutputOpen);
    timers.RunUntil(timers.NowNs() + Seconds * NsPerSecond);
    player.Stop();
    timers.RunUntil(timers.NowNs() + NsPerSecond);

    std::vector<int64_t> clocks;
    for (const TWritten& w : server.Written) {
        EXPECT_GE(w.Message & 0xFFu, 0xF0u) << "a note reached the clock's port";
        if (w.Message == MidiClockMessage)
            clocks.push_back(w.Frame);
    }
    const long double framesPerClock = 2.5L * Rate / Tempo;
    ASSERT_NEAR(static_cast<double>(clocks.size()),
                static_cast<double>(Seconds * Tempo * ClocksPerQuarter) / 60 * (1 + 63e-6), 3.0);
    for (std::size_t n = 0; n < clocks.size(); ++n) {
        const long double exact =
            static_cast<long double>(clocks[0]) + framesPerClock * static_cast<long double>(n);
        ASSERT_LE(std::fabs(static_cast<long double>(clocks[n]) - exact), 0.5L + 1e-6L) << "clock " << n;
    }
    // A note every beat, due when the frame of its beat's clock comes (the
    // server's own time of that frame): over ten minutes a note timeline of
    // its own would have drifted 38 ms from the clock.
    int64_t worstNs = 0;
    std::size_t beats = 0;
    for (const TNote& note : notes) {
        if (note.Message != (StatusNoteOn | DrumChannel | 37u << 8 | 100u << 16))
            continue;
        const std::size_t clock = beats++ * ClocksPerQuarter;
        if (clock >= clocks.size())
            break;
        worstNs = std::max(worstNs, std::abs(note.DueNs - server.IdealNs(clocks[clock])));
    }
    EXPECT_GT(beats, static_cast<std::size_t>(Seconds * Tempo / 60 - 2));
    EXPECT_LT(worstNs, 200'000) << "a note lies " << worstNs << " ns off its beat's frame";
}

INSTANTIATE_TEST_SUITE_P(
    DriftingServers, FrameTimelinePlay,
    testing::Values(TPlayCase{48000, 137, +100, 0}, TPlayCase{44100, 97, -100, 30'000'000},
                    TPlayCase{48000, 233, -100, 2'000'000}, TPlayCase{48000, 233, -100, 12'000'000},
                    TPlayCase{44100, 31, +100, 400'000'000}, TPlayCase{48000, 137, +63, 25'000'000},
                    TPlayCase{48000, 137, +63, 0, 3'000'000'000u}),
    [](const testing::TestParamInfo<TPlayCase>& row) {
        const TPlayCase& c = row.param;
        return "Rate" + std::to_string(c.Rate) + "Tempo" + std::to_string(c.Tempo) +
               (c.DriftPpm < 0 ? "Slow" : "Fast") + std::to_string(static_cast<int>(std::fabs(c.DriftPpm))) +
               "ppmLate" + std::to_string(c.LateNs / 1'000'000) + "ms" +
               (c.JumpFrames != 0 ? "CounterJumps" : "");
    });

} // namespace
