#include "timer_service.h"

int64_t NextDueNs(int64_t currentDueNs, int64_t nowNs, int64_t delayNs)
{
    if (nowNs - currentDueNs > delayNs)
        return nowNs + delayNs;
    return currentDueNs + delayNs;
}
