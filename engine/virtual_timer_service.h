// The timer service on virtual time: the same callbacks, run on the caller's
// thread in due order without waiting. Time moves only when a timer fires or
// the owner advances it. For tests and for offline rendering; one thread only.
#pragma once

#include <cstdint>

#include "timer_queue.h"
#include "timer_service.h"

class TVirtualTimerService final : public TTimerService {
public:
    using TTimerService::SetEvent;
    uint32_t SetEventNs(int64_t delayNs, TTimerCallback callback, void* user) override;
    void KillEvent(uint32_t timerId) override;
    int64_t NowNs() const override { return nowNs_; }
    int64_t CurrentDueNs() const override { return inCallback_ ? runningDueNs_ : 0; }

    int64_t NowMs() const { return nowNs_ / 1'000'000; }
    int PendingCount() const { return pending_.Count(); }
    // The due time of the earliest pending timer, or -1 when none is pending.
    int64_t NextDueNs() const;

    // Moves the clock to the earliest pending timer's due time and runs it
    // (timers due at the same time run in the order they were armed). False
    // when no timer is pending.
    bool RunNext();
    // Runs every timer due at or before `timeNs`, then sets the clock to
    // `timeNs` (never backwards).
    void RunUntil(int64_t timeNs);
    void RunUntilMs(int64_t timeMs) { RunUntil(timeMs * 1'000'000); }
    // Runs timers until none is pending or `maxCallbacks` have run; returns
    // how many ran.
    int64_t RunAll(int64_t maxCallbacks = 10'000'000);

private:
    TTimerQueue pending_;
    int64_t nowNs_ = 0;
    int64_t runningDueNs_ = 0;
    uint32_t runningId_ = 0;
    bool inCallback_ = false;
};
