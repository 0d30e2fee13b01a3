#include "fluid_output.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/midi_message.h"
#include "fluid_common.h"
#include "jack_audio_stream.h"
#include "padded_soundfont.h"
#include "ports/sound_server.h"
#include "pulse_stream.h"
#include "soundfont.h"
#include "synth_master_gain.h"
#include "synth_scheduler.h"
#include "timing/real_timer_service.h"
#include "timing/timed_queue.h"

namespace {

// Audio drivers tried after the configured one, in this order. JACK and SDL
// are left out on purpose: they may start a server or pick a dummy device.
const char* const FallbackDrivers[] = {"pipewire", "pulseaudio", "alsa", "oss"};

// How many frames a callback's first frame waits in the driver before it is
// heard: ALSA keeps all periods but the one being written; other drivers
// are taken to keep one period.
int AheadFrames(const std::string& driver)
{
    if (driver == "alsa" || driver == "oss")
        return (BuiltInSynthPeriods - 1) * BuiltInSynthPeriodFrames;
    return BuiltInSynthPeriodFrames;
}

int RenderCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[])
{
    const int result =
        static_cast<TSynthScheduler*>(data)->Process(MonotonicNowNs(), len, nfx, fx, nout, out);
    ApplyBuiltInSynthMasterGain(len, nout, out);
    return result;
}

// `data` is the slot of the JACK stream's scheduler, which is made once the
// stream has told its period; until then the stream plays silence.
void RenderJackPeriod(void* data, int64_t nowNs, int frames, float* left, float* right)
{
    TSynthScheduler* scheduler =
        static_cast<std::atomic<TSynthScheduler*>*>(data)->load(std::memory_order_acquire);
    if (scheduler == nullptr) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }
    float* out[2] = {left, right};
    scheduler->Process(nowNs, frames, 0, nullptr, 2, out);
    ApplyBuiltInSynthMasterGain(frames, 2, out);
}

void RenderPulsePeriod(void* data, int64_t nowNs, int frames, float* left, float* right)
{
    float* out[2] = {left, right};
    static_cast<TSynthScheduler*>(data)->Process(nowNs, frames, 0, nullptr, 2, out);
    ApplyBuiltInSynthMasterGain(frames, 2, out);
}

class TFluidEngine {
public:
    static TFluidEngine& Instance()
    {
        static TFluidEngine engine;
        return engine;
    }

    ~TFluidEngine()
    {
        {
            std::lock_guard<std::mutex> guard(retryLock_);
            retryStop_ = true;
        }
        retryWake_.notify_all();
        if (retry_.joinable())
            retry_.join();
        std::lock_guard<std::mutex> guard(lock_);
        if (jack_)
            jack_->Stop();
        if (pulse_)
            pulse_->Stop();
        if (driver_)
            delete_fluid_audio_driver(driver_);
        schedulerForSend_.store(nullptr);
        scheduler_.reset();
        if (synth_)
            delete_fluid_synth(synth_);
        for (fluid_synth_t* synth : stale_)
            delete_fluid_synth(synth);
        for (fluid_synth_t* synth : waiting_)
            delete_fluid_synth(synth);
        if (settings_)
            delete_fluid_settings(settings_);
    }

    // Loads, and starts the stream to a sound server, which then plays
    // silence until the first Open: by then its clock has settled.
    bool Load(const std::string& soundFont, std::string& error)
    {
        std::lock_guard<std::mutex> guard(lock_);
        requested_ = soundFont;
        if (!LoadLocked(error))
            return false;
        SwapSoundFontLocked();
        if (jackAnswered_ && !Playing())
            StartJackStreamLocked(); // a failure is Open's to report
        if (serverAnswered_ && !Playing())
            StartPulseStreamLocked();
        return true;
    }

