/*
 * Translates between the timeline, the callback clock's frame count and the monotonic clock. The
 * callback calls Observe or Publish, which keep shift_ and store a TLook snapshot. The timing
 * thread's queries read that snapshot, project frames through the anchor's drift, and return their
 * input unchanged until something is published.
 */
#include "frame_timeline.h"

#include <cmath>

void TFrameTimeline::Publish(const TCallbackClock& clock, int64_t leadNs)
{
    if (!clock.Valid())
        return;
    // The timeline starts out on the monotonic clock's times (what it
    // answers before this), so that nothing sent before stands far off.
    if (!published_) {
        published_ = true;
        // FrameOf(t) is then (t - anchor) x rate, so timeline time t names the frame that plays at
        // monotonic time t.
        shift_ = -NsToFrames(clock.AnchorNs(), clock.SampleRate());
    }
    look_.Store(
        {clock.AnchorNs(), clock.LastCallbackNs(), clock.Slope(), leadNs, clock.SampleRate(), shift_});
}

void TFrameTimeline::Observe(TCallbackClock& clock, uint32_t serverFrame, int64_t nowNs, int64_t leadNs)
{
    const bool known = clock.Valid();
    const int64_t anchorBefore =
        clock.AnchorNs() + std::llround(clock.Slope() * static_cast<double>(nowNs - clock.LastCallbackNs()));
    const int64_t jumpsBefore = clock.Jumps();
    clock.ObserveServerFrame(serverFrame, nowNs);
    // A stall or catch-up keeps the shift, and the timeline stays on the frames. A counter
    // restarting at 0 moves the anchor much later; movedNs goes negative, and the shift drops by
    // as many frames, so each timeline time keeps its monotonic time.
    if (known && clock.Jumps() != jumpsBefore) {
        const int64_t movedNs = anchorBefore - clock.AnchorNs();
        if (movedNs > TCallbackClock::FarLateNs || movedNs < -TCallbackClock::FarLateNs)
            shift_ += NsToFrames(movedNs, clock.SampleRate());
    }
    Publish(clock, leadNs);
}

int64_t TFrameTimeline::AnchorAt(const TLook& look, int64_t ns)
{
    return look.AnchorNs + std::llround(look.Slope * static_cast<double>(ns - look.AtNs));
}

int64_t TFrameTimeline::EarliestAt(int64_t serviceNs) const
{
    TLook look;
    if (!look_.Load(look))
        return serviceNs;
    const int rate = static_cast<int>(look.Rate);
    // The frame that plays one lead after serviceNs, turned back into timeline time by removing
    // the shift.
    const int64_t frame = NsToFrames(serviceNs + look.LeadNs - AnchorAt(look, serviceNs), rate);
    return FramesToNs(frame - look.Shift, rate);
}

int64_t TFrameTimeline::ProjectedNs(const TLook& look, int64_t lineNs)
{
    const int rate = static_cast<int>(look.Rate);
    // The nanoseconds from frame 0 to the frame of lineNs.
    const int64_t sinceFrameZero = FramesToNs(NsToFrames(lineNs, rate) + look.Shift, rate);
    // The anchor drifts on until that frame's cycle comes.
    return AnchorAt(look, look.AnchorNs + sinceFrameZero) + sinceFrameZero;
}

int64_t TFrameTimeline::WakeAt(int64_t lineNs) const
{
    TLook look;
    if (!look_.Load(look))
        return lineNs;
    return ProjectedNs(look, lineNs) - look.LeadNs;
}

int64_t TFrameTimeline::ServiceNsAt(int64_t lineNs) const
{
    TLook look;
    if (!look_.Load(look))
        return lineNs;
    return ProjectedNs(look, lineNs);
}
