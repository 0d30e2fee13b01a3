// One-shot millisecond timers whose callbacks run on one timing thread.
//
// A timer is due at an absolute time on the monotonic clock. A timer armed
// from inside a callback of the same service counts its delay from the due
// time of that callback, not from the moment it is armed, so the wake-up
// latency of one timer does not pile up into the next; only when the chain
// has fallen more than a whole delay behind does it go on from the current
// time instead of firing the missed timers in a burst. A timer armed from any
// other thread counts from now.
//
// TTimerService is the interface the player uses. TRealTimerService runs the
// callbacks on its own real-time thread; TVirtualTimerService (in
// virtual_timer_service.h) runs the same callbacks on virtual time, for tests
// and for offline rendering.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Called with the id of the timer that fired and the user value given when
// it was armed.
using TTimerCallback = void (*)(uint32_t timerId, void* user);

class TTimerService {
public:
    virtual ~TTimerService() = default;

    // Arms a one-shot timer. Returns its id, never 0, or 0 when no timer can
    // be armed (the service is shutting down or has no room left). Arming
    // allocates nothing, so it may be called from a callback.
    virtual uint32_t SetEvent(int64_t delayMs, TTimerCallback callback, void* user) = 0;

    // Cancels the timer. A timer that has not fired yet never will. When its
    // callback is running at that moment on the timing thread, KillEvent
    // waits until the callback has returned (unless it is called from that
    // callback's own thread). Killing a timer that fired already, or id 0,
    // does nothing.
    virtual void KillEvent(uint32_t timerId) = 0;

    // The service's clock, in nanoseconds on the monotonic clock (or on
    // virtual time).
    virtual int64_t NowNs() const = 0;

    // Inside a callback: the time at which the running timer was due.
    // Elsewhere: 0.
    virtual int64_t CurrentDueNs() const = 0;

    // How many timers may be pending at once.
    static constexpr int Capacity = 64;
};

// Where a chain armed from a callback continues: one delay after the due time
// of the running timer, or one delay after now when it is more than a whole
// delay behind.
int64_t NextDueNs(int64_t currentDueNs, int64_t nowNs, int64_t delayNs);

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

    uint32_t SetEvent(int64_t delayMs, TTimerCallback callback, void* user) override;
    void KillEvent(uint32_t timerId) override;
    int64_t NowNs() const override;
    int64_t CurrentDueNs() const override;

    // What the timing thread was granted (valid once the thread runs).
    TTimingThreadSettings ThreadSettings() const;

    // The program's one service, created on first use.
    static TRealTimerService& Shared();

private:
    struct TTimer {
        uint32_t Id = 0;
        int64_t DueNs = 0;
        TTimerCallback Callback = nullptr;
        void* User = nullptr;
    };

    void Run();
    uint32_t NextId();
    int EarliestIndex() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // the timing thread: something changed
    std::condition_variable finished_; // KillEvent: a callback returned
    std::vector<TTimer> pending_;      // reserved to Capacity, never grows
    uint32_t lastId_ = 0;
    uint32_t runningId_ = 0;
    int64_t runningDueNs_ = 0;
    bool quit_ = false;
    TTimingThreadSettings settings_;
    std::thread::id threadId_;
    std::thread thread_;
};
