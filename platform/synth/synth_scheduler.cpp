#include "synth_scheduler.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "block_placement.h"
#include "fluid_common.h"

namespace {

std::atomic<TRealTimeHook> realTimeHook{nullptr};

// Set on the thread that renders (a stream's thread, or a driver's).
thread_local bool renderingHere = false;

} // namespace

// FluidSynth, built with OpenMP, renders every 64-frame block inside a
// parallel region, and libgomp allocates and frees a team for each region
// entered from any thread but the program's first: a malloc and a free on
// the audio thread at every block. The synthesizer renders on one core here
// (synth.cpu-cores is 1): on the rendering thread a region's body runs
// directly, as its team of one would run it; everywhere else (loading
// samples on several threads) libgomp's own function runs.
extern "C" void GOMP_parallel(void (*body)(void*), void* data, unsigned threads, unsigned flags)
{
    if (renderingHere) {
        body(data);
        return;
    }
    using TParallel = void (*)(void (*)(void*), void*, unsigned, unsigned);
    static const auto next = reinterpret_cast<TParallel>(dlsym(RTLD_NEXT, "GOMP_parallel"));
    next(body, data, threads, flags);
}

void SetRealTimeHook(TRealTimeHook hook) { realTimeHook.store(hook, std::memory_order_release); }

void CallRealTimeHook(TRealTimeThread thread)
{
    if (TRealTimeHook hook = realTimeHook.load(std::memory_order_acquire))
        hook(thread);
}

TSynthScheduler::TSynthScheduler(fluid_synth_t* synth, int sampleRate, int periodFrames, int aheadFrames)
    : synth_(synth), sampleRate_(sampleRate > 0 ? sampleRate : 48000),
      scheduleNs_(CallbackLeadNs(periodFrames, BlockFrames, sampleRate_, MarginNs)),
      leadNs_(scheduleNs_ + FramesToNs(std::max(aheadFrames, 0), sampleRate_)), clock_(sampleRate_)
{
}

bool TSynthScheduler::Push(uint32_t message, int64_t dueNs)
{
    const TItem item{message, silenceEpoch_.load(std::memory_order_acquire), dueNs};
    if (ring_.Push(item)) {
        if (dueNs > latestDueNs_.load(std::memory_order_relaxed))
            latestDueNs_.store(dueNs, std::memory_order_release);
        return true;
    }
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
}

bool TSynthScheduler::PushNow(uint32_t message, int64_t nowNs)
{
    const int64_t dueNs = std::max(nowNs, latestDueNs_.load(std::memory_order_acquire));
    const TItem item{message, silenceEpoch_.load(std::memory_order_acquire), dueNs};
    if (nowRing_.Push(item))
        return true;
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
}

// Into its place by due time, after those due at the same time or earlier.
void TSynthScheduler::Take(const TItem& item, uint32_t epoch)
{
    if (item.Epoch != epoch)
        return;
    if (!pending_.Add({item.DueNs, item.Message}))
        dropped_.fetch_add(1, std::memory_order_relaxed);
}

int64_t TSynthScheduler::FrameOf(int64_t dueNs) const { return clock_.FrameAt(dueNs + scheduleNs_); }

bool TSynthScheduler::OfferSynth(fluid_synth_t* synth, const TSoundFontPitchMap* map)
{
    if (offered_.load(std::memory_order_acquire) != nullptr)
        return false;
    offeredMap_.store(map, std::memory_order_relaxed);
    offered_.store(synth, std::memory_order_release);
    return true;
}

