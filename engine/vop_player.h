// The player: loads an example file, and plays one example through a MIDI
// output with a chain of one-shot timers, one timer per distinct tick. Each
// timer callback runs on the timing thread, sends the events of one tick,
// handles the tempo, loop and blink events, posts notifications to the
// window and arms the timer for the next tick, due at its exact time.
//
// Threads: everything except PlayTimerProc runs on the window thread. The
// callback reads only the shared state below (atomics, and the play list,
// which only Start changes and only after the previous chain has ended).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "midi_object.h"
#include "midi_output.h"
#include "player_notify.h"
#include "practice.h"
#include "practice_mixer.h"
#include "timer_service.h"

// The base key at which the notes of channel 1 keep their keys.
inline constexpr int32_t NeutralBaseKey = 60;

class TVop_Player {
public:
    // A player on the given timer service (which must outlive it) and outputs.
    // The program's player takes SystemTimers() and SystemOutputFactory()
    // (platform/devices/system_player.h); tests and the renderer give their own.
    TVop_Player(TTimerService& timers, TOutputFactory outputFactory);
    // Ends a running play (Stop) and frees the examples and the play list.
    ~TVop_Player();
    TVop_Player(const TVop_Player&) = delete;
    TVop_Player& operator=(const TVop_Player&) = delete;

    // --- Fields of the window thread (the program's, or whichever thread
    // loads and starts; the timing thread reads copies of its own). Read
    // them freely; change them with the setters (DeviceID directly, before a
    // load).
    bool OutputOpen = false;
    int32_t DeviceID = BuiltInSynthDevice; // -1: the built-in synthesizer
    TExampleSet Examples;
    bool Endless = false;
    int32_t Transpose = 0;
    bool FollowTempo = false;
    int32_t LoopCount = 0;
    int32_t Tempo = 30;
    // The practice tools (count-in, speed trainer, muted bars), taken at
    // each Start; all off by default.
    TPracticeOptions Practice;
    // MIDI clock out (midi_clock.h) to a MIDI port, taken at each Start; the
    // built-in synthesizer has no use for it and gets none.
    bool SendClock = false;
    // MIDI clock on an output of its own as well (SetClockOutputFactory's:
    // the program's JACK port Tikarem:clock), whatever the notes play
    // through, the built-in synthesizer too. Taken at each Start, which opens
    // that output (ClockOutputOpen says whether it did); Stop closes it.
    bool ClockPort = false;
    bool ClockOutputOpen = false;

    // Window thread, while no play runs: where ClockPort's output comes from
    // (none by default: ClockPort then opens nothing).
    void SetClockOutputFactory(TClockOutputFactory factory) { clockOutputFactory_ = std::move(factory); }

    // --- State shared with the timing thread.
    // Window thread: where the next play posts its notifications (taken at
    // Start; null for none).
    void SetNotifyWindow(TPlayerNotify* notify) { notifyWindow_.store(notify); }
    // Any thread: the practice mixer's channel volumes, mutes and solos,
    // which the timing thread reads as it sends. Change the levels with
    // SetMixer; the click's switch directly.
    TLiveMixer& Mixer() { return mixer_; }
    const TLiveMixer& Mixer() const { return mixer_; }
    // Any thread: the last timer armed (0 before the first play); it stays
    // recorded after the play ends.
    uint32_t TimerID() const { return timerId_.load(); }
    // Any thread: the length of a tick in milliseconds at the tempo the gaps
    // follow now (the knob's, a tempo event's, the trainer's step).
    double MsPerTick() const { return msPerTick_.load(); }
    // Any thread: the repeat switch and the loop passes left, as the timing
    // thread sees them (it switches repeat off after the last loop pass).
    bool EndlessCopy() const { return endlessCopy_.load(); }
    int32_t LoopsLeft() const { return loopsLeft_.load(); }
    // Window thread, while no play runs (Start builds it; the timing thread
    // walks it during a play): the events of the last play.
    const TPlayList& PlayList() const { return playList_; }

