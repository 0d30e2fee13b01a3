// The player on the real timing thread: starts, re-tunes and stops a dense
// play thousands of times. Run under ThreadSanitizer in CI; asserts only what
// does not depend on timing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "engine/play_setup.h"
#include "engine/recording_output.h"
#include "engine/vop_player.h"
#include "timing/real_timer_service.h"

namespace {

const std::string DataDir = std::string(TIKAREM_TEST_DATA) + "/data/";

const TPlaySetup EndlessAt255{.Tempo = 255, .Endless = true};

class TCountingNotify final : public TPlayerNotify {
public:
    void PostMessage(uint32_t message, int32_t code, int32_t /*value*/) override
    {
        if (message != PM_PLAYER)
            Wrong.fetch_add(1);
        if (code == PN_END)
            Ends.fetch_add(1);
        else if (code == PN_BLINK)
            Blinks.fetch_add(1);
        Total.fetch_add(1);
    }
    std::atomic<int> Wrong{0};
    std::atomic<int> Ends{0};
    std::atomic<int> Blinks{0};
    std::atomic<int> Total{0};
};

struct TRealPlayer {
    TRealTimerService Timers;
    TRecordingOutput* Output = nullptr;
    TCountingNotify Notify;
    TVop_Player Player{Timers, [this](int32_t) {
                           auto output = std::make_unique<TRecordingOutput>(&MonotonicNowNs, 1 << 12);
                           Output = output.get();
                           return output;
                       }};
    TRealPlayer() { Player.SetNotifyWindow(&Notify); }
};

} // namespace

TEST(PlayerRealTime, StartRetuneStopThousandsOfTimesLeavesNothingSounding)
{
    TRealPlayer p;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pauseUs(0, 2500);
    std::uniform_int_distribution<int> tempo(150, 255);
    std::uniform_int_distribution<int> transpose(-11, 12);
    std::uniform_int_distribution<int> loops(0, 20);
    constexpr int Cycles = 2000;
    int messagesSent = 0;
    for (int cycle = 0; cycle < Cycles; ++cycle) {
        // A load every tenth cycle; the others only reopen the output, as a
        // load does, which keeps the test quick under ThreadSanitizer.
        if (cycle % 10 == 0)
            p.Player.LoadExampleFile(DataDir + "dense.MDI");
        else
            p.Player.OpenOutput();
        ASSERT_TRUE(p.Player.OutputOpen);
        TPlaySetup setup;
        setup.Endless = cycle % 3 != 0;
        setup.FollowTempo = cycle % 2 == 0;
        setup.LoopCount = loops(random);
        setup.Tempo = tempo(random);
        setup.Transpose = p.Player.Transpose;
        ASSERT_EQ(StartPlay(p.Player, setup), TPlayStart::Started);
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
        p.Player.SetTempo(tempo(random));
        p.Player.SetTranspose(transpose(random));
        p.Player.SetLoopCount(loops(random));
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
        p.Player.Stop();

        TRecordingOutput* output = p.Output;
        const std::size_t lost = output->LostCount();
        const std::size_t records = output->Records().size();
        EXPECT_FALSE(output->IsOpen());
        EXPECT_TRUE(output->SoundingNotes().empty()) << "cycle " << cycle;
        EXPECT_EQ(output->ResetCount(), 1u);
        // The reset and the close are the last things the output saw: the
        // chain had ended before the reset, so nothing can sound after it.
        const auto seen = output->Records();
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen[seen.size() - 2].Kind, TRecordingOutput::TKind::Reset) << "cycle " << cycle;
        EXPECT_EQ(seen.back().Kind, TRecordingOutput::TKind::Close) << "cycle " << cycle;
        EXPECT_FALSE(p.Player.Endless);
        messagesSent += static_cast<int>(output->Messages().size());
        // Nothing reaches the output once Stop has returned.
        std::this_thread::yield();
        EXPECT_EQ(output->LostCount(), lost) << "cycle " << cycle;
        EXPECT_EQ(output->Records().size(), records) << "cycle " << cycle;
    }
    EXPECT_EQ(p.Notify.Wrong.load(), 0);
    // The plays did run: each Start sends at least its all-notes-off.
    EXPECT_GE(messagesSent, Cycles);
    EXPECT_GT(p.Notify.Blinks.load(), 0);
}

