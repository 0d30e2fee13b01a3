// Tap tempo: the tempo of a run of taps, from the average of the gaps
// between the last few. A pause of two seconds starts a new run.
//
// Plain C++: no Qt.
#pragma once

#include <cstdint>
#include <deque>

class TTapTempo {
public:
    static constexpr int64_t ResetAfterMs = 2000;
    static constexpr int MaxGaps = 4;
    static constexpr int32_t MinTempo = 20;
    static constexpr int32_t MaxTempo = 240;

    // A tap at `nowMs` (any steady clock). Returns the tempo in beats per
    // minute, clamped to 20 ... 240, or 0 while the run has only one tap.
    int32_t Tap(int64_t nowMs);

private:
    std::deque<int64_t> taps_;
};
