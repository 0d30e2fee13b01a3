#include "vop_player.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "example_file.h"
#include "midi_clock.h"
#include "midi_message.h"
#include "util/Vop_tool.h"

namespace {

// A setting the window reads in its field and the timing thread in its copy.
template <class T>
void SetBoth(T& field, std::atomic<T>& copy, T value)
{
    field = value;
    copy.store(value);
}

// A tick lasts this many nanoseconds at tempo 1: 60 s / 96 ticks a quarter.
constexpr int64_t NsPerTickAtTempoOne = 625'000'000;
// A gap that cannot be timed by the tempo (it goes back in the list, or no
// tempo is set yet) lasts this long.
constexpr int64_t ShortestGapNs = 1'000'000;
// On an output's own clock, a tick whose wake came later than this goes on
// from where the timeline would have been, its messages sent at once: a
// follower of the clock keeps its phase. A wake later than this (a machine
// that stalled) would send this much music in one burst, so the timeline
// starts anew from the wake instead, as it does on the timer service's clock.
constexpr int64_t MaxCatchUpNs = 1'000'000'000;
// Transposed keys stay within this range; a note that would leave it keeps its key.
constexpr int64_t LowestTransposedKey = 1;
constexpr int64_t HighestTransposedKey = MaxDataByte;

constexpr uint32_t AllNotesOffMessage(uint32_t channel)
{
    return ShortMessage(StatusControlChange | channel, ControllerAllNotesOff);
}

// Note on and off move with the transposition, except on the drum channel.
bool IsTransposed(uint8_t status)
{
    const uint8_t kind = StatusKind(status);
    return (kind == StatusNoteOn || kind == StatusNoteOff) && StatusChannel(status) != DrumChannel;
}

// The note's message with its key moved by `transpose`, or as it is when the
// moved key would leave the range.
uint32_t TransposedMessage(const TMIDIObject& event, int32_t transpose)
{
    uint32_t message = event.ShortMessage();
    const int64_t key = int64_t{event.Key} + transpose;
    if (transpose != 0 && key >= LowestTransposedKey && key <= HighestTransposedKey)
        message = (message & ~0xFF00u) | static_cast<uint32_t>(key) << 8;
    return message;
}

bool FileExists(const std::string& fileName)
{
    std::error_code error;
    return std::filesystem::is_regular_file(fileName, error);
}

} // namespace

int64_t TicksToNs(int64_t ticks, int32_t tempo)
{
    if (ticks <= 0 || tempo <= 0)
        return 0;
    // ticks = whole x tempo + rest: each part times the nanoseconds fits 64 bits.
    const int64_t whole = ticks / tempo;
    const int64_t rest = ticks % tempo;
    if (whole > MaxTimerDelayNs / NsPerTickAtTempoOne)
        return MaxTimerDelayNs;
    const int64_t ns = whole * NsPerTickAtTempoOne + (rest * NsPerTickAtTempoOne + tempo / 2) / tempo;
    return std::min(ns, MaxTimerDelayNs);
}

TVop_Player::TVop_Player(TTimerService& timers, TOutputFactory outputFactory)
    : timers_(timers), outputFactory_(std::move(outputFactory))
{
}

TVop_Player::~TVop_Player()
{
    // A timer left armed would call into a freed player.
    Stop();
}

void TVop_Player::LoadExampleFile(const std::string& fileName)
{
    Stop();
    Examples.DeleteAll();
    if (!FileExists(fileName))
        return;
    ReadExampleFile(fileName, Examples);
    SetTickTempo(Tempo);
    OpenOutput();
}

int32_t TVop_Player::ExampleTempo(int32_t index) const
{
    return index < 0 ? DefaultTempo : ::ExampleTempo(Examples, index);
}

int32_t TVop_Player::EventCount(int32_t index) const { return index < 0 ? 0 : ::EventCount(Examples, index); }

int32_t TVop_Player::FileTempo(const std::string& fileName) { return ::FileTempo(fileName); }

bool TVop_Player::FileHasLoop(const std::string& fileName) { return ::FileHasLoop(fileName); }

