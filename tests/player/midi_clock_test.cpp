// The MIDI clock the player sends on virtual time: 24 clocks a quarter at
// the exact tempo (each due time to the nanosecond), between events, through
// a count-in and across tempo changes; Start at the first downbeat, a Song
// Position Pointer at a loop's jump, Stop at Stop; none to the built-in
// synthesizer. The clock on an output of its own beside the notes'.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/midi_clock.h"
#include "engine/play_setup.h"
#include "engine/virtual_timer_service.h"
#include "engine/vop_player.h"

namespace {

struct TSent {
    uint32_t Message = 0;
    int64_t DueNs = -1; // -1: sent at once (SendShort)
};

class TDueRecorder final : public TMidiOutput {
public:
    explicit TDueRecorder(std::vector<TSent>& sent) : sent_(sent) {}
    bool Open() override { return open_ = true; }
    void SendShort(uint32_t message) override { sent_.push_back({message, -1}); }
    void SendShortAt(uint32_t message, int64_t dueNs) override { sent_.push_back({message, dueNs}); }
    bool Reset() override { return true; }
    bool Close() override { return !(open_ = false); }
    bool IsOpen() const override { return open_; }

private:
    std::vector<TSent>& sent_;
    bool open_ = false;
};

struct TClockRig {
    TVirtualTimerService Timers;
    std::vector<TSent> Sent;
    TVop_Player Player{Timers, [this](int32_t) { return std::make_unique<TDueRecorder>(Sent); }};

    void Load(const std::vector<TMIDIObject>& events, int tempo, int32_t device = 0)
    {
        auto example = std::make_unique<TExample>();
        for (const TMIDIObject& event : events)
            example->Add(std::make_unique<TMIDIObject>(event));
        Player.Examples.DeleteAll();
        Player.Examples.Add(std::move(example));
        Player.DeviceID = device;
        Player.SendClock = true;
        Player.SetTempo(tempo);
        Player.OpenOutput();
    }
    std::vector<int64_t> DueTimesOf(uint32_t message) const
    {
        std::vector<int64_t> times;
        for (const TSent& sent : Sent)
            if (sent.Message == message)
                times.push_back(sent.DueNs);
        return times;
    }
};

// The due time of a point `ticks` after one due at `fromNs`, at `tempo`:
// a quarter is 60 s / tempo, to the nearest nanosecond.
int64_t After(int64_t fromNs, int64_t ticks, int64_t tempo)
{
    const int64_t ns = ticks * 60'000'000'000LL; // the plays here last far less than a day
    const int64_t perTempo = int64_t{TicksPerQuarter} * tempo;
    return fromNs + (2 * ns + perTempo) / (2 * perTempo);
}

constexpr int64_t FirstDueNs = 1'000'000; // Start arms the first tick 1 ms on

TMIDIObject Ev(int tick, int status, int key = 0, int value = 0)
{
    return TMIDIObject(tick, status, key, value);
}

} // namespace

TEST(MidiClock, TwentyFourClocksAQuarterOnTheExactTempoBetweenEvents)
{
    struct TCase {
        int Tempo;
        int EndTick; // the example: a note at 0, its end at EndTick (a bar of 4/4, 3/4, 7/8)
    };
    for (const TCase c : {TCase{120, 384}, TCase{97, 288}, TCase{233, 336}, TCase{31, 384}}) {
        SCOPED_TRACE(c.Tempo);
        TClockRig rig;
        // With the files' own markers (statuses below 128 that mean nothing
        // to the player) in the middle: they are no clock.
        rig.Load(
            {Ev(0, 0x99, 37, 100), Ev(c.EndTick / 2, 20), Ev(c.EndTick / 2, 21), Ev(c.EndTick, 0x89, 37, 0)},
            c.Tempo);
        StartWholeExample(rig.Player);
        rig.Timers.RunAll();
        const std::vector<int64_t> clocks = rig.DueTimesOf(MidiClockMessage);
        ASSERT_EQ(clocks.size(), static_cast<std::size_t>(c.EndTick / TicksPerClock));
        for (std::size_t k = 0; k < clocks.size(); ++k)
            ASSERT_EQ(clocks[k], After(FirstDueNs, static_cast<int64_t>(k) * TicksPerClock, c.Tempo)) << k;
        // Start once, before the first clock, at the first downbeat.
        ASSERT_EQ(rig.DueTimesOf(MidiStartMessage), std::vector<int64_t>{FirstDueNs});
        EXPECT_EQ(rig.Sent[1].Message, MidiStartMessage); // after the all-notes-off of Start
        rig.Player.Stop();
        EXPECT_EQ(rig.Sent.back().Message, MidiStopMessage);
        EXPECT_EQ(rig.Sent.back().DueNs, -1);
    }
}