TEST(PlayerRealTime, APlayRunsToItsEndOnTheTimingThread)
{
    TRealPlayer p;
    TPlaySetup setup;
    setup.LoopCount = 1;
    setup.Tempo = 255;
    ASSERT_EQ(LoadAndStartPlay(p.Player, DataDir + "dense.MDI", setup), TPlayStart::Started);
    // 96 ticks at 2.45 ms per tick, twice: about half a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (p.Notify.Ends.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(p.Notify.Ends.load(), 1);
    EXPECT_EQ(p.Notify.Blinks.load(), 96);
    // All 48 notes of channel 1, twice, on and off, and the drum notes.
    std::size_t channelOneNotes = 0;
    for (const auto& record : p.Output->Messages())
        if (record.Status() == 144 || record.Status() == 128)
            ++channelOneNotes;
    EXPECT_EQ(channelOneNotes, 4u * 48u);
    p.Player.Stop();
}

TEST(PlayerRealTime, DestroyingAPlayingPlayerEndsItsChain)
{
    TRealTimerService timers;
    std::atomic<int> sent{0};
    auto countSent = [&sent](int32_t) {
        return std::make_unique<TRecordingOutput>(TRecordingOutput::TClock{},
                                                  [&sent](const TRecordingOutput::TRecord& record) {
                                                      if (record.Kind == TRecordingOutput::TKind::Message)
                                                          sent.fetch_add(1);
                                                  });
    };
    for (int i = 0; i < 50; ++i) {
        TVop_Player player(timers, countSent);
        ASSERT_EQ(LoadAndStartPlay(player, DataDir + "dense.MDI", EndlessAt255), TPlayStart::Started);
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 5));
    }
    const int after = sent.load();
    EXPECT_GT(after, 0); // the plays did send
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sent.load(), after);
}

namespace {

// The real service, with a stall inside the arming of one successor: a Stop
// on the window thread then lands while the callback is about to arm its next
// timer. Counts the callbacks that run after the test has marked Stop done.
class TStallingTimers final : public TTimerService {
public:
    uint32_t SetEventNs(int64_t delayNs, TTimerCallback callback, void* /*user*/) override
    {
        if (inner_.CurrentDueNs() != 0 && stallNext_.exchange(false)) {
            stalled_.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        callback_.store(callback);
        return inner_.SetEventNs(delayNs, &Trampoline, this);
    }
    void KillEvent(uint32_t timerId) override { inner_.KillEvent(timerId); }
    int64_t NowNs() const override { return inner_.NowNs(); }
    int64_t CurrentDueNs() const override { return inner_.CurrentDueNs(); }

    void SetUser(void* user) { user_.store(user); }
    void StallNext() { stallNext_.store(true); }
    bool Stalled() const { return stalled_.load(); }
    void MarkStopped() { stopped_.store(true); }
    int FiredAfterStop() const { return firedAfterStop_.load(); }

private:
    static void Trampoline(uint32_t timerId, void* self)
    {
        auto* timers = static_cast<TStallingTimers*>(self);
        if (timers->stopped_.load())
            timers->firedAfterStop_.fetch_add(1);
        timers->callback_.load()(timerId, timers->user_.load());
    }

    TRealTimerService inner_;
    std::atomic<TTimerCallback> callback_{nullptr};
    std::atomic<void*> user_{nullptr};
    std::atomic<bool> stallNext_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<int> firedAfterStop_{0};
};

} // namespace

TEST(PlayerRealTime, StopWhileTheCallbackArmsItsSuccessorLeavesNothingArmed)
{
    TStallingTimers timers;
    TRecordingOutput* output = nullptr;
    TVop_Player player(timers, [&output](int32_t) {
        auto made = std::make_unique<TRecordingOutput>(&MonotonicNowNs, 1 << 12);
        output = made.get();
        return made;
    });
    timers.SetUser(&player);
    ASSERT_EQ(LoadAndStartPlay(player, DataDir + "dense.MDI", EndlessAt255), TPlayStart::Started);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    timers.StallNext();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!timers.Stalled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(timers.Stalled());
    player.Stop(); // waits for the stalled callback, which arms one more timer
    timers.MarkStopped();
    const std::size_t records = output->Records().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // many gaps of 2 ms
    EXPECT_EQ(timers.FiredAfterStop(), 0);
    EXPECT_EQ(output->Records().size(), records);
}