    // --- Loading and queries.
    // Stops, empties Examples, reads the file and opens the output. A missing
    // file leaves Examples empty and the output closed. A malformed number
    // raises EConvertError (the examples read before it stay; the output stays
    // closed).
    void LoadExampleFile(const std::string& fileName);
    int32_t ExampleTempo(int32_t index) const;
    // The bar of the play set last: its beats and their length.
    const TBarShape& BarShape() const { return bar_; }
    int32_t EventCount(int32_t index) const;
    static int32_t FileTempo(const std::string& fileName);
    static bool FileHasLoop(const std::string& fileName);

    // --- Settings, all usable while playing; they act from the next tick on.
    // Tempos below 1 count as 1.
    void SetTempo(int32_t tempo);
    void SetEndless(bool endless);
    void SetLoopCount(int32_t count);
    void SetFollowTempo(bool follow);
    // Also silences every channel once a play has been started, so that no
    // note started at the old transposition hangs.
    void SetTranspose(int32_t semitones);

    // Takes effect at once, also while playing: a channel's volume is sent
    // again scaled, and a channel that falls silent has its notes ended.
    // The master volume is the built-in synthesizer's gain (the window sets
    // it); on a MIDI port (DeviceID at the last load) it scales the channel
    // volumes too, and moving it sends them again.
    void SetMixer(const TMixerLevels& levels);

    // --- Playing.
    // Plays the events firstEvent .. firstEvent + span of the example. Keys of
    // notes on channel 1 move by baseKey - NeutralBaseKey. Indices that do not fit leave
    // the play list empty and arm nothing. A running play ends first.
    void Start(int32_t example, int32_t firstEvent, int32_t span, int32_t baseKey);
    // Ends the play for good: when it returns, no timer is armed and no
    // callback runs. Then resets and closes the output and switches repeat
    // off. Safe in any state, also twice.
    void Stop();

    // The timer callback; `user` is the player.
    static void PlayTimerProc(uint32_t timerId, void* user) noexcept;
    // Why the last play ended on an error (PN_ERROR), or empty; Start clears
    // it. Any thread may ask; the window asks when PN_ERROR arrives.
    std::string PlayError() const;

    // --- Output.
    void OpenOutput();
    void CloseOutput();
    void SendShort(uint32_t message);
    // All-notes-off (controller 123) on the channels 1 to 16 in order.
    void AllNotesOff();

private:
    // Where one callback stands in the play list, and the output it sends to.
    struct TStep {
        int32_t Position = 0;
        int32_t Tick = 0;
        TMidiOutput* Output = nullptr;
    };

    void HandleTimer() noexcept;
    // Plays the events of the step's tick, following loop jumps and repeat,
    // and leaves the step on the first event of the next tick, whose tick it
    // gives in nextTick. False when the list has ended.
    bool PlayTick(TStep& step, int32_t& nextTick);
    void PlayEvent(const TMIDIObject& event, TStep& step);
    void SendEvent(const TMIDIObject& event, TMidiOutput* output);
    // To the note output when it gets the clock, and to the clock's own output.
    void SendClockMessage(uint32_t message, TMidiOutput* output);
    // The clock's own output, opened for the note output there is now (a
    // running one stays), and closed and dropped: it may share the note
    // output, so it never outlives it.
    void OpenClockOutput();
    void CloseClockOutput();
    void FollowTempoEvent(int32_t tempo);
    void EndLoopPass(TStep& step);
    // Where the running callback's tick lies on the timeline (tickLineNs_),
    // anchoring the timeline where it starts anew.
    void PlaceTick();
    // Arms the timer for the next tick, `ticks` after this one.
    void ArmNext(int64_t ticks);
    // The tempo the gaps are timed at, and MsPerTick with it.
    void SetTickTempo(int32_t tempo);
    void Post(int32_t code, int32_t value);
    // Ends the chain on an error: keeps the reason, posts PN_ERROR and PN_END.
    void Fail(const char* reason) noexcept;
    // Cancels the timer chain and waits for a running callback; afterwards no
    // timer of this player is armed.
    void EndChain();