    // Starts the audio (once for the process) for one more user.
    bool Acquire()
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::string error;
        if (!LoadLocked(error)) {
            error_ = error;
            return false;
        }
        SwapSoundFontLocked();
        // Tried again at every Open while nothing sounds: a sound server
        // started since, or a device freed, is taken up.
        if (!Playing() && !StartDriverLocked()) {
            error_ = NoSoundSentence();
            return false;
        }
        tried_.clear();
        if (users_++ == 0)
            scheduler_->PushNow(StatusSystemReset, MonotonicNowNs()); // a fresh synthesizer for every play
        error_.clear();
        return true;
    }

    // Silences: what is queued is dropped, every voice stops and the
    // controllers are reset, all at the next period. The stream goes on.
    void Release()
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (users_ == 0)
            return;
        --users_;
        if (!scheduler_)
            return;
        scheduler_->RequestSilence();
        const int64_t now = MonotonicNowNs();
        for (const TChannelControl& control : ResetSequence())
            scheduler_->PushNow(control.Message(), now);
    }

    // The stream's scheduler, once started it stays for the process: every
    // message to the synthesizer goes through it.
    TSynthScheduler* Scheduler() const { return schedulerForSend_.load(std::memory_order_acquire); }

    TBuiltInSynthTiming Timing()
    {
        std::lock_guard<std::mutex> guard(lock_);
        TBuiltInSynthTiming timing;
        if (!scheduler_)
            return timing;
        const TSchedulerStats stats = scheduler_->Stats();
        timing.SampleRate = scheduler_->SampleRate();
        timing.PeriodFrames =
            jack_ && driverName_ == "jack" ? jack_->PeriodFrames() : BuiltInSynthPeriodFrames;
        timing.LeadNs = scheduler_->LeadNs();
        timing.SampleAccurate = padded_.load();
        timing.LateEvents = stats.LateEvents;
        timing.DroppedEvents = stats.DroppedEvents;
        timing.Callbacks = stats.Callbacks;
        timing.Frames = stats.Frames;
        timing.DriftPpm = stats.DriftPpm;
        timing.AnchorJumps = stats.AnchorJumps;
        timing.Underruns =
            underrunsBefore_ + (pulse_ ? pulse_->Underruns() : 0) + (jack_ ? jack_->Overruns() : 0);
        return timing;
    }

    std::string DriverName()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return driverName_;
    }

    std::string Error()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return error_;
    }

    bool Sounding()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return Playing();
    }

    std::vector<std::string> DriversTried()
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<std::string> lines;
        for (const TTried& tried : tried_)
            lines.push_back(tried.Driver + ": " + tried.Why);
        return lines;
    }

    std::string SoundServer()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (Playing())
                return DriverTitle(driverName_);
        }
        // Not started yet: the one it would take.
        if (JackServerSampleRate() > 0)
            return "JACK";
        if (SoundServerSampleRate() > 0)
            return "the sound server (PulseAudio or PipeWire)";
        return "no sound server (ALSA's default device)";
    }

    std::string State()
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (Playing())
            return "playing through " + DriverTitle(driverName_);
        if (!error_.empty())
            return "no sound: " + error_;
        return "not started";
    }

    bool Reload(std::string& error)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!synth_) {
            error = "the synthesizer is not loaded";
            return false;
        }
        return LoadSecondSynthLocked(loadedFont_, error);
    }

    void RequestSoundFont(const std::string& path)
    {
        std::lock_guard<std::mutex> guard(lock_);
        requested_ = path;
    }

    std::string LoadedSoundFont()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return loadedFont_;
    }

    std::string SoundFontError()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return soundFontError_;
    }

