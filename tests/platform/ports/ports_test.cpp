#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devices/midi_devices.h"
#include "engine/midi_message.h"
#include "engine/play_setup.h"
#include "engine/virtual_timer_service.h"
#include "engine/vop_player.h"
#include "ports/jack_output.h"
#include "timing/lock_free_ring.h"
#include "timing/timed_queue.h"

namespace {

// --- The JACK output's queues, on made-up cycles.

constexpr int64_t Rate = 48000;
constexpr uint32_t Period = 256;

// The frame of a time on a server whose frame 0 was at time 0.
int64_t FrameAtNs(int64_t ns) { return (ns * Rate + 500'000'000) / 1'000'000'000; }

struct TWritten {
    int64_t Frame; // counted from the server's frame 0
    uint32_t Message;
    bool operator==(const TWritten&) const = default;
};

// Runs cycles of Period frames from frame 0 on until the queue is empty,
// taking in each message whose arrival time has come at the start of a cycle,
// as the process callback does.
struct TCycleRun {
    struct TArrival {
        int64_t AtNs; // when it reaches the ring
        TTimedMessage Message;
    };
    std::vector<TWritten> Written;
    std::size_t Late = 0;
    std::size_t BufferRoom = 1000; // messages a cycle's buffer takes

    void Run(TTimedQueue& queue, std::vector<TArrival> arrivals, int maxCycles = 10'000)
    {
        std::size_t next = 0;
        for (int cycle = 0; cycle < maxCycles && (next < arrivals.size() || queue.Count() > 0); ++cycle) {
            const int64_t first = int64_t{cycle} * Period;
            const int64_t startNs = first * 1'000'000'000 / Rate;
            while (next < arrivals.size() && arrivals[next].AtNs <= startNs)
                ASSERT_TRUE(queue.Add(arrivals[next++].Message));
            std::size_t room = BufferRoom;
            queue.FlushCycle(
                Period, [&](int64_t dueNs) { return FrameAtNs(dueNs) - first; },
                [&](uint32_t frame, uint32_t message) {
                    if (room == 0)
                        return false;
                    --room;
                    Written.push_back({first + frame, message});
                    return true;
                },
                Late);
        }
    }
};

uint32_t Note(uint32_t key) { return ShortMessage(StatusNoteOn, key, 100); }

TEST(CycleQueue, EachMessageLandsOnTheFrameOfItsDueTime)
{
    // Messages reach the callback a period or more before they are due (the
    // lead), some of them out of order, several at one time.
    const std::vector<int64_t> dueMs = {20, 21, 21, 35, 34, 100, 100, 100, 250, 251};
    std::vector<TCycleRun::TArrival> arrivals;
    for (std::size_t i = 0; i < dueMs.size(); ++i)
        arrivals.push_back(
            {(dueMs[i] - 10) * 1'000'000, {dueMs[i] * 1'000'000, Note(static_cast<uint32_t>(i))}});
    TTimedQueue queue(64);
    TCycleRun run;
    run.Run(queue, arrivals);

    // In due order, equal due times in the order they came, each on its frame.
    const std::vector<std::size_t> order = {0, 1, 2, 4, 3, 5, 6, 7, 8, 9};
    std::vector<TWritten> expected;
    for (std::size_t i : order)
        expected.push_back({FrameAtNs(dueMs[i] * 1'000'000), Note(static_cast<uint32_t>(i))});
    EXPECT_EQ(run.Written, expected);
    EXPECT_EQ(run.Late, 0u);
}

TEST(CycleQueue, LateMessagesGoFirstInTheirCycleAndFramesNeverGoBack)
{
    // Due at 1 ms and 2 ms but taken in only at the cycle starting at frame
    // 256 (5.33 ms): both at its frame 0, counted late. One due later in that
    // cycle keeps its frame.
    const int64_t cycleStartNs = int64_t{Period} * 1'000'000'000 / Rate;
    TTimedQueue queue(8);
    TCycleRun run;
    run.Run(queue, {{cycleStartNs, {2'000'000, Note(1)}},
                    {cycleStartNs, {1'000'000, Note(2)}},
                    {cycleStartNs, {8'000'000, Note(3)}}});
    const std::vector<TWritten> expected = {
        {Period, Note(2)}, {Period, Note(1)}, {FrameAtNs(8'000'000), Note(3)}};
    EXPECT_EQ(run.Written, expected);
    EXPECT_EQ(run.Late, 2u);
}

TEST(CycleQueue, AFullBufferKeepsTheRestForTheNextCycleInOrder)
{
    // Fifty messages due at one time; a cycle's buffer takes twenty.
    std::vector<TCycleRun::TArrival> arrivals;
    for (uint32_t i = 0; i < 50; ++i)
        arrivals.push_back({0, {1'000'000, Note(i)}});
    TTimedQueue queue(64);
    TCycleRun run;
    run.BufferRoom = 20;
    run.Run(queue, arrivals);
    ASSERT_EQ(run.Written.size(), 50u);
    for (uint32_t i = 0; i < 50; ++i) {
        EXPECT_EQ(run.Written[i].Message, Note(i));
        // The first twenty on their frame, the others at the start of the two
        // cycles after, as late ones.
        const int64_t frame = i < 20 ? FrameAtNs(1'000'000) : i < 40 ? int64_t{Period} : 2 * int64_t{Period};
        EXPECT_EQ(run.Written[i].Frame, frame) << i;
    }
    EXPECT_EQ(run.Late, 30u);
}

TEST(CycleQueue, AFullQueueRefusesAndKeepsWhatItHas)
{
    TTimedQueue queue(3);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(queue.Add({int64_t{i}, Note(i)}));
    EXPECT_FALSE(queue.Add({0, Note(9)}));
    std::vector<uint32_t> written;
    std::size_t late = 0;
    queue.FlushCycle(
        Period, [](int64_t) { return int64_t{0}; },
        [&](uint32_t, uint32_t message) {
            written.push_back(message);
            return true;
        },
        late);
    EXPECT_EQ(written, (std::vector<uint32_t>{Note(0), Note(1), Note(2)}));
}

// The ring that the timing thread hands a JACK port's callback its timed
// messages through. One thread pushes, another pops: every message arrives
// once, in order.
TEST(SpscRing, CarriesEveryMessageInOrderBetweenTwoThreads)
{
    TSpscRing<TTimedMessage, 64> ring;
    constexpr uint32_t Count = 200'000;
    std::thread writer([&ring] {
        for (uint32_t i = 0; i < Count;)
            if (ring.Push({int64_t{i} * 3, i}))
                ++i;
            else
                std::this_thread::yield();
    });
    uint32_t expected = 0;
    bool inOrder = true;
    while (expected < Count) {
        TTimedMessage message;
        if (!ring.Pop(message)) {
            std::this_thread::yield();
            continue;
        }
        inOrder = inOrder && message.Message == expected && message.DueNs == int64_t{expected} * 3;
        ++expected;
    }
    writer.join();
    EXPECT_TRUE(inOrder);
    TTimedMessage none;
    EXPECT_FALSE(ring.Pop(none));
}

TEST(SpscRing, RefusesWhenFullAndClearEmpties)
{
    TSpscRing<TTimedMessage, 4> ring;
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(ring.Push({0, i}));
    EXPECT_FALSE(ring.Push({0, 99}));
    TTimedMessage message;
    ASSERT_TRUE(ring.Pop(message));
    EXPECT_EQ(message.Message, 0u);
    EXPECT_TRUE(ring.Push({0, 4}));
    // Emptied by the reader (Open and Close do), then usable again.
    ring.Clear();
    EXPECT_FALSE(ring.Pop(message));
    EXPECT_TRUE(ring.Push({7, 5}));
    ASSERT_TRUE(ring.Pop(message));
    EXPECT_EQ(message.Message, 5u);
    EXPECT_EQ(message.DueNs, 7);
}

// The rule both outputs follow: a due time that is no due time of the
// timing thread's plays now.
TEST(FarFromNow, ZeroAndTimesMoreThanASecondAwayAreFar)
{
    constexpr int64_t Now = 5'000'000'000;
    const std::pair<int64_t, bool> cases[] = {
        {Now, false},
        {Now + 1'000'000'000, false},
        {Now - 1'000'000'000, false},
        {Now + 1'000'000'001, true},
        {Now - 1'000'000'001, true},
        {0, true},
        {INT64_MAX, true},
        {INT64_MIN + 1, true},
    };
    for (const auto& [due, far] : cases)
        EXPECT_EQ(FarFromNow(due, Now), far) << due;
}

// --- Finding the servers.

TEST(PipeWire, TheSocketIsLookedForInTheRuntimeFolderTheEnvironmentNames)
{
    struct TCase {
        std::map<std::string, std::string> Environment;
        std::string Path;
    };
    const std::vector<TCase> cases = {
        {{}, "/run/user/1000/pipewire-0"},
        {{{"XDG_RUNTIME_DIR", "/tmp/run-1000"}}, "/tmp/run-1000/pipewire-0"},
        {{{"XDG_RUNTIME_DIR", ""}}, "/run/user/1000/pipewire-0"},
        {{{"PIPEWIRE_RUNTIME_DIR", "/srv/pw"}, {"XDG_RUNTIME_DIR", "/tmp/run-1000"}}, "/srv/pw/pipewire-0"},
        {{{"PIPEWIRE_RUNTIME_DIR", ""}, {"XDG_RUNTIME_DIR", "/tmp/x"}}, "/tmp/x/pipewire-0"},
    };
    for (const TCase& c : cases) {
        auto lookup = [&c](const char* name) -> const char* {
            const auto found = c.Environment.find(name);
            return found == c.Environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(PipeWireSocketPath(lookup, 1000), c.Path);
    }
}

// With no server of that name, nothing is listed and a JACK output fails to
// open without a word on the terminal, and stays harmless.
TEST(JackOutput, WithoutAServerNothingIsListedAndNothingOpens)
{
    const std::string missing = "tikarem-none-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", missing.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    EXPECT_FALSE(JackServerRunning());
    EXPECT_TRUE(ListJackMidiPorts().empty());
    for (const TMidiPort& port : ListMidiPorts())
        EXPECT_NE(port.Kind, TMidiPortKind::Jack) << port.Name;

    std::unique_ptr<TMidiOutput> out =
        CreateMidiOutput(TMidiPort{"system:midi_playback_1", TMidiPortKind::Jack});
    ASSERT_NE(dynamic_cast<TJackOutput*>(out.get()), nullptr);
    EXPECT_FALSE(out->Open());
    EXPECT_FALSE(out->IsOpen());
    out->SendShort(Note(60));
    out->SendShortAt(Note(60), 12345);
    EXPECT_FALSE(out->Reset());
    EXPECT_TRUE(out->Close());
    unsetenv("JACK_DEFAULT_SERVER");
}

// The window looks for a server on several threads at once (its own port
// after the first paint, the synthesizer's warm-up asking for the server's
// rate): the JACK library, left to itself, leaves one of them waiting for
// ever. Each thread must finish; a hang fails within the minute instead of
// holding the suite.
TEST(JackOutput, ThreadsLookingForAServerAtOnceAllFinish)
{
    const std::string missing = "tikarem-none-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", missing.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    constexpr int Threads = 4;
    constexpr int Looks = 30;
    auto finished = std::make_shared<std::atomic<int>>(0);
    for (int t = 0; t < Threads; ++t)
        std::thread([finished] {
            for (int look = 0; look < Looks; ++look)
                JackServerRunning();
            finished->fetch_add(1);
        }).detach();
    for (int waited = 0; waited < 600 && finished->load() < Threads; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (finished->load() < Threads) {
        ADD_FAILURE() << Threads - finished->load() << " of " << Threads
                      << " threads still wait in the JACK library";
        std::_Exit(1); // a thread stuck in the library cannot be ended
    }
    unsetenv("JACK_DEFAULT_SERVER");
}

// --- What the player hands its outputs.

// Records which way each message came and with which due time.
class TDueOutput final : public TMidiOutput {
public:
    struct TSent {
        uint32_t Message;
        bool Timed;
        int64_t DueNs;
        int64_t NowNs;
    };
    explicit TDueOutput(const TTimerService& timers, std::vector<TSent>& sent) : timers_(timers), sent_(sent)
    {
    }
    bool Open() override { return open_ = true; }
    void SendShort(uint32_t message) override { sent_.push_back({message, false, 0, timers_.NowNs()}); }
    void SendShortAt(uint32_t message, int64_t dueNs) override
    {
        sent_.push_back({message, true, dueNs, timers_.NowNs()});
    }
    bool Reset() override { return true; }
    bool Close() override { return !(open_ = false); }
    bool IsOpen() const override { return open_; }

private:
    const TTimerService& timers_;
    std::vector<TSent>& sent_;
    bool open_ = false;
};

TEST(PlayerDueTimes, TimedMessagesCarryTheDueTimeOfTheirTickAndTheWindowsGoAsTheyAre)
{
    TVirtualTimerService timers;
    std::vector<TDueOutput::TSent> sent;
    TVop_Player player(timers, [&](int32_t) { return std::make_unique<TDueOutput>(timers, sent); });
    auto example = std::make_unique<TExample>();
    // Quarter notes at 120 BPM: 500 ms apart; a loop of two.
    for (int beat = 0; beat < 4; ++beat) {
        example->Add(std::make_unique<TMIDIObject>(beat * 96, StatusNoteOn, 60 + beat, 100));
        example->Add(std::make_unique<TMIDIObject>(beat * 96 + 48, StatusNoteOff, 60 + beat, 0));
    }
    player.Examples.Add(std::move(example));
    player.OpenOutput();
    ASSERT_EQ(StartPlay(player, TPlaySetup{.Tempo = 120}), TPlayStart::Started);
    timers.RunAll();
    player.Stop();

    // Start's all-notes-off comes from the window thread, untimed; every note
    // comes from a callback with that callback's due time, 250 ms apart.
    ASSERT_EQ(sent.size(), 9u);
    EXPECT_FALSE(sent[0].Timed);
    const int64_t first = sent[1].DueNs;
    EXPECT_GT(first, 0);
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_TRUE(sent[i].Timed) << i;
        EXPECT_EQ(sent[i].DueNs, first + static_cast<int64_t>(i - 1) * 250'000'000) << i;
        EXPECT_EQ(sent[i].DueNs, sent[i].NowNs) << i; // virtual time is never late
    }
}

} // namespace