void TVop_Player::SetTempo(int32_t tempo)
{
    Tempo = tempo < 1 ? 1 : tempo;
    SetTickTempo(Tempo);
}

void TVop_Player::SetTickTempo(int32_t tempo)
{
    msPerTick_.store(::MsPerTick(tempo));
    tickTempo_.store(tempo);
}

void TVop_Player::SetEndless(bool endless) { SetBoth(Endless, endlessCopy_, endless); }

void TVop_Player::SetLoopCount(int32_t count) { SetBoth(LoopCount, loopsLeft_, count); }

void TVop_Player::SetFollowTempo(bool follow) { SetBoth(FollowTempo, followTempoCopy_, follow); }

void TVop_Player::SetTranspose(int32_t semitones)
{
    SetBoth(Transpose, transposeCopy_, semitones);
    if (timerId_.load() != 0)
        AllNotesOff();
}

void TVop_Player::Start(int32_t example, int32_t firstEvent, int32_t span, int32_t baseKey)
{
    // The list is rebuilt below, so no callback of an earlier play may run.
    EndChain();
    {
        std::lock_guard<std::mutex> guard(errorLock_);
        playError_[0] = '\0';
    }
    playList_.DeleteAll();
    playList_.Position = 0;

    if (example < 0 || example >= Examples.Count())
        return;
    const TExample* source = Examples[example];
    const int64_t count = source == nullptr ? 0 : source->Count();
    const int64_t last = static_cast<int64_t>(firstEvent) + span;
    if (count == 0 || firstEvent < 0 || firstEvent >= count || last >= count)
        return;

    // The clock's own output first: the play list holds the clock when
    // either output gets it.
    if (ClockPort)
        OpenClockOutput();
    else
        CloseClockOutput();
    clockToNotes_ = SendClock && DeviceID != BuiltInSynthDevice;
    clockToPort_ = clockOutput_ != nullptr;
    BuildPlayList(*source, firstEvent, static_cast<int32_t>(last), baseKey);

    playList_.Position = 0;
    endlessCopy_.store(Endless);
    transposeCopy_.store(Transpose);
    followTempoCopy_.store(FollowTempo);
    loopStart_.store(0);

    SendShort(AllNotesOffMessage(0));
    // The play starts from the General MIDI volumes, scaled by the mixer
    // until the example sends its own.
    mixer_.ForgetExampleVolumes();
    for (int32_t channel = 0; channel < MixerChannels; ++channel)
        if (mixer_.ScalesChannel(channel))
            SendShort(mixer_.ScaledVolumeMessage(channel));

    chainNotify_.store(notifyWindow_.load());
    if (practice_.Trainer.On) {
        // The trainer sets the tempo; the example's own tempo events are passed over.
        followTempoCopy_.store(false);
        SetTempo(practice_.Trainer.StartTempo);
        Post(PN_TRAINER, practice_.Trainer.StartTempo);
    }
    // The timeline starts at the first callback, which anchors it. It is
    // kept on the note output's clock when it has one (the clock's own
    // output then shares it), else on the clock output's (its port's
    // frames), else on the service's.
    const TMidiOutput* output = outputHandle_.load();
    const TOutputClock* notesClock = output != nullptr ? output->Clock() : nullptr;
    const TOutputClock* portClock = clockToPort_ ? clockOutput_->Clock() : nullptr;
    lineClock_ = notesClock != nullptr ? notesClock : portClock;
    notesOnLine_ = notesClock == lineClock_;
    clockOnLine_ = !clockToPort_ || portClock == lineClock_;
    lineTick_ = 0;
    expectedDueNs_ = -1;
    lineAnchored_ = false;
    anchorTempo_ = 0;
    chainStopped_.store(false);
    const uint32_t id = timers_.SetEvent(1, &TVop_Player::PlayTimerProc, this);
    if (id != 0) {
        timerId_.store(id);
    } else {
        chainStopped_.store(true);
        Post(PN_END, 0);
    }
}