private:
    TFluidEngine() = default;

    bool LoadLocked(std::string& error)
    {
        if (synth_)
            return true;
        if (!settings_) {
            // A JACK server sets the rate when one answers: the synthesizer
            // then plays into it.
            const int jackRate = JackServerSampleRate();
            jackAnswered_ = jackRate > 0;
            const int serverRate = jackAnswered_ ? 0 : SoundServerSampleRate();
            serverAnswered_ = serverRate > 0;
            sampleRate_ = jackAnswered_ ? jackRate : serverAnswered_ ? serverRate : BuiltInSynthSampleRate;
            settings_ = NewTikaremFluidSettings(sampleRate_);
            if (!settings_) {
                error = FluidSettingsError();
                return false;
            }
            fluid_settings_setint(settings_, "audio.period-size", BuiltInSynthPeriodFrames);
            fluid_settings_setint(settings_, "audio.periods", BuiltInSynthPeriods);
            char* driver = nullptr;
            if (fluid_settings_dupstr(settings_, "audio.driver", &driver) == FLUID_OK && driver)
                configuredDriver_ = driver;
            fluid_free(driver);
        }
        std::string font = WantedSoundFont();
        synth_ = NewLoadedSynth(settings_, error, font, NewPaddedSoundFontLoader(settings_));
        soundFontError_.clear();
        if (!synth_ && !requested_.empty()) {
            // The chosen one cannot be used: the machine's own plays, and
            // the window says why.
            soundFontError_ = error;
            font = FindGeneralMidiSoundFont();
            synth_ = NewLoadedSynth(settings_, error, font, NewPaddedSoundFontLoader(settings_));
        }
        if (!synth_)
            return false;
        loadedRequest_ = requested_;
        loadedFont_ = font;
        UsePitchMapLocked(font);
        return true;
    }

    std::string WantedSoundFont() const
    {
        return requested_.empty() ? FindGeneralMidiSoundFont() : requested_;
    }

    // Puts the chosen SoundFont in place of the loaded one while nothing
    // plays. One that fails to load leaves the old one, and says why.
    void SwapSoundFontLocked()
    {
        if (!synth_ || users_ > 0 || loadedRequest_ == requested_)
            return;
        const std::string font = WantedSoundFont();
        loadedRequest_ = requested_;
        std::string error;
        if (!LoadSecondSynthLocked(font, error)) {
            soundFontError_ = error;
            return;
        }
        soundFontError_.clear();
    }

    // Loads `font` into a second synthesizer, on this thread (never the
    // audio thread's), and has the stream's callback take it between two
    // periods; the one before is deleted here once the callback let go of
    // it. The audio callback stays the only caller of the live synthesizer.
    bool LoadSecondSynthLocked(const std::string& font, std::string& error)
    {
        fluid_synth_t* next = NewLoadedSynth(settings_, error, font, NewPaddedSoundFontLoader(settings_));
        if (!next)
            return false;
        fluid_synth_t* old = synth_;
        synth_ = next;
        loadedFont_ = font;
        const TSoundFontPitchMap* map = PaddedSoundFontPitchMap(font);
        padded_.store(map != nullptr);
        if (!scheduler_) {
            delete_fluid_synth(old);
            return true;
        }
        FreeReleasedSynthsLocked();
        if (!scheduler_->OfferSynth(next, map)) {
            // One offered before waits still (the stream stalls): offered
            // as soon as that one is taken.
            waiting_.push_back(next);
            stale_.push_back(old);
            return true;
        }
        stale_.push_back(old);
        // A running stream takes it within a period or two.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (Playing() && std::chrono::steady_clock::now() < deadline && !FreeReleasedSynthsLocked())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!Playing())
            FreeUnplayedSynthsLocked();
        return true;
    }

    // Deletes the synthesizers the callback let go of; true when it let go
    // of one.
    bool FreeReleasedSynthsLocked()
    {
        fluid_synth_t* released = scheduler_ ? scheduler_->TakeReleasedSynth() : nullptr;
        if (!released)
            return false;
        stale_.erase(std::remove(stale_.begin(), stale_.end(), released), stale_.end());
        delete_fluid_synth(released);
        if (!waiting_.empty() &&
            scheduler_->OfferSynth(waiting_.front(), PaddedSoundFontPitchMap(loadedFont_)))
            waiting_.erase(waiting_.begin());
        return true;
    }

    // No callback runs: the offered synthesizer is taken at the next one,
    // and the ones before may go now.
    void FreeUnplayedSynthsLocked()
    {
        for (fluid_synth_t* stale : stale_)
            delete_fluid_synth(stale);
        stale_.clear();
    }

    void UsePitchMapLocked(const std::string& font)
    {
        const TSoundFontPitchMap* map = PaddedSoundFontPitchMap(font);
        padded_.store(map != nullptr);
        if (scheduler_)
            scheduler_->SetPitchMap(map);
    }

    bool Playing() const
    {
        return driver_ != nullptr || (jack_ && jack_->Running()) || (pulse_ && pulse_->Running());
    }

    // A sound server that answered is played to through our own stream, not
    // through ALSA's plugin for it (FluidSynth's default driver here), which
    // adds its own buffering and resampling. Without one, FluidSynth's
    // drivers are tried.
    bool StartDriverLocked()
    {
        tried_.clear();
        if (StartJackStreamLocked())
            return true;
        tried_.push_back({"JACK", jackError_});
        if (StartPulseStreamLocked())
            return true;
        tried_.push_back({"sound server", pulseError_});
        std::vector<std::string> order;
        if (!configuredDriver_.empty())
            order.push_back(configuredDriver_);
        for (const char* name : FallbackDrivers)
            if (std::find(order.begin(), order.end(), name) == order.end())
                order.emplace_back(name);
        for (const std::string& name : order) {
            if (fluid_settings_str_equal(settings_, "audio.driver", name.c_str()) == 0 &&
                fluid_settings_setstr(settings_, "audio.driver", name.c_str()) != FLUID_OK) {
                tried_.push_back({name, "not built into this FluidSynth"});
                continue;
            }
            auto scheduler = NewSchedulerLocked(AheadFrames(name));
            ClearLastFluidError();
            driver_ = new_fluid_audio_driver2(settings_, RenderCallback, scheduler.get());
            if (driver_) {
                UseSchedulerLocked(std::move(scheduler), name);
                return true;
            }
            std::string why = LastFluidError();
            if (why.empty())
                why = "it did not open";
            // FluidSynth names the device; ALSA knows what is wrong with it.
            if (name == "alsa")
                if (const std::string alsa = AlsaDefaultDeviceError(); !alsa.empty())
                    why += " (" + alsa + ")";
            tried_.push_back({name, why});
        }
        return false;
    }

    // The sound server's answer and ALSA's, the two a musician can act on;
    // the other drivers are in DriversTried.
    std::string NoSoundSentence() const
    {
        std::string sentence = "no sound server answered (PulseAudio or PipeWire)";
        for (const TTried& tried : tried_)
            if (tried.Driver == "alsa")
                return sentence + ", and ALSA's default device could not be opened: " + tried.Why;
        return sentence + ", and no other audio driver opened";
    }

    static std::string DriverTitle(const std::string& driver)
    {
        if (driver == "pulseaudio")
            return "the sound server";
        if (driver == "alsa")
            return "ALSA";
        if (driver == "oss")
            return "OSS";
        if (driver == "pipewire")
            return "PipeWire";
        if (driver == "jack")
            return "JACK";
        return driver;
    }

    // Into a JACK server that answers at the synthesizer's rate, through a
    // client of its own.
    bool StartJackStreamLocked()
    {
        if (jack_) {
            jack_->Stop(); // no callback runs from here on
            underrunsBefore_ += jack_->Overruns();
        }
        jackScheduler_.store(nullptr, std::memory_order_release);
        auto stream = std::make_unique<TJackAudioStream>();
        std::string error;
        if (!stream->Start(sampleRate_, RenderJackPeriod, &jackScheduler_, error)) {
            jackError_ = error;
            return false;
        }
        auto scheduler = NewSchedulerLocked(stream->AheadFrames(), stream->PeriodFrames());
        jackScheduler_.store(scheduler.get(), std::memory_order_release);
        jack_ = std::move(stream);
        jackError_.clear();
        UseSchedulerLocked(std::move(scheduler), "jack");
        StartRetryLocked();
        return true;
    }

    bool StartPulseStreamLocked()
    {
        // The stream is started again when the server has gone away since.
        if (pulse_) {
            pulse_->Stop();
            underrunsBefore_ += pulse_->Underruns();
        }
        TPulseStream::TConfig config;
        config.SampleRate = sampleRate_;
        config.PeriodFrames = BuiltInSynthPeriodFrames;
        config.Periods = PulseStreamPeriods;
        fluid_settings_getint(settings_, "audio.realtime-prio", &config.RealtimePriority);
        // A request's first frame is heard about half the stream's latency
        // later (measured through PulseAudio and PipeWire: 17 to 22 ms of
        // 42.7 ms); the rest is the server's own buffer.
        auto scheduler = NewSchedulerLocked(PulseStreamPeriods / 2 * BuiltInSynthPeriodFrames);
        auto stream = std::make_unique<TPulseStream>();
        std::string error;
        if (!stream->Start(config, RenderPulsePeriod, scheduler.get(), error)) {
            pulseError_ = error;
            return false;
        }
        pulse_ = std::move(stream);
        pulseError_.clear();
        UseSchedulerLocked(std::move(scheduler), "pulseaudio");
        StartRetryLocked();
        return true;
    }

    // Once a stream has played, a stream that ends (the server went away,
    // or was restarted) is opened again every few seconds, so that sound
    // comes back without waiting for the next Start.
    void StartRetryLocked()
    {
        if (retry_.joinable())
            return;
        retry_ = std::thread([this] {
            std::unique_lock<std::mutex> wait(retryLock_);
            while (!retryWake_.wait_for(wait, std::chrono::seconds(StreamRetrySeconds),
                                        [this] { return retryStop_; })) {
                wait.unlock();
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    // A JACK server that came back (or came) is taken first.
                    if ((pulse_ || jack_) && !Playing() && !StartJackStreamLocked())
                        StartPulseStreamLocked();
                }
                wait.lock();
            }
        });
    }

    std::unique_ptr<TSynthScheduler> NewSchedulerLocked(int aheadFrames,
                                                        int periodFrames = BuiltInSynthPeriodFrames)
    {
        auto scheduler = std::make_unique<TSynthScheduler>(synth_, sampleRate_, periodFrames, aheadFrames);
        scheduler->SetPitchMap(PaddedSoundFontPitchMap(loadedFont_));
        return scheduler;
    }

    // The new stream's scheduler takes the messages from now on. An old one
    // stays until the process ends: the timing thread may still hold it.
    void UseSchedulerLocked(std::unique_ptr<TSynthScheduler> scheduler, const std::string& driver)
    {
        if (scheduler_)
            retired_.push_back(std::move(scheduler_));
        scheduler_ = std::move(scheduler);
        schedulerForSend_.store(scheduler_.get(), std::memory_order_release);
        driverName_ = driver;
    }

    static constexpr int StreamRetrySeconds = 3;

    std::mutex lock_;
    std::thread retry_;
    std::mutex retryLock_;
    std::condition_variable retryWake_;
    bool retryStop_ = false;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    std::unique_ptr<TPulseStream> pulse_;
    std::unique_ptr<TJackAudioStream> jack_;
    // The JACK stream's callback reads its scheduler here (RenderJackPeriod).
    std::atomic<TSynthScheduler*> jackScheduler_{nullptr};
    std::string jackError_;
    bool jackAnswered_ = false;
    int64_t underrunsBefore_ = 0; // of the streams before this one
    std::string pulseError_;
    std::unique_ptr<TSynthScheduler> scheduler_;
    std::vector<std::unique_ptr<TSynthScheduler>> retired_;
    // Synthesizers the callback still renders from or has yet to take.
    std::vector<fluid_synth_t*> stale_;
    std::vector<fluid_synth_t*> waiting_;
    std::atomic<TSynthScheduler*> schedulerForSend_{nullptr};
    std::atomic<bool> padded_{false};
    int sampleRate_ = BuiltInSynthSampleRate;
    bool serverAnswered_ = false;
    std::string configuredDriver_;
    std::string driverName_;
    std::string error_;
    struct TTried {
        std::string Driver, Why;
    };
    std::vector<TTried> tried_; // by the last Open that found nothing to sound
    // The SoundFont asked for ("" for the machine's General MIDI one), the
    // request the loaded one answers, and the file loaded.
    std::string requested_;
    std::string loadedRequest_;
    std::string loadedFont_;
    std::string soundFontError_;
    int users_ = 0;
};

} // namespace

