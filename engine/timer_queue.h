// What the real and the virtual timer service share: the list of pending
// timers, their ids and due order, and where a newly armed timer is due.
#pragma once

#include <cstdint>
#include <vector>

#include "timer_service.h"

// The due time of a timer armed `delayNs` (cut to 0 .. MaxTimerDelayNs) from
// now, or, when armed from inside a callback, after the running timer's due
// time as NextDueNs has it.
int64_t DueTimeNs(int64_t delayNs, int64_t nowNs, bool fromCallback, int64_t runningDueNs);

// The pending timers, at most TTimerService::Capacity. Room for all of them is
// reserved up front, so arming allocates nothing. Not thread-safe: the
// service guards it.
class TTimerQueue {
public:
    struct TTimer {
        uint32_t Id = 0;
        uint64_t Sequence = 0; // arming order
        int64_t DueNs = 0;
        TTimerCallback Callback = nullptr;
        void* User = nullptr;
    };

    TTimerQueue();

    // Adds a timer; returns its id, never 0 and never `runningId` or a pending
    // timer's, or 0 when the callback is null or the queue is full.
    uint32_t Add(int64_t dueNs, TTimerCallback callback, void* user, uint32_t runningId);
    // Removes the timer; false when it is not pending.
    bool Remove(uint32_t id);
    // The earliest timer (of two due at once, the one armed first), or null.
    const TTimer* Earliest() const;
    // Removes the earliest timer and returns it; the queue must not be empty.
    TTimer TakeEarliest();
    void Clear() { pending_.clear(); }
    int Count() const { return static_cast<int>(pending_.size()); }

private:
    int EarliestIndex() const;
    uint32_t NextId(uint32_t runningId);

    std::vector<TTimer> pending_;
    uint32_t lastId_ = 0;
    uint64_t sequence_ = 0;
};