int TSynthScheduler::Process(int64_t nowNs, int frames, int nfx, float* fx[], int nout, float* out[])
{
    CallRealTimeHook(TRealTimeThread::kAudio);
    renderingHere = true;
    callbacks_.fetch_add(1, std::memory_order_relaxed);
    // Between two periods: a synthesizer loaded elsewhere takes over, the
    // one before goes back to be deleted off this thread.
    // A note started in the last two blocks may not be heard yet (notes
    // start inside their pad): the swap waits for a quiet moment, a
    // few periods at most.
    const bool noteJustStarted = framesRendered_ - lastNoteBlock_ <= 2 * BlockFrames;
    if (offered_.load(std::memory_order_acquire) != nullptr && (!noteJustStarted || ++swapDeferred_ > 8)) {
        fluid_synth_t* next = offered_.exchange(nullptr, std::memory_order_acq_rel);
        pitchMap_.store(offeredMap_.load(std::memory_order_relaxed), std::memory_order_release);
        released_.store(synth_, std::memory_order_release);
        synth_ = next;
        swapDeferred_ = 0;
    }
    clock_.ObserveCallback(nowNs, frames);
    driftPpm_.store(clock_.DriftPpm(), std::memory_order_relaxed);
    anchorJumps_.store(clock_.Jumps(), std::memory_order_relaxed);

    // A silence request drops what was queued before it.
    const uint32_t epoch = silenceEpoch_.load(std::memory_order_acquire);
    if (epoch != seenEpoch_) {
        seenEpoch_ = epoch;
        pending_.Clear();
        fluid_synth_all_notes_off(synth_, -1);
        fluid_synth_all_sounds_off(synth_, -1);
    }
    // The timing thread's first: a message sent at once goes after what
    // was queued with the same due time.
    TItem item;
    while (ring_.Pop(item))
        Take(item, epoch);
    while (nowRing_.Pop(item))
        Take(item, epoch);

    for (int i = 0; i < nout; ++i)
        std::memset(out[i], 0, sizeof(float) * static_cast<std::size_t>(frames));
    for (int i = 0; i < nfx; ++i)
        std::memset(fx[i], 0, sizeof(float) * static_cast<std::size_t>(frames));
    int done = 0;
    while (done < frames) {
        if (blockUsed_ == BlockFrames)
            RenderBlock();
        const int n = std::min(BlockFrames - blockUsed_, frames - done);
        const auto bytes = sizeof(float) * static_cast<std::size_t>(n);
        const auto from = static_cast<std::size_t>(blockUsed_);
        if (nout >= 2) {
            std::memcpy(out[0] + done, left_.data() + from, bytes);
            std::memcpy(out[1] + done, right_.data() + from, bytes);
        } else if (nout == 1) {
            for (int i = 0; i < n; ++i)
                out[0][done + i] = 0.5f * (left_[from + static_cast<std::size_t>(i)] +
                                           right_[from + static_cast<std::size_t>(i)]);
        }
        blockUsed_ += n;
        done += n;
    }
    framesOut_ += frames;
    frames_.store(framesOut_, std::memory_order_relaxed);
    return FLUID_OK;
}

void TSynthScheduler::RenderBlock()
{
    ApplyDue(framesRendered_);
    left_.fill(0.0f);
    right_.fill(0.0f);
    // Reverb and chorus go into the dry mix: a callback that handed
    // FluidSynth no effects buffers would lose them.
    float* dry[2] = {left_.data(), right_.data()};
    float* effects[4] = {left_.data(), right_.data(), left_.data(), right_.data()};
    fluid_synth_process(synth_, BlockFrames, 4, effects, 2, dry);
    framesRendered_ += BlockFrames;
    blockUsed_ = 0;
}

// Counts first what the block must know (which notes share a block on their
// channel), then applies what is due; see block_placement.h.
void TSynthScheduler::ApplyDue(int64_t blockStart)
{
    const TBlockTarget target{synth_, pitchMap_.load(std::memory_order_acquire), sampleRate_};
    TBlockPlacer placer(target, blockStart);
    pending_.Flush(
        [&](const TTimedMessage& next) { return placer.Count(next.Message, FrameOf(next.DueNs)); });
    pending_.Flush(
        [&](const TTimedMessage& next) { return placer.Place(next.Message, FrameOf(next.DueNs)); });
    if (placer.NoteStarted())
        lastNoteBlock_ = blockStart;
    if (placer.Late() > 0)
        late_.fetch_add(placer.Late(), std::memory_order_relaxed);
}

TSchedulerStats TSynthScheduler::Stats() const
{
    TSchedulerStats stats;
    stats.LateEvents = late_.load(std::memory_order_relaxed);
    stats.DroppedEvents = dropped_.load(std::memory_order_relaxed);
    stats.Callbacks = callbacks_.load(std::memory_order_relaxed);
    stats.Frames = frames_.load(std::memory_order_relaxed);
    stats.DriftPpm = driftPpm_.load(std::memory_order_relaxed);
    stats.AnchorJumps = anchorJumps_.load(std::memory_order_relaxed);
    return stats;
}