void TVop_Player::BuildPlayList(const TExample& source, int32_t firstEvent, int32_t last, int32_t baseKey)
{
    practice_ = Practice;
    passesDone_ = 0;
    passTicks_ = 0;
    bar_ = BarShapeOf(source);

    // The count-in: the example's first tempo when it follows its own.
    int32_t startTempo = 0;
    if (FollowTempo && !practice_.Trainer.On)
        for (int i = firstEvent; i <= last && startTempo == 0; ++i)
            if (const TMIDIObject* event = source[i]; event && event->Status == StatusTempo)
                startTempo = event->Key;
    const std::vector<TMIDIObject> countIn = CountInEvents(bar_, practice_.CountIn, startTempo);
    const int64_t shift =
        countIn.empty() ? 0 : static_cast<int64_t>(practice_.CountIn.Bars) * bar_.BarTicks();

    // The click laid over goes in after the example's events of its tick
    // (so that it is inside a loop that starts there), but before a loop's end.
    const std::vector<TMIDIObject> clicks = ClickOverEvents(source, firstEvent, last, practice_.Click);
    std::size_t nextClick = 0;
    auto addClicksBefore = [&](const TMIDIObject* event) {
        while (nextClick < clicks.size() &&
               (event == nullptr || clicks[nextClick].Ticker < event->Ticker ||
                (clicks[nextClick].Ticker == event->Ticker && event->Status == StatusLoopEnd))) {
            auto copy = std::make_unique<TMIDIObject>(clicks[nextClick++]);
            copy->Ticker = static_cast<int32_t>(std::min<int64_t>(copy->Ticker + shift, INT32_MAX));
            playList_.Add(std::move(copy));
        }
    };

    playList_.Reserve(static_cast<int>(countIn.size() + clicks.size()) + std::max(0, last - firstEvent + 1));
    for (const TMIDIObject& event : countIn)
        playList_.Add(std::make_unique<TMIDIObject>(event));
    repeatFrom_ = static_cast<int32_t>(countIn.size());
    for (int32_t i = firstEvent; i <= last; ++i) {
        const TMIDIObject* event = source[i];
        if (event != nullptr)
            addClicksBefore(event);
        auto copy = std::make_unique<TMIDIObject>(event != nullptr ? *event : TMIDIObject());
        if (copy->Status == StatusNoteOff || copy->Status == StatusNoteOn) // channel 1
            copy->Key = static_cast<uint8_t>(copy->Key - static_cast<uint32_t>(NeutralBaseKey) +
                                             static_cast<uint32_t>(baseKey)); // modulo 256
        copy->Ticker = static_cast<int32_t>(std::min<int64_t>(copy->Ticker + shift, INT32_MAX));
        playList_.Add(std::move(copy));
    }
    addClicksBefore(nullptr);
    if (playList_.Count() == repeatFrom_) { // a span that holds no event
        firstTick_ = 0;
        singleTick_ = false;
        return;
    }
    firstTick_ = playList_[repeatFrom_]->Ticker;
    // Only the example repeats, so only its ticks count here.
    singleTick_ = true;
    for (int i = repeatFrom_ + 1; i < playList_.Count() && singleTick_; ++i)
        singleTick_ = playList_[i]->Ticker == firstTick_;
    clock_ = clockToNotes_ || clockToPort_;
    clockStartSent_ = false;
    if (clock_) {
        repeatFrom_ = AddClockEvents(playList_, repeatFrom_);
        clockStarted_ = true;
    }
}

void TVop_Player::PassEnded(int32_t lastTick, bool repeating)
{
    ++passesDone_;
    if (repeating)
        passTicks_ += static_cast<int64_t>(lastTick) - firstTick_;
    if (!practice_.Trainer.On)
        return;
    const int32_t tempo = TrainerTempo(practice_.Trainer, passesDone_);
    if (tempo != TrainerTempo(practice_.Trainer, passesDone_ - 1)) {
        SetTickTempo(tempo);
        Post(PN_TRAINER, tempo);
    }
}

bool TVop_Player::InMutedBar(const TStep& step) const
{
    if (!practice_.Mute.On() || step.Position < repeatFrom_)
        return false;
    return IsMutedBar(practice_.Mute, (passTicks_ + step.Tick - firstTick_) / bar_.BarTicks());
}

