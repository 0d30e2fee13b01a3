// The timer service the player plays through: one-shot timers, armed in
// nanoseconds or milliseconds, whose callbacks run on one timing thread.
//
// A timer is due at an absolute time on the service's clock. A timer armed
// from inside a callback of the same service counts its delay from the due
// time of that callback, not from the moment it is armed, so the wake-up
// latency of one timer does not pile up into the next; only when the chain
// has fallen more than a whole delay behind does it go on from the current
// time instead of firing the missed timers in a burst. A timer armed from any
// other thread counts from now.
//
// The engine owns this interface. TVirtualTimerService (virtual_timer_service.h)
// runs the callbacks on virtual time, for tests and for offline rendering;
// the platform's TRealTimerService runs them on its own real-time thread.
#pragma once

#include <cstdint>

// Called with the id of the timer that fired and the user value given when
// it was armed.
using TTimerCallback = void (*)(uint32_t timerId, void* user);

class TTimerService {
public:
    virtual ~TTimerService() = default;

    // Arms a one-shot timer `delayNs` nanoseconds (cut to 0 ..
    // MaxTimerDelayNs) after now, or after the running timer's due time when
    // armed from its callback. Returns its id, never 0, or 0 when no timer
    // can be armed (the service is shutting down or has no room left).
    // Arming allocates nothing, so it may be called from a callback.
    virtual uint32_t SetEventNs(int64_t delayNs, TTimerCallback callback, void* user) = 0;
    // As SetEventNs, with the delay in whole milliseconds.
    uint32_t SetEvent(int64_t delayMs, TTimerCallback callback, void* user);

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

// Longest delay accepted (about 31 years); longer ones are cut to it.
inline constexpr int64_t MaxTimerDelayMs = 1'000'000'000'000;
inline constexpr int64_t MaxTimerDelayNs = MaxTimerDelayMs * 1'000'000;

// Where a chain armed from a callback continues: one delay after the due time
// of the running timer, or one delay after now when it is more than a whole
// delay behind. Times past the clock's range stay at its end (INT64_MAX).
int64_t NextDueNs(int64_t currentDueNs, int64_t nowNs, int64_t delayNs);
// One delay after now, or the clock's end where that would pass it.
int64_t AfterNs(int64_t nowNs, int64_t delayNs);