    // Shared with the timing thread (see the accessors above). The window
    // thread writes the copies through the setters; the timing thread reads
    // them, and also writes msPerTick_, loopStart_, loopsLeft_ and
    // endlessCopy_ (tempo events, loop jumps, the last loop pass).
    std::atomic<TPlayerNotify*> notifyWindow_{nullptr};
    std::atomic<uint32_t> timerId_{0};
    std::atomic<TMidiOutput*> outputHandle_{nullptr};
    TPlayList playList_;
    std::atomic<double> msPerTick_{0.0};
    std::atomic<bool> endlessCopy_{false};
    std::atomic<int32_t> loopStart_{0};
    std::atomic<int32_t> loopsLeft_{0};
    std::atomic<int32_t> transposeCopy_{0};
    std::atomic<bool> followTempoCopy_{false};
    TLiveMixer mixer_;

    TTimerService& timers_;
    TOutputFactory outputFactory_;
    std::unique_ptr<TMidiOutput> output_;
    TClockOutputFactory clockOutputFactory_;
    // Open from Start to Stop while ClockPort is on; the timing thread sends
    // to it while the chain runs (only Start, Stop and OpenOutput change it,
    // each after the chain has ended). Destroyed before output_.
    std::unique_ptr<TMidiOutput> clockOutput_;
    // Set by EndChain, cleared by Start; the callback arms nothing once set.
    std::atomic<bool> chainStopped_{true};
    // The notification target of the running play, taken at Start.
    std::atomic<TPlayerNotify*> chainNotify_{nullptr};
    // The play list's events all share one tick (written by Start only).
    bool singleTick_ = false;
    // PlayError's text; fixed room, so that keeping it allocates nothing
    // where memory may have run out.
    mutable std::mutex errorLock_;
    char playError_[256] = {};

    // Practice tools of the running play. Written by Start before the chain
    // is armed, then used by the callback alone.
    void BuildPlayList(const TExample& source, int32_t firstEvent, int32_t last, int32_t baseKey);
    // A pass of a repeating example, or a loop pass of a song, has ended at
    // `lastTick`.
    void PassEnded(int32_t lastTick, bool repeating);
    bool InMutedBar(const TStep& step) const;
    TPracticeOptions practice_;
    TBarShape bar_;
    bool clock_ = false;          // this play sends the MIDI clock
    bool clockToNotes_ = false;   // to the note output
    bool clockToPort_ = false;    // to clockOutput_
    bool clockStarted_ = false;   // a play with the clock ran since the last Stop
    bool clockStartSent_ = false; // the timing thread's, once the chain runs
    int32_t repeatFrom_ = 0;      // where a repeat starts: after the count-in
    int32_t firstTick_ = 0;       // tick of that event
    int64_t passesDone_ = 0;      // passes played so far
    int64_t passTicks_ = 0;       // ticks of the passes played so far

    // When each tick is due. The tempo the gaps follow is set by the window
    // (knob, keys, tap) and by the timing thread (tempo events, trainer).
    std::atomic<int32_t> tickTempo_{0};
    // The rest belongs to the timing thread once the chain runs (Start sets
    // it up before). The timeline counts ticks from the first callback on,
    // across every wrap and loop jump; each due time is computed from the
    // anchor, so that no rounding adds up from gap to gap. The timeline's
    // times are on the output's own clock when it has one (taken at Start),
    // else on the timer service's.
    const TOutputClock* lineClock_ = nullptr;
    // Whether the note output and the clock's own output take their due
    // times on the timeline's clock; one that does not (the built-in
    // synthesizer while the timeline is the clock port's frames) gets the
    // tick's time on the service's clock, tickServiceNs_.
    bool notesOnLine_ = true;
    bool clockOnLine_ = true;
    int64_t tickServiceNs_ = 0;
    int64_t lineTick_ = 0;       // the running callback's tick on the timeline
    int64_t expectedDueNs_ = -1; // when the running callback was meant to be due
    int64_t tickLineNs_ = 0;     // the running callback's tick's time on the timeline
    int64_t nextLineNs_ = 0;     // the next tick's time on the timeline
    bool lineAnchored_ = false;  // on an output's clock: the first callback anchored
    int64_t anchorNs_ = 0;
    int64_t anchorTick_ = 0;
    int32_t anchorTempo_ = 0; // 0: none yet
};

// How long `ticks` ticks (0 or more) last at `tempo` quarter notes a minute
// (1 or more), to the nearest nanosecond (halves up): ticks x 625,000,000 /
// tempo in exact integer arithmetic, and at most MaxTimerDelayNs.
int64_t TicksToNs(int64_t ticks, int32_t tempo);
