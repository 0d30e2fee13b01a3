#include "timer_service.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// a + b, or the end of the clock where that would pass it (times and delays
// are never negative).
int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::numeric_limits<int64_t>::max();
    return sum;
}

} // namespace

int64_t NextDueNs(int64_t currentDueNs, int64_t nowNs, int64_t delayNs)
{
    // nowNs - currentDueNs > delayNs, without a subtraction that could overflow.
    if (nowNs > SaturatingAdd(currentDueNs, delayNs))
        return SaturatingAdd(nowNs, delayNs);
    return SaturatingAdd(currentDueNs, delayNs);
}

int64_t AfterNs(int64_t nowNs, int64_t delayNs) { return SaturatingAdd(nowNs, delayNs); }

uint32_t TTimerService::SetEvent(int64_t delayMs, TTimerCallback callback, void* user)
{
    return SetEventNs(std::clamp<int64_t>(delayMs, 0, MaxTimerDelayMs) * 1'000'000, callback, user);
}