TEST(MidiClock, FollowsTempoChangesFromTheirTick)
{
    TClockRig rig;
    rig.Load({Ev(0, StatusTempo, 120), Ev(0, 0x99, 37, 100), Ev(192, StatusTempo, 90), Ev(384, 0x89, 37, 0)},
             120);
    rig.Player.SetFollowTempo(true);
    StartWholeExample(rig.Player);
    rig.Timers.RunAll();
    const std::vector<int64_t> clocks = rig.DueTimesOf(MidiClockMessage);
    ASSERT_EQ(clocks.size(), 96u);
    const int64_t changeNs = After(FirstDueNs, 192, 120);
    for (int64_t k = 0; k < 96; ++k) {
        const int64_t tick = k * TicksPerClock;
        ASSERT_EQ(clocks[static_cast<std::size_t>(k)],
                  tick < 192 ? After(FirstDueNs, tick, 120) : After(changeNs, tick - 192, 90))
            << k;
    }
}

TEST(MidiClock, RunsThroughTheCountInAndStartsAtTheDownbeat)
{
    TClockRig rig;
    rig.Load({Ev(0, 0x99, 37, 100), Ev(384, 0x89, 37, 0)}, 100);
    rig.Player.Practice.CountIn.Bars = 1;
    StartWholeExample(rig.Player);
    rig.Timers.RunAll();
    const std::vector<int64_t> clocks = rig.DueTimesOf(MidiClockMessage);
    ASSERT_EQ(clocks.size(), 192u); // the count-in's bar and the example's
    for (std::size_t k = 0; k < clocks.size(); ++k)
        ASSERT_EQ(clocks[k], After(FirstDueNs, static_cast<int64_t>(k) * TicksPerClock, 100)) << k;
    // Start with the clock of the example's first beat, and before it.
    ASSERT_EQ(rig.DueTimesOf(MidiStartMessage), std::vector<int64_t>{clocks[96]});
    std::size_t start = 0, downbeatClock = 0, seen = 0;
    for (std::size_t i = 0; i < rig.Sent.size(); ++i) {
        if (rig.Sent[i].Message == MidiStartMessage)
            start = i;
        if (rig.Sent[i].Message == MidiClockMessage && seen++ == 96)
            downbeatClock = i;
    }
    EXPECT_LT(start, downbeatClock);
}

TEST(MidiClock, SongPositionWhereTheLoopJumpsBackAndTheClockGoesOnEvenly)
{
    TClockRig rig;
    // Bar 1, then bars 2 and 3 looped once more, then the end.
    rig.Load({Ev(0, 0x99, 37, 100), Ev(384, StatusLoopStart), Ev(1152, StatusLoopEnd), Ev(1536, 0x89, 37, 0)},
             120);
    rig.Player.SetLoopCount(1);
    StartWholeExample(rig.Player);
    rig.Timers.RunAll();
    const std::vector<int64_t> clocks = rig.DueTimesOf(MidiClockMessage);
    ASSERT_EQ(clocks.size(), static_cast<std::size_t>((1536 + 768) / TicksPerClock));
    for (std::size_t k = 0; k < clocks.size(); ++k)
        ASSERT_EQ(clocks[k], After(FirstDueNs, static_cast<int64_t>(k) * TicksPerClock, 120)) << k;
    // Bar 2 is sixteenth 16; the pointer goes out at the jump, before that
    // moment's clock.
    const uint32_t pointer = SongPositionMessage(384);
    EXPECT_EQ(pointer, 0xF2u | 16u << 8);
    const std::vector<int64_t> pointers = rig.DueTimesOf(pointer);
    ASSERT_EQ(pointers, std::vector<int64_t>{After(FirstDueNs, 1152, 120)});
    EXPECT_EQ(rig.DueTimesOf(MidiStartMessage).size(), 1u);
}