void TVop_Player::EndChain()
{
    chainStopped_.store(true);
    // A callback that was running when the flag was set may still arm one
    // successor; it records that timer in timerId_ before it returns, and
    // KillEvent waits for it to return. Its successor sees the flag.
    uint32_t id = timerId_.load();
    for (;;) {
        timers_.KillEvent(id);
        const uint32_t now = timerId_.load();
        if (now == id)
            break;
        id = now;
    }
}

void TVop_Player::Stop()
{
    EndChain();
    if (std::exchange(clockStarted_, false)) {
        if (clockToNotes_)
            SendShort(MidiStopMessage);
        if (clockToPort_ && clockOutput_ != nullptr) {
            try {
                clockOutput_->SendShort(MidiStopMessage);
            } catch (...) {
            }
        }
    }
    CloseClockOutput();
    if (OutputOpen)
        CloseOutput();
    Endless = false;
}

void TVop_Player::OpenClockOutput()
{
    if (clockOutput_ != nullptr && clockOutput_->IsOpen()) {
        ClockOutputOpen = true;
        return;
    }
    CloseClockOutput();
    bool opened = false;
    try {
        if (clockOutputFactory_)
            clockOutput_ = clockOutputFactory_(outputHandle_.load());
        opened = clockOutput_ != nullptr && clockOutput_->Open();
    } catch (...) {
        opened = false;
    }
    if (!opened)
        clockOutput_.reset();
    ClockOutputOpen = opened;
}

void TVop_Player::CloseClockOutput()
{
    if (clockOutput_ != nullptr) {
        bool closed = false;
        try {
            closed = clockOutput_->Close(); // waits until the Stop has gone out
        } catch (...) {
        }
        if (!closed)
            ErrorBeep();
        clockOutput_.reset();
    }
    ClockOutputOpen = false;
}

void TVop_Player::PlayTimerProc(uint32_t /*timerId*/, void* user) noexcept
{
    static_cast<TVop_Player*>(user)->HandleTimer();
}

void TVop_Player::Post(int32_t code, int32_t value)
{
    if (TPlayerNotify* target = chainNotify_.load())
        target->PostMessage(PM_PLAYER, code, value);
}

void TVop_Player::HandleTimer() noexcept
{
    if (chainStopped_.load())
        return;
    try {
        TStep step{playList_.Position, 0, outputHandle_.load()};
        if (step.Position < 0 || step.Position >= playList_.Count())
            return;
        step.Tick = playList_[step.Position]->Ticker;
        PlaceTick();
        int32_t nextTick = 0;
        const bool hasNext = PlayTick(step, nextTick);
        playList_.Position = step.Position;
        if (hasNext)
            ArmNext(static_cast<int64_t>(nextTick) - step.Tick);
        else
            Post(PN_END, 0);
    } catch (const std::exception& error) {
        // Nothing may leave the timing thread: an output or a notification
        // target that fails ends the play, and the player says why.
        Fail(error.what());
    } catch (...) {
        Fail("an unknown error");
    }
}

void TVop_Player::Fail(const char* reason) noexcept
{
    try {
        std::lock_guard<std::mutex> guard(errorLock_);
        std::snprintf(playError_, sizeof playError_, "%s", reason);
    } catch (...) {
    }
    for (const int32_t code : {PN_ERROR, PN_END}) {
        try {
            Post(code, 0);
        } catch (...) {
        }
    }
}

std::string TVop_Player::PlayError() const
{
    std::lock_guard<std::mutex> guard(errorLock_);
    return playError_;
}

bool TVop_Player::PlayTick(TStep& step, int32_t& nextTick)
{
    const int32_t count = playList_.Count();
    for (;;) {
        const TMIDIObject& event = *playList_[step.Position];
        if (event.Ticker != step.Tick) {
            nextTick = event.Ticker;
            return true;
        }
        PlayEvent(event, step);
        if (++step.Position < count)
            continue;
        // Repeating a list whose events all share one tick has no length to
        // repeat over: it plays once and ends.
        if (!endlessCopy_.load() || singleTick_)
            return false;
        PassEnded(step.Tick, true);
        step.Position = repeatFrom_;
        step.Tick = firstTick_;
    }
}

