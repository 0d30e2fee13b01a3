#include "frame_clock.h"

#include <algorithm>
#include <cmath>

namespace {

// Sound cards' clocks and the monotonic clock differ by far less than this
// part of a frame's period.
constexpr double MaxSlopePart = 1e-3;
// An observation this much before the line, or this much after it, means
// that the frames jumped: the line starts anew.
constexpr double EarlyLimitNs = 1'000'000;
constexpr double LateLimitNs = 1'000'000'000;
// When this many newest blocks all lie this far after the line, the frames
// have slipped (the server skipped cycles): the older blocks go.
constexpr int SlipBlocks = 3;
constexpr double SlipNs = 2'000'000;
// Blocks needed before the slope is fitted rather than kept.
constexpr int FitBlocks = 4;
// The line goes through the average of this part of the blocks, the earliest.
constexpr int LowestPart = 4;
// After this long without a cycle (the output was closed), the line is not
// drawn on from its old blocks: a slope a few parts per million off would put
// it out by more than the new cycles' earliest one. It starts anew, keeping
// its slope.
constexpr int64_t MaxGapNs = 10'000'000'000;

} // namespace

TFrameClock::TFrameClock(uint32_t sampleRate)
    : sampleRate_(sampleRate > 0 ? sampleRate : 48000), nominalNs_(1e9 / sampleRate_)
{
}

double TFrameClock::KeyOf(int64_t frame, int64_t nowNs) const
{
    return static_cast<double>(nowNs - anchorNs_) - static_cast<double>(frame - anchorFrame_) * nominalNs_;
}

void TFrameClock::Restart(int64_t frame, int64_t nowNs)
{
    // The slope stays: the rate of the clocks has not changed.
    anchorFrame_ = frame;
    anchorNs_ = nowNs;
    first_ = 0;
    count_ = 0;
    blockCycles_ = 0;
    interceptNs_ = 0;
}

void TFrameClock::Observe(uint32_t frame, int64_t nowNs)
{
    if (!observed_) {
        observed_ = true;
        lastRaw_ = frame;
        lastExtended_ = 0;
        lastNs_ = nowNs;
        Restart(0, nowNs);
    }
    const int64_t extended = lastExtended_ + static_cast<int32_t>(frame - lastRaw_);
    const int64_t gapNs = nowNs - lastNs_;
    lastRaw_ = frame;
    lastExtended_ = extended;
    lastNs_ = nowNs;

    const double residual = KeyOf(extended, nowNs) - LineKey(extended);
    if (residual < -EarlyLimitNs || residual > LateLimitNs || gapNs > MaxGapNs || overran_) {
        overran_ = false;
        Restart(extended, nowNs);
        ++restarts_;
    }

    const TPoint point{extended, KeyOf(extended, nowNs)};
    if (blockCycles_ == 0 || point.Key < blockLow_.Key)
        blockLow_ = point;
    ++blockCycles_;
    // Until the first block is complete the line follows the earliest
    // observation; later it only moves when a block is complete.
    const double fromLine = point.Key - LineKey(point.Frame);
    if (count_ == 0 && (blockCycles_ == 1 || fromLine < 0))
        interceptNs_ += fromLine;
    if (blockCycles_ < BlockCycles)
        return;

    if (count_ == Blocks) {
        first_ = (first_ + 1) % Blocks;
        --count_;
    }
    lows_[static_cast<std::size_t>((first_ + count_) % Blocks)] = blockLow_;
    ++count_;
    blockCycles_ = 0;
    if (count_ > SlipBlocks) {
        bool slipped = true;
        for (int i = count_ - SlipBlocks; i < count_ && slipped; ++i) {
            const TPoint& low = lows_[static_cast<std::size_t>((first_ + i) % Blocks)];
            slipped = low.Key - LineKey(low.Frame) > SlipNs;
        }
        if (slipped) {
            first_ = (first_ + count_ - SlipBlocks) % Blocks;
            count_ = SlipBlocks;
            ++restarts_;
        }
    }
    Refit();
}

void TFrameClock::Refit()
{
    auto at = [this](int i) -> const TPoint& {
        return lows_[static_cast<std::size_t>((first_ + i) % Blocks)];
    };
    auto x = [this](const TPoint& point) { return static_cast<double>(point.Frame - anchorFrame_); };
    // The slope by least squares through the chosen blocks' earliest points.
    auto fitSlope = [&](auto chosen) {
        double meanX = 0, meanY = 0;
        int n = 0;
        for (int i = 0; i < count_; ++i)
            if (chosen(i)) {
                meanX += x(at(i));
                meanY += at(i).Key;
                ++n;
            }
        meanX /= n;
        meanY /= n;
        double sxx = 0, sxy = 0;
        for (int i = 0; i < count_; ++i)
            if (chosen(i)) {
                const double dx = x(at(i)) - meanX;
                sxx += dx * dx;
                sxy += dx * (at(i).Key - meanY);
            }
        if (sxx > 0)
            slopeNs_ = std::clamp(sxy / sxx, -MaxSlopePart * nominalNs_, MaxSlopePart * nominalNs_);
    };
    std::array<double, Blocks> distances{};
    auto measure = [&] {
        for (int i = 0; i < count_; ++i)
            distances[static_cast<std::size_t>(i)] = at(i).Key - slopeNs_ * x(at(i));
    };
    std::array<double, Blocks> sorted{};
    auto sortDistances = [&] {
        std::copy_n(distances.begin(), count_, sorted.begin());
        std::sort(sorted.begin(), sorted.begin() + count_);
    };

    if (count_ >= FitBlocks) {
        fitSlope([](int) { return true; });
        // Again through the lower half: blocks in which every callback ran
        // late would tilt the line.
        measure();
        sortDistances();
        const double median = sorted[static_cast<std::size_t>((count_ - 1) / 2)];
        fitSlope([&](int i) { return distances[static_cast<std::size_t>(i)] <= median; });
    }
    // Through the earliest quarter of them, on average: steadier than the
    // earliest alone, which jumps as blocks come and go.
    measure();
    sortDistances();
    const int lowest = std::max(1, count_ / LowestPart);
    double sum = 0;
    for (int i = 0; i < lowest; ++i)
        sum += sorted[static_cast<std::size_t>(i)];
    interceptNs_ = sum / lowest;
}

bool TFrameClock::Current(int64_t nowNs) const { return observed_ && nowNs - lastNs_ <= MaxGapNs; }

int64_t TFrameClock::FrameAt(int64_t ns) const
{
    const double frames = (static_cast<double>(ns - anchorNs_) - interceptNs_) / (nominalNs_ + slopeNs_);
    return anchorFrame_ + static_cast<int64_t>(std::llround(frames));
}

int64_t TFrameClock::TimeOf(int64_t frame) const
{
    const auto x = static_cast<double>(frame - anchorFrame_);
    return anchorNs_ + static_cast<int64_t>(std::llround(x * nominalNs_ + interceptNs_ + slopeNs_ * x));
}