TEST(MidiClock, RepeatWrapsWithoutADoubleClockOrASecondStart)
{
    TClockRig rig;
    rig.Load({Ev(0, 0x99, 37, 100), Ev(288, 0x89, 37, 0)}, 140);
    rig.Player.SetEndless(true);
    StartWholeExample(rig.Player);
    rig.Timers.RunUntil(After(FirstDueNs, 288 * 3 + 2, 140));
    const std::vector<int64_t> clocks = rig.DueTimesOf(MidiClockMessage);
    ASSERT_EQ(clocks.size(), static_cast<std::size_t>(288 * 3 / TicksPerClock + 1));
    for (std::size_t k = 0; k < clocks.size(); ++k)
        ASSERT_EQ(clocks[k], After(FirstDueNs, static_cast<int64_t>(k) * TicksPerClock, 140)) << k;
    EXPECT_EQ(rig.DueTimesOf(MidiStartMessage).size(), 1u);
}

TEST(MidiClock, NoneWhenSwitchedOffOrToTheBuiltInSynthesizer)
{
    for (const bool toSynth : {false, true}) {
        TClockRig rig;
        rig.Load({Ev(0, 0x99, 37, 100), Ev(384, 0x89, 37, 0)}, 120, toSynth ? BuiltInSynthDevice : 0);
        rig.Player.SendClock = toSynth; // on for the synthesizer, off for the port
        StartWholeExample(rig.Player);
        rig.Timers.RunAll();
        rig.Player.Stop();
        for (const TSent& sent : rig.Sent)
            EXPECT_LT(sent.Message & 0xFFu, 0xF0u) << sent.Message;
    }
}

TEST(MidiClock, SongPositionInSixteenthsWithinItsRange)
{
    struct TCase {
        int64_t Ticks;
        uint32_t Message;
    };
    for (const TCase c :
         {TCase{0, 0xF2}, TCase{23, 0xF2}, TCase{24, 0xF2 | 1 << 8}, TCase{-96, 0xF2},
          TCase{int64_t{128} * 24, 0xF2 | 1 << 16}, TCase{int64_t{1} << 40, 0xF2 | 0x7F << 8 | 0x7F << 16}})
        EXPECT_EQ(SongPositionMessage(c.Ticks), c.Message) << c.Ticks;
}

