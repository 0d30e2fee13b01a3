// How timed messages go into one cycle's buffer at their frames: the
// callback's queue of the messages taken in (from a TSpscRing,
// lock_free_ring.h) but not written yet, in the order of their due times.
// Plain C++ without JACK, so that it can be tested on made-up cycles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A short message and the time it is due, in nanoseconds on the monotonic
// clock.
struct TTimedMessage {
    int64_t DueNs = 0;
    uint32_t Message = 0;
};

// Whether a due time given to an output is not one of the timing thread's:
// 0, or further than a second from `nowNs` (a virtual clock's). Such a
// message is due now.
inline bool FarFromNow(int64_t dueNs, int64_t nowNs)
{
    constexpr int64_t FarNs = 1'000'000'000;
    return dueNs == 0 || dueNs < nowNs - FarNs || dueNs > nowNs + FarNs;
}

class TCycleQueue {
public:
    // Room for `capacity` messages, allocated here once; Add and Flush
    // allocate nothing, so the process callback may call them.
    explicit TCycleQueue(std::size_t capacity);

    // Puts the message after every message due at the same time or earlier.
    // False, and nothing kept, when the queue is full.
    bool Add(const TTimedMessage& message);

    // Writes the messages that fall into a cycle of `frames` frames, in
    // order. frameOf(dueNs) gives a message's frame counted from the cycle's
    // first frame; a message whose frame lies before the cycle (it came too
    // late) is written at frame 0, and frames never go backwards within the
    // cycle. write(frame, message) returns false when the cycle's buffer is
    // full; that message and the ones after it wait for the next cycle.
    // Returns how many were written; `late` counts those that came too late.
    template <class FrameOf, class Write>
    std::size_t Flush(uint32_t frames, FrameOf&& frameOf, Write&& write, std::size_t& late);

    std::size_t Count() const { return count_; }
    std::size_t Capacity() const { return slots_.size(); }
    void Clear() { first_ = count_ = 0; }

private:
    TTimedMessage& At(std::size_t i) { return slots_[(first_ + i) % slots_.size()]; }

    std::vector<TTimedMessage> slots_; // a ring: count_ messages from first_ on
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

template <class FrameOf, class Write>
std::size_t TCycleQueue::Flush(uint32_t frames, FrameOf&& frameOf, Write&& write, std::size_t& late)
{
    std::size_t written = 0;
    int64_t lastFrame = 0;
    while (count_ > 0) {
        const TTimedMessage& next = At(0);
        int64_t frame = frameOf(next.DueNs);
        if (frame >= static_cast<int64_t>(frames))
            break; // due in a later cycle, and so is everything after it
        const bool tooLate = frame < 0;
        if (frame < lastFrame)
            frame = lastFrame;
        if (!write(static_cast<uint32_t>(frame), next.Message))
            break;
        if (tooLate)
            ++late;
        lastFrame = frame;
        first_ = (first_ + 1) % slots_.size();
        --count_;
        ++written;
    }
    return written;
}
