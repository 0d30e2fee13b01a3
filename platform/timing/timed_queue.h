// The one queue of timed messages that a callback holds between taking them
// in (from a TSpscRing, lock_free_ring.h) and sending them on, in the order
// of their due times. The JACK output writes from it into each cycle's
// buffer (FlushCycle), the built-in synthesizer applies from it before each
// 64-frame block (FlushBlock). Plain C++ without JACK or FluidSynth, so that
// it can be tested on made-up cycles and blocks.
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

// What a flush does with one message.
enum class TFlushVerdict {
    kApply, // sent: it leaves the queue
    kKeep,  // not yet: it stays, in its place
    kStop,  // not yet, and nothing after it either: the flush ends here
};

class TTimedQueue {
public:
    // Room for `capacity` messages, allocated here once; Add and the
    // flushes allocate and lock nothing, so an audio or process callback
    // may call them.
    explicit TTimedQueue(std::size_t capacity);

    // Puts the message after every message due at the same time or earlier.
    // False, and nothing kept, when the queue is full.
    bool Add(const TTimedMessage& message);

    // Visits the messages in order, asking verdict(message) about each
    // (the caller sends it before answering kApply); the applied ones leave,
    // the kept and the unvisited ones stay in their order. Returns how many
    // were applied.
    template <class Verdict>
    std::size_t Flush(Verdict&& verdict);

    // Writes the messages that fall into a cycle of `frames` frames, in
    // order. frameOf(dueNs) gives a message's frame counted from the cycle's
    // first frame; a message whose frame lies before the cycle (it came too
    // late) is written at frame 0, and frames never go backwards within the
    // cycle. write(frame, message) returns false when the cycle's buffer is
    // full; that message and the ones after it wait for the next cycle.
    // Returns how many were written; `late` counts those that came too late.
    template <class FrameOf, class Write>
    std::size_t FlushCycle(uint32_t frames, FrameOf&& frameOf, Write&& write, std::size_t& late);

    // Applies, in order, the messages to start before the block of
    // `blockFrames` frames from `blockStart` ends: startOf(message) gives
    // the frame a message starts at, at most `maxEarly` frames before the
    // frame of its due time (which never goes backwards in due order).
    // Later ones stay, also between applied ones. `late` counts those whose
    // start lies before the block.
    template <class StartOf, class Apply>
    std::size_t FlushBlock(int64_t blockStart, int64_t blockFrames, int64_t maxEarly, StartOf&& startOf,
                           Apply&& apply, int64_t& late);

    std::size_t Count() const { return count_; }
    std::size_t Capacity() const { return slots_.size(); }
    void Clear() { first_ = count_ = 0; }

private:
    TTimedMessage& At(std::size_t i) { return slots_[(first_ + i) % slots_.size()]; }

    std::vector<TTimedMessage> slots_; // a ring: count_ messages from first_ on
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

template <class Verdict>
std::size_t TTimedQueue::Flush(Verdict&& verdict)
{
    std::size_t applied = 0;
    std::size_t kept = 0;
    std::size_t visited = 0;
    for (; visited < count_; ++visited) {
        const TTimedMessage message = At(visited);
        const TFlushVerdict said = verdict(message);
        if (said == TFlushVerdict::kStop)
            break;
        if (said == TFlushVerdict::kKeep)
            At(kept++) = message; // compacted in place: kept <= visited
        else
            ++applied;
    }
    const std::size_t rest = count_ - visited;
    if (kept == 0) {
        // Only a prefix left: the ring's start moves past it.
        first_ = (first_ + visited) % slots_.size();
    } else {
        for (std::size_t i = 0; i < rest; ++i)
            At(kept + i) = At(visited + i);
    }
    count_ = kept + rest;
    return applied;
}

template <class FrameOf, class Write>
std::size_t TTimedQueue::FlushCycle(uint32_t frames, FrameOf&& frameOf, Write&& write, std::size_t& late)
{
    int64_t lastFrame = 0;
    return Flush([&](const TTimedMessage& next) {
        int64_t frame = frameOf(next.DueNs);
        if (frame >= static_cast<int64_t>(frames))
            return TFlushVerdict::kStop; // due in a later cycle, and so is everything after it
        const bool tooLate = frame < 0;
        if (frame < lastFrame)
            frame = lastFrame;
        if (!write(static_cast<uint32_t>(frame), next.Message))
            return TFlushVerdict::kStop;
        if (tooLate)
            ++late;
        lastFrame = frame;
        return TFlushVerdict::kApply;
    });
}

template <class StartOf, class Apply>
std::size_t TTimedQueue::FlushBlock(int64_t blockStart, int64_t blockFrames, int64_t maxEarly,
                                    StartOf&& startOf, Apply&& apply, int64_t& late)
{
    const int64_t blockEnd = blockStart + blockFrames;
    return Flush([&](const TTimedMessage& next) {
        const int64_t start = startOf(next);
        // Every later message's frame is at least this one's, so none of
        // them starts in this block either.
        if (start >= blockEnd + maxEarly)
            return TFlushVerdict::kStop;
        if (start >= blockEnd)
            return TFlushVerdict::kKeep;
        if (start < blockStart)
            ++late;
        apply(next);
        return TFlushVerdict::kApply;
    });
}