// The clock on an output of its own (the JACK port Tikarem:clock): the clock
// alone goes there, whatever the notes play through; "Send MIDI clock to the
// port" still decides for the notes' port, and both can be on.
TEST(MidiClockPort, TheClockGoesWhereItsTwoSwitchesSayAndNoNoteReachesItsOwnPort)
{
    struct TCase {
        bool SendClock;
        bool ClockPort;
        int32_t Device;
        bool NotesGetClock;
    };
    for (const TCase c : {
             TCase{false, false, 0, false}, TCase{true, false, 0, true}, TCase{false, true, 0, false},
             TCase{true, true, 0, true}, TCase{false, true, BuiltInSynthDevice, false},
             TCase{true, true, BuiltInSynthDevice, false}, // the synthesizer never gets it
         }) {
        SCOPED_TRACE(testing::Message() << "SendClock " << c.SendClock << ", ClockPort " << c.ClockPort
                                        << ", device " << c.Device);
        TClockRig rig;
        std::vector<TSent> own;
        int made = 0;
        bool ownClosedAfterStop = false;
        TMidiOutput* notesSeen = nullptr;
        rig.Player.SetClockOutputFactory([&](TMidiOutput* notes) {
            ++made;
            notesSeen = notes;
            return std::make_unique<TDueRecorder>(own);
        });
        rig.Load({Ev(0, 0x99, 37, 100), Ev(96, 0x89, 37, 0), Ev(192, 0x99, 38, 90), Ev(384, 0x89, 38, 0)},
                 120, c.Device);
        rig.Player.SendClock = c.SendClock;
        rig.Player.ClockPort = c.ClockPort;
        StartWholeExample(rig.Player);
        EXPECT_EQ(rig.Player.ClockOutputOpen, c.ClockPort);
        rig.Timers.RunAll();
        rig.Player.Stop();
        ownClosedAfterStop = !rig.Player.ClockOutputOpen;

        EXPECT_EQ(made, c.ClockPort ? 1 : 0);
        if (c.ClockPort) {
            EXPECT_NE(notesSeen, nullptr); // handed the open note output, to share its timeline
        }
        EXPECT_TRUE(ownClosedAfterStop);
        // The notes' output: the notes always, the clock only when switched so.
        const std::vector<int64_t> noteClocks = rig.DueTimesOf(MidiClockMessage);
        EXPECT_EQ(noteClocks.size(), c.NotesGetClock ? 96u : 0u);
        EXPECT_EQ(rig.DueTimesOf(MidiStopMessage).size(), c.NotesGetClock ? 1u : 0u);
        EXPECT_EQ(rig.DueTimesOf(0x99 | 37 << 8 | 100 << 16).size(), 1u);
        // Its own output: Start, the clocks on the same due times, Stop last;
        // nothing but system real-time and common messages.
        if (!c.ClockPort) {
            EXPECT_TRUE(own.empty());
            continue;
        }
        ASSERT_GE(own.size(), 98u);
        std::vector<int64_t> ownClocks;
        for (const TSent& sent : own) {
            EXPECT_GE(sent.Message & 0xFFu, 0xF0u)
                << "a note or controller reached the clock's port: " << sent.Message;
            if (sent.Message == MidiClockMessage)
                ownClocks.push_back(sent.DueNs);
        }
        ASSERT_EQ(ownClocks.size(), 96u);
        for (std::size_t k = 0; k < ownClocks.size(); ++k)
            ASSERT_EQ(ownClocks[k], After(FirstDueNs, static_cast<int64_t>(k) * TicksPerClock, 120)) << k;
        if (c.NotesGetClock) {
            EXPECT_EQ(ownClocks, noteClocks);
        }
        EXPECT_EQ(own.front().Message, MidiStartMessage);
        EXPECT_EQ(own.front().DueNs, FirstDueNs);
        EXPECT_EQ(own.back().Message, MidiStopMessage);
    }
}

// A clock port that cannot open (no JACK server) is said by ClockOutputOpen;
// the notes play on, and a later Start tries again.
TEST(MidiClockPort, AClockOutputThatDoesNotOpenLeavesTheNotesPlayingAndIsTriedAgain)
{
    TClockRig rig;
    std::vector<TSent> own;
    bool opens = false;
    int made = 0;

    class TRefusing final : public TMidiOutput {
    public:
        TRefusing(bool opens, std::vector<TSent>& sent) : opens_(opens), inner_(sent) {}
        bool Open() override { return opens_ && inner_.Open(); }
        void SendShort(uint32_t message) override { inner_.SendShort(message); }
        void SendShortAt(uint32_t message, int64_t dueNs) override { inner_.SendShortAt(message, dueNs); }
        bool Reset() override { return true; }
        bool Close() override { return inner_.Close(); }
        bool IsOpen() const override { return inner_.IsOpen(); }

    private:
        bool opens_;
        TDueRecorder inner_;
    };
    rig.Player.SetClockOutputFactory([&](TMidiOutput*) {
        ++made;
        return std::make_unique<TRefusing>(opens, own);
    });
    rig.Load({Ev(0, 0x99, 37, 100), Ev(384, 0x89, 37, 0)}, 120);
    rig.Player.SendClock = false;
    rig.Player.ClockPort = true;
    StartWholeExample(rig.Player);
    EXPECT_FALSE(rig.Player.ClockOutputOpen);
    rig.Timers.RunAll();
    rig.Player.Stop();
    EXPECT_TRUE(own.empty());
    EXPECT_EQ(rig.DueTimesOf(0x99 | 37 << 8 | 100 << 16).size(), 1u);
    EXPECT_TRUE(rig.DueTimesOf(MidiClockMessage).empty());

    opens = true;
    rig.Player.OpenOutput();
    StartWholeExample(rig.Player);
    EXPECT_TRUE(rig.Player.ClockOutputOpen);
    EXPECT_EQ(made, 2);
    rig.Timers.RunAll();
    rig.Player.Stop();
    EXPECT_EQ(
        std::count_if(own.begin(), own.end(), [](const TSent& s) { return s.Message == MidiClockMessage; }),
        96);
}
