// The program's timer service: one real-time timing thread that runs the
// callbacks of one-shot timers at their due times (to the nanosecond) on the
// monotonic clock (see timer_service.h for the contract).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/timer_queue.h"
#include "engine/timer_service.h"

// The settings of a timing thread: timer slack of 1 ns and, where the system
// grants it, the real-time scheduling class SCHED_FIFO. Refusals are quiet.
struct TTimingThreadSettings {
    bool TimerSlackSet = false;
    bool RealTime = false;
    int Priority = 0;
};
TTimingThreadSettings ApplyTimingThreadSettings();

// The monotonic clock in nanoseconds.
int64_t MonotonicNowNs();

class TRealTimerService final : public TTimerService {
public:
    TRealTimerService();
    // Cancels every pending timer and ends the thread.
    ~TRealTimerService() override;
    TRealTimerService(const TRealTimerService&) = delete;
    TRealTimerService& operator=(const TRealTimerService&) = delete;

    using TTimerService::SetEvent;
    uint32_t SetEventNs(int64_t delayNs, TTimerCallback callback, void* user) override;
    void KillEvent(uint32_t timerId) override;
    int64_t NowNs() const override;
    int64_t CurrentDueNs() const override;

    // What the timing thread was granted (valid once the thread runs).
    TTimingThreadSettings ThreadSettings() const;

    // The program's one service, created on first use.
    static TRealTimerService& Shared();

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the timing thread: something changed
    std::condition_variable finished_; // KillEvent: a callback returned
    TTimerQueue pending_;
    uint32_t runningId_ = 0;
    int64_t runningDueNs_ = 0;
    bool quit_ = false;
    TTimingThreadSettings settings_;
    std::thread thread_;
};
