#include "virtual_timer_service.h"

#include <algorithm>

namespace {
constexpr int64_t MaxDelayMs = 1'000'000'000'000;
}

TVirtualTimerService::TVirtualTimerService() { pending_.reserve(Capacity); }

uint32_t TVirtualTimerService::SetEvent(int64_t delayMs, TTimerCallback callback, void* user)
{
    if (callback == nullptr || pending_.size() >= static_cast<std::size_t>(Capacity))
        return 0;
    const int64_t delayNs = std::clamp<int64_t>(delayMs, 0, MaxDelayMs) * 1'000'000;
    const int64_t due = inCallback_ ? ::NextDueNs(runningDueNs_, nowNs_, delayNs) : nowNs_ + delayNs;
    do {
        ++lastId_;
    } while (lastId_ == 0 || std::any_of(pending_.begin(), pending_.end(),
                                         [this](const TTimer& t) { return t.Id == lastId_; }));
    pending_.push_back(TTimer{lastId_, sequence_++, due, callback, user});
    return lastId_;
}

void TVirtualTimerService::KillEvent(uint32_t timerId)
{
    const auto it = std::find_if(pending_.begin(), pending_.end(),
                                 [timerId](const TTimer& t) { return t.Id == timerId; });
    if (it != pending_.end())
        pending_.erase(it);
}

int TVirtualTimerService::EarliestIndex() const
{
    int best = -1;
    for (int i = 0; i < static_cast<int>(pending_.size()); ++i) {
        const auto& t = pending_[static_cast<std::size_t>(i)];
        const auto& b = pending_[static_cast<std::size_t>(best < 0 ? 0 : best)];
        if (best < 0 || t.DueNs < b.DueNs || (t.DueNs == b.DueNs && t.Sequence < b.Sequence))
            best = i;
    }
    return best;
}

int64_t TVirtualTimerService::NextDueNs() const
{
    const int index = EarliestIndex();
    return index < 0 ? -1 : pending_[static_cast<std::size_t>(index)].DueNs;
}

bool TVirtualTimerService::RunNext()
{
    const int index = EarliestIndex();
    if (index < 0)
        return false;
    const TTimer timer = pending_[static_cast<std::size_t>(index)];
    pending_.erase(pending_.begin() + index);
    nowNs_ = std::max(nowNs_, timer.DueNs);
    const bool outer = inCallback_;
    const int64_t outerDue = runningDueNs_;
    inCallback_ = true;
    runningDueNs_ = timer.DueNs;
    timer.Callback(timer.Id, timer.User);
    inCallback_ = outer;
    runningDueNs_ = outerDue;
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
    while (ran < maxCallbacks && RunNext())
        ++ran;
    return ran;
}