void TVop_Player::SetMixer(const TMixerLevels& levels)
{
    const TMixerLevels before = mixer_.Levels();
    const TMixerLevels after = levels.Sanitized();
    mixer_.Set(after);
    // On an external port the master is in every channel volume sent.
    const bool masterMoved = mixer_.MasterOnChannels() && after.Master != before.Master;
    for (int32_t channel = 0; channel < MixerChannels; ++channel) {
        const auto c = static_cast<std::size_t>(channel);
        if (masterMoved || after.Channels[c].Volume != before.Channels[c].Volume)
            SendShort(mixer_.ScaledVolumeMessage(channel));
        if (before.Audible(channel) && !after.Audible(channel))
            SendShort(AllNotesOffMessage(static_cast<uint32_t>(channel)));
    }
}

void TVop_Player::PlayEvent(const TMIDIObject& event, TStep& step)
{
    if (event.Layer == LayerClock) {
        // Start once a play: a loop that jumps back to the very first event passes it again.
        if (event.Status != MidiStartMessage || !std::exchange(clockStartSent_, true))
            SendClockMessage(event.Status, step.Output);
        return;
    }
    switch (event.Status) {
    case StatusBlink:
        Post(PN_BLINK, BlinkValue(event.Key, event.Value) | (InMutedBar(step) ? BlinkMutedFlag : 0));
        break;
    case StatusTempo:
        FollowTempoEvent(event.Key);
        break;
    case StatusLoopStart:
        loopStart_.store(step.Position);
        break;
    case StatusLoopEnd:
        EndLoopPass(step);
        break;
    default: // the other statuses below 128 mean nothing
        // Muted bars keep quiet: no note starts in them.
        if (event.Status >= StatusNoteOff &&
            !(StatusKind(event.Status) == StatusNoteOn && event.Value > 0 && InMutedBar(step)))
            SendEvent(event, step.Output);
        break;
    }
}

void TVop_Player::SendEvent(const TMIDIObject& event, TMidiOutput* output)
{
    uint32_t message =
        IsTransposed(event.Status) ? TransposedMessage(event, transposeCopy_.load()) : event.ShortMessage();
    const bool send = event.Layer == LayerClickOver ? mixer_.MixClick(message) : mixer_.Mix(message);
    if (output != nullptr && send)
        output->SendShortAt(message, notesOnLine_ ? tickLineNs_ : tickServiceNs_);
}

void TVop_Player::SendClockMessage(uint32_t message, TMidiOutput* output)
{
    if (clockToNotes_ && output != nullptr)
        output->SendShortAt(message, notesOnLine_ ? tickLineNs_ : tickServiceNs_);
    if (clockToPort_)
        clockOutput_->SendShortAt(message, clockOnLine_ ? tickLineNs_ : tickServiceNs_);
}

void TVop_Player::FollowTempoEvent(int32_t tempo)
{
    // A tempo of 0 has no speed: the event is passed over.
    if (followTempoCopy_.load() && tempo > 0) {
        SetTickTempo(tempo);
        Post(PN_TEMPO, tempo);
    }
}

void TVop_Player::EndLoopPass(TStep& step)
{
    int32_t left = loopsLeft_.load();
    if (left <= 0) {
        endlessCopy_.store(false);
        return;
    }
    PassEnded(step.Tick, false);
    step.Position = loopStart_.load();
    step.Tick = playList_[step.Position]->Ticker;
    // A follower goes back with the song: the clock that follows counts from there.
    if (clock_)
        SendClockMessage(SongPositionMessage(int64_t{step.Tick} - firstTick_), step.Output);
    Post(PN_LOOP, left);
    // A count set by the window meanwhile wins over ours.
    loopsLeft_.compare_exchange_strong(left, left - 1);
}

