// Where an output's frames fall on the monotonic clock, learnt from when its
// callbacks come. Both real-time outputs use it: the built-in synthesizer's
// stream, whose callback reports only its own time (the clock counts the
// frames asked for), and the JACK output, whose callback also reads the
// server's frame counter.
//
// A callback for the frames from `frame` on comes at about the time those
// frames' predecessors leave the driver: never early, but often late (the
// server wakes in its own blocks, a thread is held up). So the offset
// `now - frame / rate` has a floor, and the floor is where the frames are:
// it moves in a straight line as the sound card's clock drifts against the
// monotonic clock, and steps when the frames stall (an underrun, cycles the
// server skipped put every later frame later) or catch up.
//
// The clock takes the lowest offset of every quarter second, fits a line
// through those of the last half minute, and follows that line, moving the
// anchor at most a little per callback so that a new fit never jolts it. It
// starts anew, keeping the drift it learnt, when the frames plainly moved: a
// callback far earlier than the line, a run of callbacks all far later, one
// more than a second later (a new server counting from 0), an overrun the
// server told of, or a callback after seconds without one (the output was
// closed). The earliest callback is then the floor for a quarter second (a
// second at the very start, when a stream asks for several periods at once).
//
// Plain C++; all of it runs in the callback: no locks, no allocation. It is
// a value: an output may hand what it learnt on to the next one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The duration of `frames` frames at `rate` Hz, in nanoseconds, exact to the
// nanosecond however long the output has run.
inline int64_t FramesToNs(int64_t frames, int rate)
{
    constexpr int64_t NsPerSecond = 1'000'000'000;
    return frames / rate * NsPerSecond + frames % rate * NsPerSecond / rate;
}

// The frame nearest to `ns` nanoseconds at `rate` Hz (halves up), exact
// however long the output has run; NsToFrames(FramesToNs(f, rate), rate) is f.
inline int64_t NsToFrames(int64_t ns, int rate)
{
    constexpr int64_t NsPerSecond = 1'000'000'000;
    int64_t seconds = ns / NsPerSecond;
    int64_t rest = ns % NsPerSecond;
    if (rest < 0) {
        --seconds;
        rest += NsPerSecond;
    }
    return seconds * rate + (rest * rate + NsPerSecond / 2) / NsPerSecond;
}

// How long after its due time a message is applied by an output's callback:
// a period, for the message to reach the callback whose frames hold its due
// time; the frames a callback renders ahead in blocks of `blockFrames` (none
// for an output that writes each message on its own frame); and a margin for
// a timing thread that runs late.
int64_t CallbackLeadNs(int periodFrames, int blockFrames, int rate, int64_t marginNs);

class TCallbackClock {
public:
    static constexpr int64_t SettleNs = 1'000'000'000;
    static constexpr int64_t BucketNs = 250'000'000;
    static constexpr std::size_t WindowBuckets = 120; // 30 s
    static constexpr std::size_t SlopeBuckets = 16;   // 4 s: a slope to rely on
    // How far the anchor may move towards a new fit per callback (on top of
    // the drift it follows anyway).
    static constexpr int64_t SlewNsPerCallback = 2'000;
    // Offsets this far below the anchor, or a run this far above it, are a
    // stall or a catch-up, not noise.
    static constexpr int64_t JumpNs = 1'000'000;
    // A run this long: callbacks on a busy machine come more than JumpNs late
    // several at a time, but not sixteen in a row.
    static constexpr std::size_t RecentCallbacks = 16;
    // An offset this far above the anchor is no late callback: the frames
    // jumped (a new server counts from 0).
    static constexpr int64_t FarLateNs = 1'000'000'000;
    // After this long without a callback the line is not drawn on: a drift
    // a few parts per million off would put it out by more than the floor.
    static constexpr int64_t MaxGapNs = 10'000'000'000;
    // No sound card's clock is this far off; a fit beyond it is noise.
    static constexpr double MaxDrift = 1e-3;

    explicit TCallbackClock(int sampleRate = 48000);

    // A callback that reports no frame counter, at `nowNs`, asks for
    // `frames` frames: they follow those asked for before.
    void ObserveCallback(int64_t nowNs, int frames);
    // A callback at `nowNs` for the cycle whose first frame is `frame` on the
    // server's 32-bit counter, which wraps.
    void ObserveServerFrame(uint32_t frame, int64_t nowNs);
    // The server overran (missed cycles): its frames may have slipped, so
    // the clock starts anew at the next callback.
    void Overran() { overran_ = true; }

    bool Valid() const { return started_; }
    // Whether the clock can be drawn on at `nowNs`: a callback came, and not
    // too long ago.
    bool Current(int64_t nowNs) const { return started_ && nowNs - lastNs_ <= MaxGapNs; }

    // Frames count from 0 at the first callback and on where the server's
    // counter wraps. The last callback's first frame; the time of a frame
    // and the frame at a time, as of the last callback.
    int64_t LastFrame() const { return lastFrame_; }
    int64_t TimeOf(int64_t frame) const { return anchorNs_ + FramesToNs(frame, sampleRate_); }
    int64_t FrameAt(int64_t ns) const;
    // The monotonic time at which frame 0 would have been asked for, had
    // every callback come at its frame's time, as of the last callback.
    int64_t AnchorNs() const { return anchorNs_; }

    int SampleRate() const { return sampleRate_; }
    // The time of the last callback; the anchor moves by Slope() nanoseconds
    // for each nanosecond after it.
    int64_t LastCallbackNs() const { return lastNs_; }
    double Slope() const { return slope_; }
    // The sound card's clock against the monotonic clock, in parts per
    // million (positive: it plays more frames per second).
    double DriftPpm() const { return -slope_ * 1e6; }
    // How often the clock started anew after the first callback.
    int64_t Jumps() const { return jumps_; }

private:
    struct TPoint {
        int64_t TimeNs = 0;
        int64_t OffsetNs = 0;
    };

    void Observe(int64_t frame, int64_t nowNs);
    void CollectBucket(int64_t nowNs, int64_t offset);
    void Fit();
    int64_t ModelAt(int64_t nowNs) const;
    void JumpTo(int64_t nowNs, int64_t offset);

    int sampleRate_;
    bool started_ = false;
    bool overran_ = false;
    int64_t nextFrame_ = 0; // of a callback without a counter
    uint32_t lastRaw_ = 0;  // the server's counter at the last callback
    int64_t lastFrame_ = 0;
    // Until then the anchor is the earliest offset seen (the first second,
    // a bucket after a jump).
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

    int64_t jumps_ = 0;
};
