// The play's timeline on an output's frames (a JACK server's): a message due
// at time t of the timeline lands on frame t x rate / 10^9 of the output's
// frame count (NsToFrames, exact in integers), so the tempo held in frames is
// the tempo set, whatever the sound card's clock does against the monotonic
// clock. The timing thread wakes on the monotonic clock: at the time the
// callback clock (callback_clock.h) gives for a message's frame, less the
// lead that lets it reach that frame's cycle. So the drift moves the wakes,
// never the frames.
//
// The callback learns the clock and publishes what the timing thread needs
// (anchor, slope, lead) through a sequence lock (seq_snapshot.h): neither side
// locks or allocates. Times on the timeline are nanoseconds on the frames
// (FramesToNs of the clock's count, less a fixed shift): before anything is
// published they are the monotonic clock's, and from then on they count the
// frames from where the monotonic clock stood, so they stay near it (drifting
// from it as the frames do).
//
// Where the server's frames stall or catch up (an overrun, cycles it
// skipped) the timeline stays on them: the music goes on from the frame it
// had reached. Where its counter jumps by more than a second against the
// time (a server that counts anew), the frames no longer say when: the
// timeline is moved by the jump, so that every message keeps its time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "callback_clock.h"
#include "engine/midi_output.h"
#include "seq_snapshot.h"
#include "timed_queue.h"

class TFrameTimeline final : public TOutputClock {
public:
    // The callback (or the thread opening the output, before the callback
    // is attached): where the clock puts the frames now, and how long before
    // its frame's time a message must be sent to make its cycle.
    void Publish(const TCallbackClock& clock, int64_t leadNs);
    // The callback: the clock observes the cycle whose first frame is
    // `serverFrame` on the server's counter, at `nowNs`; then Publish.
    void Observe(TCallbackClock& clock, uint32_t serverFrame, int64_t nowNs, int64_t leadNs);

    // The callback: the frame, on the clock's count, of time `lineNs` of
    // the timeline.
    int64_t FrameOf(int64_t lineNs, int rate) const { return NsToFrames(lineNs, rate) + shift_; }

    // The timeline's time of the first frame that a message sent at
    // `serviceNs` on the monotonic clock still makes.
    int64_t EarliestAt(int64_t serviceNs) const override;
    // The monotonic time at which a message due at `lineNs` is sent: its
    // frame's time as the clock projects it, less the lead.
    int64_t WakeAt(int64_t lineNs) const override;
    // The monotonic time of that frame, as the clock projects it.
    int64_t ServiceNsAt(int64_t lineNs) const override;

private:
    struct TLook {
        int64_t AnchorNs = 0; // the monotonic time of frame 0, as of AtNs
        int64_t AtNs = 0;
        double Slope = 0; // how the anchor moves after AtNs, per nanosecond
        int64_t LeadNs = 0;
        int64_t Rate = 0;
        int64_t Shift = 0;
    };
    // The anchor as the clock would have it at `ns`.
    static int64_t AnchorAt(const TLook& look, int64_t ns);
    // The monotonic time of the frame of `lineNs`, as the clock projects it.
    static int64_t ProjectedNs(const TLook& look, int64_t lineNs);

    TSeqSnapshot<TLook> look_;
    // The callback's own (and the opening thread's before it): frames the
    // timeline lies off the clock's count, set at the first Publish so that
    // its times go on from the monotonic clock's, and moved where the
    // server's counter jumped.
    int64_t shift_ = 0;
    bool published_ = false;
};

// What one cycle did (RunFrameCycle).
struct TFrameCycle {
    std::size_t Written = 0;
    std::size_t Late = 0; // written at the cycle's start: their frame had passed
    std::size_t Lost = 0; // the queue stayed full: dropped from the ring
};

// One process cycle of an output that writes each message on its own frame
// (a JACK MIDI port): the clock learns from the cycle (its first frame on the
// server's 32-bit counter, the monotonic time it came), the timeline is
// published, the messages the ring brought join the queue, and those whose
// frame lies in the cycle's `frames` frames are handed to write(frame within
// the cycle, message), which is false when the buffer is full. A message
// whose frame has passed goes at the cycle's start. Plain C++, no lock, no
// allocation: the JACK output's callback runs it, and tests run it on
// made-up cycles.
template <class Ring, class Write>
TFrameCycle RunFrameCycle(TCallbackClock& clock, TFrameTimeline& timeline, TTimedQueue& queue, Ring& ring,
                          uint32_t serverFrame, int64_t nowNs, uint32_t frames, int64_t leadNs, Write&& write)
{
    timeline.Observe(clock, serverFrame, nowNs, leadNs);
    TFrameCycle cycle;
    TTimedMessage message;
    while (queue.Count() < queue.Capacity() && ring.Pop(message))
        queue.Add(message);
    const int64_t first = clock.LastFrame();
    const int rate = clock.SampleRate();
    cycle.Written = queue.FlushCycle(
        frames, [&](int64_t lineNs) { return timeline.FrameOf(lineNs, rate) - first; }, write, cycle.Late);
    // A queue that stays full after the flush loses what the ring holds:
    // nothing else can make room.
    if (queue.Count() == queue.Capacity())
        while (ring.Pop(message))
            ++cycle.Lost;
    return cycle;
}
