// The built-in synthesizer's timekeeper: the timing thread hands it each
// message with its due time, and the audio callback renders FluidSynth in
// 64-frame blocks, applying every message before the block that holds its
// due time plus a fixed lead. So what is heard keeps the timing thread's
// accuracy instead of FluidSynth's period, and a note alone on its channel
// in its block starts on its exact output frame (see block_placement.h).
//
// Every message to the synthesizer goes through here, so that nothing
// overtakes a queued one: a message sent at once (a transposition's
// all-notes-off, Stop's reset, a program change from the window) is due
// "now", after everything queued so far, and takes its turn in due-time order.
//
// Threads: Push on one producer thread (the timing thread); PushNow and
// RequestSilence on any thread; Process on the audio thread; the readers on
// any thread. Nothing here locks or allocates.
#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <fluidsynth.h>

#include "timing/callback_clock.h"
#include "timing/lock_free_ring.h"
#include "timing/timed_queue.h"

class TSoundFontPitchMap;

// For tests: called on the audio thread at every callback (kAudio) and on
// the timing thread at every timed message to the built-in synthesizer
// (kTiming), before any work, so that a test can tell those threads and
// count what they allocate. Null (the default) for none.
enum class TRealTimeThread { kAudio, kTiming };
using TRealTimeHook = void (*)(TRealTimeThread thread);
void SetRealTimeHook(TRealTimeHook hook);
void CallRealTimeHook(TRealTimeThread thread);

// What the benchmark and the tests read.
struct TSchedulerStats {
    int64_t LateEvents = 0;    // applied after the block they were due in
    int64_t DroppedEvents = 0; // the ring was full
    int64_t Callbacks = 0;
    int64_t Frames = 0;
    // The sound card's clock against the monotonic clock, as the stream's
    // callbacks show it (see callback_clock.h).
    double DriftPpm = 0;
    int64_t AnchorJumps = 0; // re-anchored at once: the stream stalled or caught up
};

class TSynthScheduler {
public:
    static constexpr int BlockFrames = 64;
    static constexpr std::size_t QueueCapacity = 4096;
    static constexpr std::size_t NowQueueCapacity = 1024;
    // The lead's margin (callback_clock.h): covers the timing thread's
    // lateness and the callback's early jitter.
    static constexpr int64_t MarginNs = 2'000'000;

    // `periodFrames`: what the driver asks for per callback; `aheadFrames`:
    // how long a callback's first frame waits in the driver before it is
    // heard (a period on PulseAudio and PipeWire, periods - 1 on ALSA).
    TSynthScheduler(fluid_synth_t* synth, int sampleRate, int periodFrames, int aheadFrames);

    int SampleRate() const { return sampleRate_; }
    // From due time to the block that applies it.
    int64_t ScheduleNs() const { return scheduleNs_; }
    // From due time to the sound leaving the driver.
    int64_t LeadNs() const { return leadNs_; }

    // The padded SoundFont's pitch map, or null when the SoundFont has no
    // pads (every note then starts in the block of its frame). Any thread.
    void SetPitchMap(const TSoundFontPitchMap* map) { pitchMap_.store(map, std::memory_order_release); }

    // Any thread: the synthesizer to render from, with its pitch map, from
    // the next callback on (a new SoundFont was loaded into it off the audio
    // thread); the callback swaps it in between two periods. False while
    // one offered before has not been taken yet.
    bool OfferSynth(fluid_synth_t* synth, const TSoundFontPitchMap* map);
    // Any thread: the synthesizer the callback let go of at its last swap,
    // once (null when none): the caller deletes it.
    fluid_synth_t* TakeReleasedSynth() { return released_.exchange(nullptr, std::memory_order_acq_rel); }

    // Producer thread: a message due at `dueNs` on the monotonic clock.
    // False when the ring is full (the message is lost).
    bool Push(uint32_t message, int64_t dueNs);
    // Any thread: a message due now (`nowNs`) and after every message
    // pushed so far. False when its ring is full (the message is lost).
    bool PushNow(uint32_t message, int64_t nowNs);
    // Any thread: drops what is queued now and silences every voice at the
    // next callback; messages pushed afterwards play.
    void RequestSilence() { silenceEpoch_.fetch_add(1, std::memory_order_acq_rel); }

    // Audio thread: renders `frames` frames heard from the callback at
    // `nowNs` on (FluidSynth's callback arguments).
    int Process(int64_t nowNs, int frames, int nfx, float* fx[], int nout, float* out[]);

    TSchedulerStats Stats() const;

    // The output frame at which a message due at `dueNs` is heard, with the
    // stream's clock as it is now (audio thread, and tests).
    int64_t FrameOf(int64_t dueNs) const;

private:
    struct TItem {
        uint32_t Message = 0;
        uint32_t Epoch = 0;
        int64_t DueNs = 0;
    };

    void Take(const TItem& item, uint32_t epoch);
    void RenderBlock();
    void ApplyDue(int64_t blockStart);

    fluid_synth_t* synth_; // the audio thread's once the stream runs
    std::atomic<fluid_synth_t*> offered_{nullptr};
    std::atomic<const TSoundFontPitchMap*> offeredMap_{nullptr};
    std::atomic<fluid_synth_t*> released_{nullptr};
    int sampleRate_;
    int64_t scheduleNs_;
    int64_t leadNs_;
    std::atomic<const TSoundFontPitchMap*> pitchMap_{nullptr};
    std::atomic<uint32_t> silenceEpoch_{0};
    uint32_t seenEpoch_ = 0;
    TSpscRing<TItem, QueueCapacity> ring_;
    TMpscRing<TItem, NowQueueCapacity> nowRing_;
    std::atomic<int64_t> latestDueNs_{INT64_MIN}; // of what Push took

    // Audio thread only. Kept in due-time order; equal times in the order
    // taken.
    TTimedQueue pending_{QueueCapacity};
    int64_t framesRendered_ = 0; // whole blocks handed to FluidSynth
    int64_t framesOut_ = 0;      // frames handed to the driver
    std::array<float, BlockFrames> left_{}, right_{};
    int blockUsed_ = BlockFrames;           // frames of left_/right_ already handed out
    int64_t lastNoteBlock_ = INT64_MIN / 2; // where the last note started
    int swapDeferred_ = 0;                  // callbacks an offered synthesizer waited
    TCallbackClock clock_;

    std::atomic<int64_t> late_{0};
    std::atomic<int64_t> dropped_{0};
    std::atomic<int64_t> callbacks_{0};
    std::atomic<int64_t> frames_{0};
    std::atomic<double> driftPpm_{0};     // the clock's, for Stats
    std::atomic<int64_t> anchorJumps_{0}; // likewise
};
