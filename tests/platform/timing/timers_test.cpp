// The timer services: due order, chains counted from due times, catching up,
// cancellation, and KillEvent waiting for a running callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/timer_queue.h"
#include "engine/virtual_timer_service.h"
#include "timing/real_timer_service.h"

TEST(NextDue, CountsFromTheDueTimeUnlessAWholeGapBehind)
{
    struct Case {
        int64_t due, now, delay, expected;
    };
    const Case cases[] = {
        {1000, 1000, 50, 1050}, // on time
        {1000, 1030, 50, 1050}, // late, but the next one is still ahead
        {1000, 1050, 50, 1050}, // exactly one gap behind: fires at once
        {1000, 1051, 50, 1101}, // more than a gap behind: from now
        {1000, 9000, 50, 9050},
        // Beyond the clock's range: the latest time there is, not a wrap.
        {INT64_MAX - 20, INT64_MAX - 20, 50, INT64_MAX},
        {0, INT64_MAX - 10, 50, INT64_MAX},
        {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextDueNs(c.due, c.now, c.delay), c.expected) << c.now;
}

namespace {

struct TFired {
    TTimerService* Service = nullptr;
    std::vector<std::pair<int, int64_t>> Calls; // (tag, time)
    int ChainLeft = 0;
    int64_t ChainDelayMs = 0;
};

struct TTagged {
    TFired* Fired;
    int Tag;
};

void Record(uint32_t, void* user)
{
    auto* t = static_cast<TTagged*>(user);
    t->Fired->Calls.emplace_back(t->Tag, t->Fired->Service->NowNs());
}

void Chain(uint32_t, void* user)
{
    auto* f = static_cast<TFired*>(user);
    f->Calls.emplace_back(0, f->Service->CurrentDueNs());
    if (f->ChainLeft-- > 0)
        f->Service->SetEvent(f->ChainDelayMs, &Chain, f);
}

} // namespace

TEST(VirtualTimers, RunInDueOrderAndTiesInArmingOrder)
{
    TVirtualTimerService timers;
    TFired fired{&timers, {}, 0, 0};
    TTagged a{&fired, 1}, b{&fired, 2}, c{&fired, 3}, d{&fired, 4};
    timers.SetEvent(30, &Record, &a);
    timers.SetEvent(10, &Record, &b);
    const uint32_t killed = timers.SetEvent(20, &Record, &c);
    timers.SetEvent(10, &Record, &d);
    timers.KillEvent(killed);
    timers.KillEvent(killed); // twice does nothing
    timers.KillEvent(0);
    EXPECT_EQ(timers.PendingCount(), 3);
    timers.RunUntilMs(15);
    EXPECT_EQ(timers.NowMs(), 15);
    timers.RunAll();
    const std::vector<std::pair<int, int64_t>> expected{{2, 10'000'000}, {4, 10'000'000}, {1, 30'000'000}};
    EXPECT_EQ(fired.Calls, expected);
    EXPECT_EQ(timers.CurrentDueNs(), 0);
}

TEST(VirtualTimers, AChainCountsFromEachDueTime)
{
    TVirtualTimerService timers;
    timers.RunUntilMs(5);
    TFired fired{&timers, {}, 3, 7};
    timers.SetEvent(1, &Chain, &fired);
    timers.RunAll();
    ASSERT_EQ(fired.Calls.size(), 4u);
    for (std::size_t i = 0; i < fired.Calls.size(); ++i)
        EXPECT_EQ(fired.Calls[i].second, (6 + 7 * static_cast<int64_t>(i)) * 1'000'000);
}

TEST(VirtualTimers, DueTimesSaturateAtTheEndOfTheClock)
{
    // A chain of the longest delays (1e12 ms each) passes the 64-bit
    // nanosecond clock after nine steps; later timers are all due at its end.
    TVirtualTimerService timers;
    TFired fired{&timers, {}, 20, MaxTimerDelayMs};
    timers.SetEvent(INT64_MAX, &Chain, &fired);
    EXPECT_EQ(timers.RunAll(), 21);
    ASSERT_EQ(fired.Calls.size(), 21u);
    for (std::size_t i = 1; i < fired.Calls.size(); ++i)
        EXPECT_GE(fired.Calls[i].second, fired.Calls[i - 1].second) << i;
    EXPECT_EQ(fired.Calls[0].second, MaxTimerDelayMs * 1'000'000);
    EXPECT_EQ(fired.Calls.back().second, INT64_MAX);
    EXPECT_EQ(timers.NowNs(), INT64_MAX);
    // Arming from outside a callback at the end of the clock stays there too.
    TTagged tag{&fired, 9};
    ASSERT_NE(timers.SetEvent(5, &Record, &tag), 0u);
    EXPECT_EQ(timers.NextDueNs(), INT64_MAX);
}

TEST(VirtualTimers, NanosecondDelaysAreKeptToTheNanosecond)
{
    struct Case {
        int64_t delayNs, dueNs;
    };
    const Case cases[] = {
        {1, 1},
        {618'556'701, 618'556'701},
        {0, 0},
        {-5, 0}, // no delay runs backwards
        {INT64_MAX, MaxTimerDelayNs},
    };
    for (const auto& c : cases) {
        TVirtualTimerService timers;
        TFired fired{&timers, {}, 0, 0};
        TTagged tag{&fired, 1};
        ASSERT_NE(timers.SetEventNs(c.delayNs, &Record, &tag), 0u);
        EXPECT_EQ(timers.NextDueNs(), c.dueNs) << c.delayNs;
    }
    // A chain of nanosecond gaps counts from each due time, so odd gaps add
    // up exactly; a millisecond arm is the same as its nanoseconds.
    struct TNsChain {
        TVirtualTimerService* Timers;
        std::vector<int64_t> Dues;
        static void Fire(uint32_t, void* user)
        {
            auto* c = static_cast<TNsChain*>(user);
            c->Dues.push_back(c->Timers->CurrentDueNs());
            if (c->Dues.size() < 1000)
                c->Timers->SetEventNs(154'639'175, &Fire, user);
        }
    };
    TVirtualTimerService timers;
    TNsChain chain{&timers, {}};
    timers.SetEvent(3, &TNsChain::Fire, &chain);
    timers.RunAll();
    ASSERT_EQ(chain.Dues.size(), 1000u);
    EXPECT_EQ(chain.Dues.front(), 3'000'000);
    EXPECT_EQ(chain.Dues.back(), 3'000'000 + 999 * int64_t{154'639'175});
}

TEST(VirtualTimers, RefusesWhenFull)
{
    TVirtualTimerService timers;
    TFired fired{&timers, {}, 0, 0};
    TTagged tag{&fired, 1};
    for (int i = 0; i < TTimerService::Capacity; ++i)
        EXPECT_NE(timers.SetEvent(i, &Record, &tag), 0u);
    EXPECT_EQ(timers.SetEvent(1, &Record, &tag), 0u);
    EXPECT_EQ(timers.SetEvent(1, nullptr, &tag), 0u);
}

// --- The real timing thread. Bounds are generous: these tests check order,
// cancellation and waiting, not precision (the benchmark measures that).

TEST(RealTimers, FireInDueOrderOnTheTimingThread)
{
    TRealTimerService timers;
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> onCaller{0};
    const auto caller = std::this_thread::get_id();
    struct TCtx {
        std::mutex* Lock;
        std::vector<int>* Order;
        std::atomic<int>* OnCaller;
        std::thread::id Caller;
        int Tag;
    };
    auto callback = [](uint32_t, void* user) {
        auto* ctx = static_cast<TCtx*>(user);
        if (std::this_thread::get_id() == ctx->Caller)
            ctx->OnCaller->fetch_add(1);
        std::lock_guard guard(*ctx->Lock);
        ctx->Order->push_back(ctx->Tag);
    };
    TCtx c1{&lock, &order, &onCaller, caller, 1}, c2{&lock, &order, &onCaller, caller, 2},
        c3{&lock, &order, &onCaller, caller, 3};
    timers.SetEvent(60, callback, &c3);
    timers.SetEvent(20, callback, &c1);
    const uint32_t killed = timers.SetEvent(40, callback, &c2);
    timers.KillEvent(killed);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::lock_guard guard(lock);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    EXPECT_EQ(onCaller.load(), 0);
}

TEST(RealTimers, AChainIsDueAtWholeGapsFromItsStart)
{
    TRealTimerService timers;
    struct TCtx {
        TRealTimerService* Timers;
        std::vector<int64_t> Dues;
        std::atomic<bool> Done{false};
    } ctx;
    ctx.Timers = &timers;
    ctx.Dues.reserve(32);
    // A plain recursive chain through a free function.
    struct TChain {
        static void Fire(uint32_t, void* user)
        {
            auto* c = static_cast<TCtx*>(user);
            c->Dues.push_back(c->Timers->CurrentDueNs());
            if (c->Dues.size() < 20)
                c->Timers->SetEvent(3, &Fire, user);
            else
                c->Done.store(true);
        }
    };
    timers.SetEvent(1, &TChain::Fire, &ctx);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ctx.Done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(ctx.Done.load());
    // Each due time is exactly 3 ms after the one before, unless the thread
    // fell a whole gap behind (a stalled machine), when it is later.
    for (std::size_t i = 1; i < ctx.Dues.size(); ++i)
        EXPECT_GE(ctx.Dues[i] - ctx.Dues[i - 1], 3'000'000);
    int exact = 0;
    for (std::size_t i = 1; i < ctx.Dues.size(); ++i)
        exact += ctx.Dues[i] - ctx.Dues[i - 1] == 3'000'000 ? 1 : 0;
    EXPECT_GT(exact, 0);
    EXPECT_EQ(timers.CurrentDueNs(), 0); // not on the timing thread
}

TEST(RealTimers, NanosecondGapsAreDueToTheNanosecondAndNeverFireEarly)
{
    TRealTimerService timers;
    struct TCtx {
        TRealTimerService* Timers;
        std::vector<std::pair<int64_t, int64_t>> Fired; // (due, now)
        std::atomic<bool> Done{false};
    } ctx;
    ctx.Timers = &timers;
    ctx.Fired.reserve(32);
    struct TChain {
        static void Fire(uint32_t, void* user)
        {
            auto* c = static_cast<TCtx*>(user);
            c->Fired.emplace_back(c->Timers->CurrentDueNs(), c->Timers->NowNs());
            if (c->Fired.size() < 20)
                c->Timers->SetEventNs(2'718'281, &Fire, user);
            else
                c->Done.store(true);
        }
    };
    timers.SetEventNs(1'414'213, &TChain::Fire, &ctx);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ctx.Done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(ctx.Done.load());
    int exact = 0;
    for (std::size_t i = 0; i < ctx.Fired.size(); ++i) {
        EXPECT_GE(ctx.Fired[i].second, ctx.Fired[i].first) << i;
        if (i > 0) {
            const int64_t gap = ctx.Fired[i].first - ctx.Fired[i - 1].first;
            EXPECT_GE(gap, 2'718'281) << i; // later only where the thread fell a whole gap behind
            exact += gap == 2'718'281 ? 1 : 0;
        }
    }
    EXPECT_GT(exact, 0);
}

TEST(RealTimers, KillEventWaitsForARunningCallback)
{
    TRealTimerService timers;
    struct TCtx {
        std::atomic<bool> Started{false};
        std::atomic<bool> Finished{false};
    } ctx;
    auto slow = [](uint32_t, void* user) {
        auto* c = static_cast<TCtx*>(user);
        c->Started.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        c->Finished.store(true);
    };
    const uint32_t id = timers.SetEvent(1, slow, &ctx);
    while (!ctx.Started.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timers.KillEvent(id);
    EXPECT_TRUE(ctx.Finished.load());
}

TEST(RealTimers, LongDelaysStayPendingAndAreCancelled)
{
    std::atomic<int> fired{0};
    {
        TRealTimerService timers;
        auto count = [](uint32_t, void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); };
        const uint32_t id = timers.SetEvent(70'000, count, &fired); // beyond 16 bits of ms
        EXPECT_NE(id, 0u);
        timers.SetEvent(1'000'000'000'000'000, count, &fired); // cut to the longest delay
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        timers.KillEvent(id);
    } // the destructor drops the other one
    EXPECT_EQ(fired.load(), 0);
}

TEST(RealTimers, ThreadSettingsAreAppliedWhereAllowed)
{
    TRealTimerService timers;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const TTimingThreadSettings settings = timers.ThreadSettings();
    EXPECT_TRUE(settings.TimerSlackSet);
    if (settings.RealTime) {
        EXPECT_GT(settings.Priority, 0);
    }
}
