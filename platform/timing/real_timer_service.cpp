#include "real_timer_service.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

// The service whose timing thread this is (null on every other thread).
thread_local const TRealTimerService* tlTimingService = nullptr;

// The thread waits on its condition variable until this long before a timer
// is due and sleeps the rest with clock_nanosleep at the absolute due time.
// A timer armed from another thread during that last stretch, due before the
// one being waited for, fires at most this late.
constexpr int64_t FinalStretchNs = 2'000'000;

timespec ToTimespec(int64_t ns)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return ts;
}

} // namespace

int64_t MonotonicNowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

TTimingThreadSettings ApplyTimingThreadSettings()
{
    TTimingThreadSettings result;
    result.TimerSlackSet = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    const int lowest = sched_get_priority_min(SCHED_FIFO);
    const int highest = sched_get_priority_max(SCHED_FIFO);
    if (lowest >= 0 && highest >= lowest) {
        sched_param param{};
        // High enough to win over ordinary work, below the kernel's own
        // interrupt threads and audio servers that run at the top.
        param.sched_priority = std::min(highest, lowest + 59);
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
            result.RealTime = true;
            result.Priority = param.sched_priority;
        }
    }
    return result;
}

TRealTimerService::TRealTimerService() : thread_([this] { Run(); }) {}

TRealTimerService::~TRealTimerService()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        pending_.Clear();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

TRealTimerService& TRealTimerService::Shared()
{
    static TRealTimerService service;
    return service;
}

uint32_t TRealTimerService::SetEventNs(int64_t delayNs, TTimerCallback callback, void* user)
{
    std::unique_lock lock(mutex_);
    if (quit_)
        return 0;
    const bool fromCallback = tlTimingService == this && runningId_ != 0;
    const uint32_t id = pending_.Add(DueTimeNs(delayNs, MonotonicNowNs(), fromCallback, runningDueNs_),
                                     callback, user, runningId_);
    lock.unlock();
    if (id != 0 && !fromCallback)
        wake_.notify_one();
    return id;
}

void TRealTimerService::KillEvent(uint32_t timerId)
{
    if (timerId == 0)
        return;
    std::unique_lock lock(mutex_);
    if (pending_.Remove(timerId))
        return;
    if (runningId_ == timerId && tlTimingService != this)
        finished_.wait(lock, [this, timerId] { return runningId_ != timerId; });
}

int64_t TRealTimerService::NowNs() const { return MonotonicNowNs(); }

int64_t TRealTimerService::CurrentDueNs() const
{
    if (tlTimingService != this)
        return 0;
    // Written only by this thread, so reading it here needs no lock.
    return runningDueNs_;
}

TTimingThreadSettings TRealTimerService::ThreadSettings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

void TRealTimerService::Run()
{
    tlTimingService = this;
    const TTimingThreadSettings granted = ApplyTimingThreadSettings();
    std::unique_lock lock(mutex_);
    settings_ = granted;
    while (!quit_) {
        const TTimerQueue::TTimer* earliest = pending_.Earliest();
        if (earliest == nullptr) {
            wake_.wait(lock);
            continue;
        }
        const TTimerQueue::TTimer timer = *earliest;
        const int64_t now = MonotonicNowNs();
        if (timer.DueNs - now > FinalStretchNs) {
            using namespace std::chrono;
            const steady_clock::time_point until{
                duration_cast<steady_clock::duration>(nanoseconds(timer.DueNs - FinalStretchNs))};
            wake_.wait_until(lock, until);
            continue; // something may have been armed or killed meanwhile
        }
        if (now < timer.DueNs) {
            lock.unlock();
            const timespec due = ToTimespec(timer.DueNs);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
            }
            lock.lock();
            continue; // the timer may have been killed while we slept
        }
        pending_.TakeEarliest(); // the lock was held since `timer` was chosen
        runningId_ = timer.Id;
        runningDueNs_ = timer.DueNs;
        lock.unlock();
        timer.Callback(timer.Id, timer.User);
        lock.lock();
        runningId_ = 0;
        finished_.notify_all();
    }
}
