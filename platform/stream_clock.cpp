#include "stream_clock.h"

#include <algorithm>
#include <cmath>

TStreamClock::TStreamClock(int sampleRate) : sampleRate_(sampleRate > 0 ? sampleRate : 48000) {}

int64_t TStreamClock::OffsetOf(int64_t nowNs, int64_t frame) const
{
    return nowNs - FramesToNs(frame, sampleRate_);
}

void TStreamClock::Update(int64_t nowNs, int64_t frame)
{
    const int64_t offset = OffsetOf(nowNs, frame);
    if (!started_) {
        started_ = true;
        lastNs_ = nowNs;
        settleUntilNs_ = nowNs + SettleNs;
        anchorNs_ = offset;
        current_ = {nowNs, offset};
        currentStartNs_ = nowNs;
    }
    recent_[recentCount_++ % RecentCallbacks] = offset;
    anchorNs_ += std::llround(slope_ * static_cast<double>(nowNs - lastNs_));
    lastNs_ = nowNs;

    if (nowNs < settleUntilNs_) {
        // Settling: the earliest callback yet is the floor.
        anchorNs_ = std::min(anchorNs_, offset);
        modelTimeNs_ = nowNs;
        modelNs_ = anchorNs_;
        CollectBucket(nowNs, offset);
        return;
    }
    if (offset < anchorNs_ - JumpNs) {
        JumpTo(nowNs, offset); // asked for sooner than ever: the stream caught up
        return;
    }
    if (recentCount_ >= RecentCallbacks &&
        *std::min_element(recent_.begin(), recent_.end()) > anchorNs_ + JumpNs) {
        // Every recent callback late: the stream stalled. The newest half
        // show where it goes on (the older ones may still be catching up).
        int64_t floor = offset;
        for (std::size_t i = 1; i <= RecentCallbacks / 2; ++i)
            floor = std::min(floor, recent_[(recentCount_ - i) % RecentCallbacks]);
        JumpTo(nowNs, floor);
        return;
    }
    CollectBucket(nowNs, offset);
    anchorNs_ += std::clamp(ModelAt(nowNs) - anchorNs_, -SlewNsPerCallback, SlewNsPerCallback);
}

void TStreamClock::CollectBucket(int64_t nowNs, int64_t offset)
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

// Least squares through the window's floors. A slope from a few seconds is
// rough: once one from four seconds is known, a window shorter than that
// (after a jump) keeps it, and the line only goes through the floors' mean.
void TStreamClock::Fit()
{
    const TPoint& newest = buckets_[(bucketHead_ + bucketCount_ - 1) % WindowBuckets];
    double sumT = 0, sumO = 0;
    for (std::size_t i = 0; i < bucketCount_; ++i) {
        const TPoint& p = buckets_[(bucketHead_ + i) % WindowBuckets];
        sumT += static_cast<double>(p.TimeNs - newest.TimeNs);
        sumO += static_cast<double>(p.OffsetNs - newest.OffsetNs);
    }
    const double n = static_cast<double>(bucketCount_);
    const double meanT = sumT / n, meanO = sumO / n;
    if (bucketCount_ >= SlopeBuckets || (!slopeKnown_ && bucketCount_ >= 3)) {
        double stt = 0, sto = 0;
        for (std::size_t i = 0; i < bucketCount_; ++i) {
            const TPoint& p = buckets_[(bucketHead_ + i) % WindowBuckets];
            const double t = static_cast<double>(p.TimeNs - newest.TimeNs) - meanT;
            stt += t * t;
            sto += t * (static_cast<double>(p.OffsetNs - newest.OffsetNs) - meanO);
        }
        if (stt > 0)
            slope_ = std::clamp(sto / stt, -MaxDrift, MaxDrift);
        slopeKnown_ = slopeKnown_ || bucketCount_ >= SlopeBuckets;
        driftPpm_.store(-slope_ * 1e6, std::memory_order_relaxed);
    }
    modelTimeNs_ = newest.TimeNs + std::llround(meanT);
    modelNs_ = newest.OffsetNs + std::llround(meanO);
}

int64_t TStreamClock::ModelAt(int64_t nowNs) const
{
    return modelNs_ + std::llround(slope_ * static_cast<double>(nowNs - modelTimeNs_));
}

// The stream moved: start the window afresh from here and settle for a
// bucket's time; the drift stays.
void TStreamClock::JumpTo(int64_t nowNs, int64_t offset)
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
    jumps_.fetch_add(1, std::memory_order_relaxed);
}
