#include "callback_clock.h"

#include <algorithm>
#include <cmath>

int64_t CallbackLeadNs(int periodFrames, int blockFrames, int rate, int64_t marginNs)
{
    const int block = std::max(blockFrames, 0);
    return FramesToNs(std::max(periodFrames, block) + block, rate > 0 ? rate : 48000) + marginNs;
}

TCallbackClock::TCallbackClock(int sampleRate) : sampleRate_(sampleRate > 0 ? sampleRate : 48000) {}

void TCallbackClock::ObserveCallback(int64_t nowNs, int frames)
{
    Observe(nextFrame_, nowNs);
    nextFrame_ += std::max(frames, 0);
}

void TCallbackClock::ObserveServerFrame(uint32_t frame, int64_t nowNs)
{
    // The counter's step since the last callback, signed: it wraps.
    const int64_t extended = started_ ? lastFrame_ + static_cast<int32_t>(frame - lastRaw_) : 0;
    lastRaw_ = frame;
    Observe(extended, nowNs);
}

int64_t TCallbackClock::FrameAt(int64_t ns) const
{
    constexpr long double NsPerSecond = 1e9L;
    return static_cast<int64_t>(
        std::llround(static_cast<long double>(ns - anchorNs_) * sampleRate_ / NsPerSecond));
}

void TCallbackClock::Observe(int64_t frame, int64_t nowNs)
{
    const int64_t offset = nowNs - FramesToNs(frame, sampleRate_);
    lastFrame_ = frame;
    if (!started_) {
        started_ = true;
        overran_ = false; // nothing learnt yet that it could spoil
        lastNs_ = nowNs;
        settleUntilNs_ = nowNs + SettleNs;
        anchorNs_ = offset;
        modelTimeNs_ = nowNs;
        modelNs_ = offset;
        current_ = {nowNs, offset};
        currentStartNs_ = nowNs;
    }
    const int64_t gapNs = nowNs - lastNs_;
    anchorNs_ += std::llround(slope_ * static_cast<double>(gapNs));
    lastNs_ = nowNs;
    if (overran_ || gapNs > MaxGapNs || offset > anchorNs_ + FarLateNs) {
        overran_ = false;
        JumpTo(nowNs, offset);
        return;
    }
    recent_[recentCount_++ % RecentCallbacks] = offset;

    if (nowNs < settleUntilNs_) {
        // Settling: the earliest callback yet is the floor.
        anchorNs_ = std::min(anchorNs_, offset);
        modelTimeNs_ = nowNs;
        modelNs_ = anchorNs_;
        CollectBucket(nowNs, offset);
        return;
    }
    if (offset < anchorNs_ - JumpNs) {
        JumpTo(nowNs, offset); // asked for sooner than ever: the frames caught up
        return;
    }
    if (recentCount_ >= RecentCallbacks &&
        *std::min_element(recent_.begin(), recent_.end()) > anchorNs_ + JumpNs) {
        // Every recent callback late: the frames stalled. The newest half
        // show where they go on (the older ones may still be catching up).
        int64_t floor = offset;
        for (std::size_t i = 1; i <= RecentCallbacks / 2; ++i)
            floor = std::min(floor, recent_[(recentCount_ - i) % RecentCallbacks]);
        JumpTo(nowNs, floor);
        return;
    }
    CollectBucket(nowNs, offset);
    anchorNs_ += std::clamp(ModelAt(nowNs) - anchorNs_, -SlewNsPerCallback, SlewNsPerCallback);
}

void TCallbackClock::CollectBucket(int64_t nowNs, int64_t offset)
{
    if (nowNs - currentStartNs_ < BucketNs) {
        if (offset < current_.OffsetNs)
            current_ = {nowNs, offset};
        return;
    }
    buckets_[(bucketHead_ + bucketCount_) % WindowBuckets] = current_;
    if (bucketCount_ < WindowBuckets)
        ++bucketCount_;
    else
        bucketHead_ = (bucketHead_ + 1) % WindowBuckets;
    current_ = {nowNs, offset};
    currentStartNs_ = nowNs;
    if (nowNs >= settleUntilNs_)
        Fit();
}

// The line under the window's floors. A floor is the earliest of a quarter
// second's callbacks, and so itself late by a little at random, by much when
// every callback of that quarter second was held up: the slope is fitted by
// least squares through all floors, then again through the lower half of
// them, and the line goes through the mean of the lowest quarter. A slope
// from a few seconds is rough: once one from four seconds is known, a window
// shorter than that (after a jump) keeps it and only sets the height.
void TCallbackClock::Fit()
{
    const TPoint& newest = buckets_[(bucketHead_ + bucketCount_ - 1) % WindowBuckets];
    const std::size_t n = bucketCount_;
    std::array<double, WindowBuckets> times{}, offsets{}, above{}, sorted{};
    for (std::size_t i = 0; i < n; ++i) {
        const TPoint& p = buckets_[(bucketHead_ + i) % WindowBuckets];
        times[i] = static_cast<double>(p.TimeNs - newest.TimeNs);
        offsets[i] = static_cast<double>(p.OffsetNs - newest.OffsetNs);
    }
    // The floors' distances above a line through the newest one.
    auto measure = [&] {
        for (std::size_t i = 0; i < n; ++i)
            above[i] = offsets[i] - slope_ * times[i];
        std::copy_n(above.begin(), n, sorted.begin());
        std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n));
    };
    auto fitSlope = [&](double limit) {
        double sumT = 0, sumO = 0, count = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (above[i] <= limit) {
                sumT += times[i];
                sumO += offsets[i];
                ++count;
            }
        const double meanT = sumT / count, meanO = sumO / count;
        double stt = 0, sto = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (above[i] <= limit) {
                stt += (times[i] - meanT) * (times[i] - meanT);
                sto += (times[i] - meanT) * (offsets[i] - meanO);
            }
        if (stt > 0)
            slope_ = std::clamp(sto / stt, -MaxDrift, MaxDrift);
    };
    if (n >= SlopeBuckets || (!slopeKnown_ && n >= 3)) {
        measure();
        fitSlope(sorted[n - 1]);
        measure();
        fitSlope(sorted[(n - 1) / 2]);
        slopeKnown_ = slopeKnown_ || n >= SlopeBuckets;
    }
    measure();
    const std::size_t lowest = std::max<std::size_t>(1, n / 4);
    double sum = 0;
    for (std::size_t i = 0; i < lowest; ++i)
        sum += sorted[i];
    modelTimeNs_ = newest.TimeNs;
    modelNs_ = newest.OffsetNs + std::llround(sum / static_cast<double>(lowest));
}

int64_t TCallbackClock::ModelAt(int64_t nowNs) const
{
    return modelNs_ + std::llround(slope_ * static_cast<double>(nowNs - modelTimeNs_));
}

// The frames moved: start the window afresh from here and settle for a
// bucket's time; the drift stays.
void TCallbackClock::JumpTo(int64_t nowNs, int64_t offset)
{
    anchorNs_ = offset;
    settleUntilNs_ = nowNs + BucketNs;
    modelTimeNs_ = nowNs;
    modelNs_ = offset;
    bucketCount_ = 0;
    bucketHead_ = 0;
    current_ = {nowNs, offset};
    currentStartNs_ = nowNs;
    recentCount_ = 0;
    ++jumps_;
}