TFluidOutput::~TFluidOutput() { Close(); }

bool TFluidOutput::Open()
{
    if (open_.load())
        return true;
    if (!TFluidEngine::Instance().Acquire())
        return false;
    open_.store(true);
    return true;
}

// Through the queue like every message: one sent at once must not overtake
// the notes that wait there for their due time (a transposition's
// all-notes-off would reach the synthesizer before them and miss them).
void TFluidOutput::SendShort(uint32_t message)
{
    if (!open_.load(std::memory_order_acquire))
        return;
    if (TSynthScheduler* scheduler = TFluidEngine::Instance().Scheduler())
        scheduler->PushNow(message, MonotonicNowNs());
}

void TFluidOutput::SendShortAt(uint32_t message, int64_t dueNs)
{
    CallRealTimeHook(TRealTimeThread::kTiming);
    if (!open_.load(std::memory_order_acquire))
        return;
    TSynthScheduler* scheduler = TFluidEngine::Instance().Scheduler();
    // A due time far from now is on another clock (a virtual one): play it now.
    const int64_t now = MonotonicNowNs();
    if (scheduler == nullptr)
        return;
    if (FarFromNow(dueNs, now))
        scheduler->PushNow(message, now);
    else
        scheduler->Push(message, dueNs);
}

bool TFluidOutput::Reset()
{
    if (!open_.load())
        return false;
    TSynthScheduler* scheduler = TFluidEngine::Instance().Scheduler();
    if (scheduler == nullptr)
        return false;
    const int64_t now = MonotonicNowNs();
    bool ok = true;
    for (const TChannelControl& control : ResetSequence())
        ok = scheduler->PushNow(control.Message(), now) && ok;
    return ok;
}

