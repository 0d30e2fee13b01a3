#include "fluid_output.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "fluid_common.h"
#include "midi_message.h"
#include "padded_soundfont.h"
#include "pulse_stream.h"
#include "real_timer_service.h"
#include "sound_server.h"
#include "soundfont.h"
#include "synth_master_gain.h"
#include "synth_scheduler.h"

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

void RenderPulsePeriod(void* data, int64_t nowNs, int frames, float* left, float* right)
{
    float* out[2] = {left, right};
    static_cast<TSynthScheduler*>(data)->Process(nowNs, frames, 0, nullptr, 2, out);
    ApplyBuiltInSynthMasterGain(frames, 2, out);
}

// Plays a message at once. A note starts past its sample's pad, as it
// would without one.
void SendNow(fluid_synth_t* synth, bool padded, uint32_t message)
{
    const auto status = static_cast<uint8_t>(message);
    if (padded && StatusKind(status) == StatusNoteOn && (message >> 16 & 0x7F) != 0)
        fluid_synth_set_gen(synth, StatusChannel(status), GEN_STARTADDROFS,
                            static_cast<float>(SoundFontPadPoints));
    SendShortToSynth(synth, message);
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
        std::lock_guard<std::mutex> guard(lock_);
        if (pulse_)
            pulse_->Stop();
        if (driver_)
            delete_fluid_audio_driver(driver_);
        schedulerForSend_.store(nullptr);
        scheduler_.reset();
        if (synth_)
            delete_fluid_synth(synth_);
        if (settings_)
            delete_fluid_settings(settings_);
    }

    // Loads, and starts the stream to a sound server, which then plays
    // silence until the first Open: by then its clock has settled.
    bool Load(std::string& error)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!LoadLocked(error))
            return false;
        if (serverAnswered_ && !Playing())
            StartPulseStreamLocked(); // a failure is Open's to report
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
        if (!Playing() && !StartDriverLocked()) {
            error_ = "no audio device could be opened: " +
                     (pulseError_.empty() ? LastFluidError() : pulseError_ + "; " + LastFluidError());
            return false;
        }
        if (users_++ == 0)
            fluid_synth_system_reset(synth_); // a fresh synthesizer for every play
        error_.clear();
        return true;
    }

    // Silences: what is queued is dropped, every voice stops and the
    // controllers are reset. The stream goes on.
    void Release()
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (users_ == 0)
            return;
        --users_;
        if (scheduler_)
            scheduler_->RequestSilence();
        for (const TChannelControl& control : ResetSequence())
            fluid_synth_cc(synth_, control.Channel, control.Controller, 0);
        fluid_synth_all_sounds_off(synth_, -1);
    }

    // The synthesizer, once loaded it stays for the process.
    fluid_synth_t* Synth() const { return synthForSend_.load(std::memory_order_acquire); }
    // The stream's scheduler, once started it stays for the process.
    TSynthScheduler* Scheduler() const { return schedulerForSend_.load(std::memory_order_acquire); }
    bool Padded() const { return padded_.load(std::memory_order_acquire); }

    TBuiltInSynthTiming Timing()
    {
        std::lock_guard<std::mutex> guard(lock_);
        TBuiltInSynthTiming timing;
        if (!scheduler_)
            return timing;
        const TSchedulerStats stats = scheduler_->Stats();
        timing.SampleRate = scheduler_->SampleRate();
        timing.PeriodFrames = BuiltInSynthPeriodFrames;
        timing.LeadNs = scheduler_->LeadNs();
        timing.SampleAccurate = padded_.load();
        timing.LateEvents = stats.LateEvents;
        timing.DroppedEvents = stats.DroppedEvents;
        timing.Callbacks = stats.Callbacks;
        timing.Frames = stats.Frames;
        timing.DriftPpm = stats.DriftPpm;
        timing.AnchorJumps = stats.AnchorJumps;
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
            const int serverRate = SoundServerSampleRate();
            serverAnswered_ = serverRate > 0;
            sampleRate_ = serverAnswered_ ? serverRate : BuiltInSynthSampleRate;
            settings_ = NewTikaremFluidSettings(sampleRate_);
            if (!settings_) {
                error = "FluidSynth could not create its settings";
                return false;
            }
            fluid_settings_setint(settings_, "audio.period-size", BuiltInSynthPeriodFrames);
            fluid_settings_setint(settings_, "audio.periods", BuiltInSynthPeriods);
            char* driver = nullptr;
            if (fluid_settings_dupstr(settings_, "audio.driver", &driver) == FLUID_OK && driver)
                configuredDriver_ = driver;
            fluid_free(driver);
        }
        const std::string font = WantedSoundFont();
        synth_ = NewLoadedSynth(settings_, error, font, NewPaddedSoundFontLoader(settings_));
        if (!synth_)
            return false;
        loadedRequest_ = requested_;
        loadedFont_ = font;
        UsePitchMapLocked(font);
        synthForSend_.store(synth_, std::memory_order_release);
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
        const int oldId =
            fluid_synth_get_sfont(synth_, 0) ? fluid_sfont_get_id(fluid_synth_get_sfont(synth_, 0)) : -1;
        if (font.empty() || fluid_synth_sfload(synth_, font.c_str(), 1) == FLUID_FAILED) {
            soundFontError_ = "the SoundFont " + font + " could not be loaded: " + LastFluidError();
            return;
        }
        if (oldId >= 0)
            fluid_synth_sfunload(synth_, oldId, 1);
        loadedFont_ = font;
        soundFontError_.clear();
        UsePitchMapLocked(font);
    }

    void UsePitchMapLocked(const std::string& font)
    {
        const TSoundFontPitchMap* map = PaddedSoundFontPitchMap(font);
        padded_.store(map != nullptr);
        if (scheduler_)
            scheduler_->SetPitchMap(map);
    }

    bool Playing() const { return driver_ != nullptr || (pulse_ && pulse_->Running()); }

    // A sound server that answered is played to through our own stream, not
    // through ALSA's plugin for it (FluidSynth's default driver here), which
    // adds its own buffering and resampling. Without one, FluidSynth's
    // drivers are tried.
    bool StartDriverLocked()
    {
        if (serverAnswered_ && StartPulseStreamLocked())
            return true;
        std::vector<std::string> order;
        if (!configuredDriver_.empty())
            order.push_back(configuredDriver_);
        for (const char* name : FallbackDrivers)
            if (std::find(order.begin(), order.end(), name) == order.end())
                order.emplace_back(name);
        for (const std::string& name : order) {
            if (fluid_settings_str_equal(settings_, "audio.driver", name.c_str()) == 0 &&
                fluid_settings_setstr(settings_, "audio.driver", name.c_str()) != FLUID_OK)
                continue; // not built into this FluidSynth
            auto scheduler = NewSchedulerLocked(AheadFrames(name));
            driver_ = new_fluid_audio_driver2(settings_, RenderCallback, scheduler.get());
            if (driver_) {
                UseSchedulerLocked(std::move(scheduler), name);
                return true;
            }
        }
        return false;
    }

    bool StartPulseStreamLocked()
    {
        // The stream is started again when the server has gone away since.
        if (pulse_)
            pulse_->Stop();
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
        return true;
    }

    std::unique_ptr<TSynthScheduler> NewSchedulerLocked(int aheadFrames)
    {
        auto scheduler =
            std::make_unique<TSynthScheduler>(synth_, sampleRate_, BuiltInSynthPeriodFrames, aheadFrames);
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

    std::mutex lock_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    std::atomic<fluid_synth_t*> synthForSend_{nullptr};
    fluid_audio_driver_t* driver_ = nullptr;
    std::unique_ptr<TPulseStream> pulse_;
    std::string pulseError_;
    std::unique_ptr<TSynthScheduler> scheduler_;
    std::vector<std::unique_ptr<TSynthScheduler>> retired_;
    std::atomic<TSynthScheduler*> schedulerForSend_{nullptr};
    std::atomic<bool> padded_{false};
    int sampleRate_ = BuiltInSynthSampleRate;
    bool serverAnswered_ = false;
    std::string configuredDriver_;
    std::string driverName_;
    std::string error_;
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

void TFluidOutput::SendShort(uint32_t message)
{
    // fluid_synth_* calls are thread-safe; the synthesizer outlives every output.
    if (open_.load(std::memory_order_acquire)) {
        TFluidEngine& engine = TFluidEngine::Instance();
        SendNow(engine.Synth(), engine.Padded(), message);
    }
}

void TFluidOutput::SendShortAt(uint32_t message, int64_t dueNs)
{
    if (!open_.load(std::memory_order_acquire))
        return;
    TSynthScheduler* scheduler = TFluidEngine::Instance().Scheduler();
    // A due time far from now is on another clock (a virtual one): play it now.
    const int64_t now = MonotonicNowNs();
    constexpr int64_t Far = 1'000'000'000;
    if (scheduler == nullptr || dueNs == 0 || dueNs < now - Far || dueNs > now + Far ||
        !scheduler->Push(message, dueNs))
        SendShort(message);
}

bool TFluidOutput::Reset()
{
    if (!open_.load())
        return false;
    fluid_synth_t* synth = TFluidEngine::Instance().Synth();
    bool ok = true;
    for (const TChannelControl& control : ResetSequence())
        ok = fluid_synth_cc(synth, control.Channel, control.Controller, 0) == FLUID_OK && ok;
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

bool WarmUpBuiltInSynth(std::string& error) { return TFluidEngine::Instance().Load(error); }

TBuiltInSynthTiming BuiltInSynthTiming() { return TFluidEngine::Instance().Timing(); }

std::string BuiltInSynthDriverName() { return TFluidEngine::Instance().DriverName(); }

std::string BuiltInSynthError() { return TFluidEngine::Instance().Error(); }

void SetBuiltInSynthSoundFont(const std::string& path) { TFluidEngine::Instance().RequestSoundFont(path); }

std::string BuiltInSynthSoundFont() { return TFluidEngine::Instance().LoadedSoundFont(); }

std::string BuiltInSynthSoundFontError() { return TFluidEngine::Instance().SoundFontError(); }
