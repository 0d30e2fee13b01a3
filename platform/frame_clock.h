// Where a JACK server's frames lie on the monotonic clock: the line
// time = a + frame * (period of a frame), learnt from the cycles a process
// callback sees.
//
// Each callback runs some time after its cycle began: a little when the
// machine is idle, a millisecond or more when it is busy, never early. So the
// line is fitted to the lower edge of the observations: the earliest callback
// of each block of cycles, over the last 20 seconds or so; its slope through
// the earlier half of those, its height through the earliest quarter. Unlike JACK's own
// estimate of the cycle times, which follows every late wake-up and takes
// seconds to settle again, this line stays put when callbacks run late; it
// follows a sound card whose clock runs a little fast or slow, and starts
// anew (keeping its slope) when the server's frames jump (an overrun, a
// restarted server) or after seconds without a cycle.
//
// Plain C++ without JACK; all of it runs in the process callback and
// allocates nothing.
#pragma once

#include <array>
#include <cstdint>

class TFrameClock {
public:
    // Cycles per block, and the blocks the line is fitted to: 128 blocks of
    // 32 cycles are 22 s at a period of 256 frames at 48 kHz.
    static constexpr int BlockCycles = 32;
    static constexpr int Blocks = 128;

    explicit TFrameClock(uint32_t sampleRate = 48000);

    // The cycle whose first frame is `frame` (the server's 32-bit counter) has
    // its callback running at `nowNs`.
    void Observe(uint32_t frame, int64_t nowNs);
    // The server overran (missed cycles): its frames may have slipped against
    // the clock, so the line starts anew at the next cycle, keeping its slope.
    void Overran() { overran_ = true; }
    bool Valid() const { return observed_; }
    // Whether the line can be drawn on at `nowNs` as it is: a cycle has been
    // observed, and not too long ago.
    bool Current(int64_t nowNs) const;

    // Frames as 64-bit numbers that keep counting where the server's counter
    // wraps: the last observed cycle's first frame, and the frame at which
    // time `ns` falls. Valid once a cycle has been observed.
    int64_t LastFrame() const { return lastExtended_; }
    int64_t FrameAt(int64_t ns) const;
    // The time of a frame, the inverse of FrameAt.
    int64_t TimeOf(int64_t frame) const;

    uint32_t SampleRate() const { return sampleRate_; }
    // The period of a frame that the line has now, in nanoseconds.
    double FramePeriodNs() const { return nominalNs_ + slopeNs_; }
    // How often the line started anew after the first cycle: frames that
    // jumped or slipped, pauses, a new server.
    int64_t Restarts() const { return restarts_; }

private:
    struct TPoint {
        int64_t Frame = 0; // extended
        double Key = 0;    // the time less the nominal line's, ns
    };

    void Restart(int64_t frame, int64_t nowNs);
    double KeyOf(int64_t frame, int64_t nowNs) const;
    double LineKey(int64_t frame) const
    {
        return interceptNs_ + slopeNs_ * static_cast<double>(frame - anchorFrame_);
    }
    void Refit();

    uint32_t sampleRate_;
    double nominalNs_;
    bool observed_ = false;
    uint32_t lastRaw_ = 0;
    int64_t lastExtended_ = 0;
    int64_t lastNs_ = 0;
    // The nominal line goes through (anchorFrame_, anchorNs_); keys are
    // distances from it.
    int64_t anchorFrame_ = 0;
    int64_t anchorNs_ = 0;
    // The earliest point of the block being gathered.
    TPoint blockLow_;
    int blockCycles_ = 0;
    // The earliest points of the last blocks, a ring of `count_` from `first_`.
    std::array<TPoint, Blocks> lows_{};
    int first_ = 0;
    int count_ = 0;
    // The line: key = intercept + slope * (frame - anchor frame).
    double interceptNs_ = 0;
    double slopeNs_ = 0;
    int64_t restarts_ = 0;
    bool overran_ = false;
};
