/*
 * Keeps at most five taps of a run and turns their mean gap into beats per minute.
 */
#include "tap_tempo.h"

#include <algorithm>
#include <cmath>

int32_t TTapTempo::Tap(int64_t nowMs)
{
    if (!taps_.empty() && (nowMs - taps_.back() > ResetAfterMs || nowMs <= taps_.back()))
        taps_.clear();
    taps_.push_back(nowMs);
    while (static_cast<int>(taps_.size()) > MaxGaps + 1)
        taps_.pop_front();
    if (taps_.size() < 2)
        return 0;
    // For taps at 0, 500 and 1000 ms, the mean gap is 500, so the tempo is 60000 / 500 = 120.
    const double gapMs =
        static_cast<double>(taps_.back() - taps_.front()) / static_cast<double>(taps_.size() - 1);
    const auto tempo = static_cast<int32_t>(std::lround(60000.0 / gapMs));
    return std::clamp(tempo, MinTempo, MaxTempo);
}
