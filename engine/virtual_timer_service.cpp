/*
 * Runs timers at once on the caller's thread. RunNext takes the earliest timer, moves the virtual
 * clock up to its due time and calls it with the running due time and id set, so a timer armed
 * inside the callback chains from that due time and gets a different id.
 */
#include "virtual_timer_service.h"

#include <algorithm>

uint32_t TVirtualTimerService::SetEventNs(int64_t delayNs, TTimerCallback callback, void* user)
{
    return pending_.Add(DueTimeNs(delayNs, nowNs_, inCallback_, runningDueNs_), callback, user, runningId_);
}

void TVirtualTimerService::KillEvent(uint32_t timerId) { pending_.Remove(timerId); }

int64_t TVirtualTimerService::NextDueNs() const
{
    const TTimerQueue::TTimer* earliest = pending_.Earliest();
    return earliest == nullptr ? -1 : earliest->DueNs;
}

bool TVirtualTimerService::RunNext()
{
    if (pending_.Count() == 0)
        return false;
    const TTimerQueue::TTimer timer = pending_.TakeEarliest();
    // The clock never goes back: a timer due at 5 ns run after RunUntil(10) runs at 10.
    nowNs_ = std::max(nowNs_, timer.DueNs);
    // Saved and restored so a callback that itself calls RunNext leaves the outer callback's state
    // intact.
    const bool outer = inCallback_;
    const int64_t outerDue = runningDueNs_;
    const uint32_t outerId = runningId_;
    inCallback_ = true;
    runningDueNs_ = timer.DueNs;
    runningId_ = timer.Id;
    timer.Callback(timer.Id, timer.User);
    inCallback_ = outer;
    runningDueNs_ = outerDue;
    runningId_ = outerId;
    return true;
}

void TVirtualTimerService::RunUntil(int64_t timeNs)
{
    for (;;) {
        const int64_t due = NextDueNs();
        if (due < 0 || due > timeNs)
            break;
        RunNext();
    }
    nowNs_ = std::max(nowNs_, timeNs);
}

int64_t TVirtualTimerService::RunAll(int64_t maxCallbacks)
{
    int64_t ran = 0;
    // Bounds a chain that keeps arming a successor, which would otherwise never end.
    while (ran < maxCallbacks && RunNext())
        ++ran;
    return ran;
}