bool TFluidOutput::Close()
{
    if (!open_.exchange(false))
        return true;
    TFluidEngine::Instance().Release();
    return true;
}

bool TFluidOutput::IsOpen() const { return open_.load(); }

bool WarmUpBuiltInSynth(const std::string& soundFont, std::string& error)
{
    return TFluidEngine::Instance().Load(soundFont, error);
}

TBuiltInSynthTiming BuiltInSynthTiming() { return TFluidEngine::Instance().Timing(); }

std::string BuiltInSynthSoundServer() { return TFluidEngine::Instance().SoundServer(); }

std::string BuiltInSynthDriverName() { return TFluidEngine::Instance().DriverName(); }

std::string BuiltInSynthError() { return TFluidEngine::Instance().Error(); }

std::vector<std::string> BuiltInSynthDriversTried() { return TFluidEngine::Instance().DriversTried(); }

std::string BuiltInSynthState() { return TFluidEngine::Instance().State(); }

bool BuiltInSynthSounding() { return TFluidEngine::Instance().Sounding(); }

void SetBuiltInSynthSoundFont(const std::string& path) { TFluidEngine::Instance().RequestSoundFont(path); }

std::string BuiltInSynthSoundFont() { return TFluidEngine::Instance().LoadedSoundFont(); }

std::string BuiltInSynthSoundFontError() { return TFluidEngine::Instance().SoundFontError(); }

bool ReloadBuiltInSynthSoundFont(std::string& error) { return TFluidEngine::Instance().Reload(error); }
