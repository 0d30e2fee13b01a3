/*
 * Keeps pending timers in an unsorted vector and finds the earliest by a linear scan, breaking
 * ties by arming order. Add takes a fresh id from NextId and a rising Sequence. Remove and
 * TakeEarliest fill the emptied slot with the last timer, so position says nothing about order.
 * DueTimeNs works out a timer's due time before it is passed to Add.
 */
#include "timer_queue.h"

#include <algorithm>

int64_t DueTimeNs(int64_t delayNs, int64_t nowNs, bool fromCallback, int64_t runningDueNs)
{
    // A negative delay becomes 0, so a timer is never due before now or the running due time.
    delayNs = std::clamp<int64_t>(delayNs, 0, MaxTimerDelayNs);
    return fromCallback ? NextDueNs(runningDueNs, nowNs, delayNs) : AfterNs(nowNs, delayNs);
}

TTimerQueue::TTimerQueue() { pending_.reserve(TTimerService::Capacity); }

uint32_t TTimerQueue::NextId(uint32_t runningId)
{
    // Ends, since at most Capacity pending ids plus the running one are skipped; lastId_ wraps
    // past 2^32 to 0, which is skipped too.
    for (;;) {
        ++lastId_;
        if (lastId_ == 0 || lastId_ == runningId)
            continue;
        const bool taken = std::any_of(pending_.begin(), pending_.end(),
                                       [this](const TTimer& t) { return t.Id == lastId_; });
        if (!taken)
            return lastId_;
    }
}

uint32_t TTimerQueue::Add(int64_t dueNs, TTimerCallback callback, void* user, uint32_t runningId)
{
    if (callback == nullptr || pending_.size() >= static_cast<std::size_t>(TTimerService::Capacity))
        return 0;
    const uint32_t id = NextId(runningId);
    pending_.push_back(TTimer{id, sequence_++, dueNs, callback, user});
    return id;
}

bool TTimerQueue::Remove(uint32_t id)
{
    const auto it =
        std::find_if(pending_.begin(), pending_.end(), [id](const TTimer& t) { return t.Id == id; });
    if (it == pending_.end())
        return false;
    *it = pending_.back();
    pending_.pop_back();
    return true;
}

int TTimerQueue::EarliestIndex() const
{
    int best = -1;
    for (int i = 0; i < Count(); ++i) {
        const TTimer& t = pending_[static_cast<std::size_t>(i)];
        if (best < 0)
            best = i;
        const TTimer& b = pending_[static_cast<std::size_t>(best)];
        // Equal due times go by Sequence: of two timers due at 5 ns armed with sequences 3 and 7,
        // sequence 3 wins.
        if (t.DueNs < b.DueNs || (t.DueNs == b.DueNs && t.Sequence < b.Sequence))
            best = i;
    }
    return best;
}

const TTimerQueue::TTimer* TTimerQueue::Earliest() const
{
    const int index = EarliestIndex();
    return index < 0 ? nullptr : &pending_[static_cast<std::size_t>(index)];
}

TTimerQueue::TTimer TTimerQueue::TakeEarliest()
{
    const auto index = static_cast<std::size_t>(EarliestIndex());
    const TTimer timer = pending_[index];
    pending_[index] = pending_.back();
    pending_.pop_back();
    return timer;
}
