// Where an audio stream's frames fall on the monotonic clock, learnt from
// when its callbacks come.
//
// A callback that asks for the frames from `frame` on comes at about the
// time those frames' predecessors leave the driver: never early, but often
// late (the server wakes in its own blocks, a thread is held up). So the
// offset `now - frame / rate` has a floor, and the floor is where the
// stream's frames are: it moves in a straight line as the sound card's clock
// drifts against the monotonic clock, and steps when the stream stalls (an
// underrun puts every later frame later) or catches up.
//
// The clock takes the lowest offset of every quarter second, fits a line
// through those of the last half minute, and follows that line, moving the
// anchor at most a little per callback so that a new fit never jolts it. A
// callback that comes far earlier than the line, or a run of callbacks that
// all come far later, moves the anchor at once; the floor is then sought
// afresh.
//
// Audio thread only, except the statistics (any thread). No locks, no
// allocation.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// The duration of `frames` frames at `rate` Hz, in nanoseconds, exact to the
// nanosecond however long the stream has run.
inline int64_t FramesToNs(int64_t frames, int rate)
{
    constexpr int64_t NsPerSecond = 1'000'000'000;
    return frames / rate * NsPerSecond + frames % rate * NsPerSecond / rate;
}

class TStreamClock {
public:
    // The first second of a stream sets the anchor to the lowest offset
    // seen, and so does the quarter second after a jump.
    static constexpr int64_t SettleNs = 1'000'000'000;
    static constexpr int64_t BucketNs = 250'000'000;
    static constexpr std::size_t WindowBuckets = 120; // 30 s
    static constexpr std::size_t SlopeBuckets = 16;   // 4 s: a slope to rely on
    // How far the anchor may move towards a new fit per callback (on top of
    // the drift it follows anyway).
    static constexpr int64_t SlewNsPerCallback = 2'000;
    // Offsets this far from the anchor are a stall or a catch-up, not noise.
    static constexpr int64_t JumpNs = 1'000'000;
    static constexpr std::size_t RecentCallbacks = 8;
    // No sound card's clock is this far off; a fit beyond it is noise.
    static constexpr double MaxDrift = 1e-3;

    explicit TStreamClock(int sampleRate);

    // A callback at `nowNs` asks for the frames from `frame` on.
    void Update(int64_t nowNs, int64_t frame);

    // The monotonic time at which frame 0 would have been asked for, had
    // every callback come at its frame's time, as of the last callback.
    int64_t AnchorNs() const { return anchorNs_; }

    // Any thread: the sound card's clock against the monotonic clock, in
    // parts per million (positive: it plays more frames per second), and
    // how often the anchor moved at once.
    double DriftPpm() const { return driftPpm_.load(std::memory_order_relaxed); }
    int64_t Jumps() const { return jumps_.load(std::memory_order_relaxed); }

private:
    struct TPoint {
        int64_t TimeNs = 0;
        int64_t OffsetNs = 0;
    };

    int64_t OffsetOf(int64_t nowNs, int64_t frame) const;
    void CollectBucket(int64_t nowNs, int64_t offset);
    void Fit();
    int64_t ModelAt(int64_t nowNs) const;
    void JumpTo(int64_t nowNs, int64_t offset);

    int sampleRate_;
    bool started_ = false;
    // Until then the anchor is the earliest offset seen (a stream's first
    // second, a bucket after a jump).
    int64_t settleUntilNs_ = 0;
    int64_t lastNs_ = 0;
    int64_t anchorNs_ = 0;
    // Parts of a nanosecond the anchor moves per nanosecond (the drift,
    // negative when the card is fast: its frames are asked for sooner).
    double slope_ = 0;
    bool slopeKnown_ = false; // fitted over SlopeBuckets or more

    // The line followed: offset `modelNs_` at `modelTimeNs_`, rising by slope_.
    int64_t modelTimeNs_ = 0;
    int64_t modelNs_ = 0;

    // The floor of each quarter second of the window, oldest first.
    std::array<TPoint, WindowBuckets> buckets_{};
    std::size_t bucketCount_ = 0;
    std::size_t bucketHead_ = 0;
    TPoint current_{};
    int64_t currentStartNs_ = 0;

    std::array<int64_t, RecentCallbacks> recent_{};
    std::size_t recentCount_ = 0;

    std::atomic<double> driftPpm_{0};
    std::atomic<int64_t> jumps_{0};
};