void TVop_Player::PlaceTick()
{
    const int64_t dueNs = timers_.CurrentDueNs();
    if (lineClock_ == nullptr) {
        // The first callback anchors the timeline; so does one that came
        // later than meant, because the service went on from the current time
        // after falling behind: the chain keeps its tempo from there.
        if (dueNs != expectedDueNs_) {
            anchorNs_ = dueNs;
            anchorTick_ = lineTick_;
        }
        tickLineNs_ = dueNs;
        tickServiceNs_ = dueNs;
        return;
    }
    // On the output's clock the tick keeps its place on the timeline however
    // late the wake: what no longer makes its place goes out at once.
    const int64_t earliest = lineClock_->EarliestAt(timers_.NowNs());
    if (!lineAnchored_ || earliest - nextLineNs_ > MaxCatchUpNs) {
        anchorNs_ = earliest;
        anchorTick_ = lineTick_;
        lineAnchored_ = true;
        tickLineNs_ = earliest;
    } else {
        tickLineNs_ = nextLineNs_;
    }
    if (!(notesOnLine_ && clockOnLine_))
        tickServiceNs_ = lineClock_->ServiceNsAt(tickLineNs_);
}

void TVop_Player::ArmNext(int64_t ticks)
{
    const int64_t lineNs = tickLineNs_;
    // A tempo change takes effect at this tick.
    const int32_t tempo = tickTempo_.load();
    if (tempo != anchorTempo_) {
        anchorNs_ = lineNs;
        anchorTick_ = lineTick_;
        anchorTempo_ = tempo;
    }
    int64_t gapNs = ShortestGapNs;
    bool onTimeline = false;
    if (ticks > 0 && tempo > 0) {
        lineTick_ += ticks;
        const int64_t sinceAnchorNs = TicksToNs(lineTick_ - anchorTick_, tempo);
        onTimeline = sinceAnchorNs < MaxTimerDelayNs; // beyond: a gap of years, waited as such
        gapNs = onTimeline ? sinceAnchorNs - (lineNs - anchorNs_) : MaxTimerDelayNs;
    }
    const int64_t dueNs = timers_.CurrentDueNs();
    int64_t delayNs = gapNs;
    nextLineNs_ = AfterNs(lineNs, gapNs);
    if (lineClock_ != nullptr && gapNs < MaxTimerDelayNs)
        delayNs = std::max<int64_t>(0, lineClock_->WakeAt(nextLineNs_) - dueNs);
    expectedDueNs_ = AfterNs(dueNs, delayNs);
    if (!onTimeline) {
        // A gap not timed by the tempo: the timeline goes on from its end.
        anchorNs_ = nextLineNs_;
        anchorTick_ = lineTick_;
    }
    if (chainStopped_.load())
        return;
    const uint32_t id = timers_.SetEventNs(delayNs, &TVop_Player::PlayTimerProc, this);
    if (id != 0)
        timerId_.store(id);
    else
        Post(PN_END, 0); // no timer to be had: the play ends, and says so
}

void TVop_Player::OpenOutput()
{
    // The output object is replaced below; no callback may be using it, nor
    // the clock output that may share it.
    EndChain();
    CloseClockOutput();
    if (OutputOpen)
        CloseOutput();
    bool opened = false;
    std::unique_ptr<TMidiOutput> output;
    try {
        if (outputFactory_)
            output = outputFactory_(DeviceID);
        opened = output != nullptr && output->Open();
    } catch (...) {
        opened = false;
    }
    outputHandle_.store(output.get());
    output_ = std::move(output);
    OutputOpen = opened;
    // The built-in synthesizer has the master as its gain; a MIDI port has
    // only the channel volumes for it.
    mixer_.SetMasterOnChannels(DeviceID != BuiltInSynthDevice);
    if (!opened)
        ErrorBeep();
}

void TVop_Player::CloseOutput()
{
    if (output_ != nullptr) {
        bool reset = false;
        bool closed = false;
        try {
            reset = output_->Reset();
        } catch (...) {
        }
        if (!reset)
            ErrorBeep();
        try {
            closed = output_->Close();
        } catch (...) {
        }
        if (!closed)
            ErrorBeep();
    }
    OutputOpen = false;
}

void TVop_Player::SendShort(uint32_t message)
{
    if (TMidiOutput* output = outputHandle_.load()) {
        try {
            output->SendShort(message);
        } catch (...) {
        }
    }
}

void TVop_Player::AllNotesOff()
{
    for (uint32_t channel = 0; channel < MidiChannels; ++channel)
        SendShort(AllNotesOffMessage(static_cast<uint32_t>(channel)));
}
