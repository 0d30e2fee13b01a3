#include "fluid_output.h"

#include <mutex>
#include <vector>

#include "fluid_common.h"
#include "midi_message.h"
#include "soundfont.h"

namespace {

// Audio drivers tried after the configured one, in this order. JACK and SDL
// are left out on purpose: they may start a server or pick a dummy device.
const char* const FallbackDrivers[] = {"pipewire", "pulseaudio", "alsa", "oss"};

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
        if (driver_)
            delete_fluid_audio_driver(driver_);
        if (synth_)
            delete_fluid_synth(synth_);
        if (settings_)
            delete_fluid_settings(settings_);
    }

    bool Load(std::string& error)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return LoadLocked(error);
    }

    // Starts the audio for one more user.
    bool Acquire()
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::string error;
        if (!LoadLocked(error)) {
            error_ = error;
            return false;
        }
        SwapSoundFontLocked();
        if (!driver_ && !StartDriverLocked()) {
            error_ = "no audio device could be opened: " + LastFluidError();
            return false;
        }
        if (users_++ == 0)
            fluid_synth_system_reset(synth_); // a fresh synthesizer for every play
        error_.clear();
        return true;
    }

    // Silences, and stops the audio when the last user leaves.
    void Release()
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (users_ == 0)
            return;
        fluid_synth_all_sounds_off(synth_, -1);
        if (--users_ == 0 && driver_) {
            delete_fluid_audio_driver(driver_);
            driver_ = nullptr;
        }
    }

    // The synthesizer, once loaded it stays for the process.
    fluid_synth_t* Synth() const { return synthForSend_.load(std::memory_order_acquire); }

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
            settings_ = NewTikaremFluidSettings(BuiltInSynthSampleRate);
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
        synth_ = NewLoadedSynth(settings_, error, font);
        if (!synth_)
            return false;
        loadedRequest_ = requested_;
        loadedFont_ = font;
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
    }

    bool StartDriverLocked()
    {
        std::vector<std::string> order;
        if (!configuredDriver_.empty())
            order.push_back(configuredDriver_);
        for (const char* name : FallbackDrivers)
            if (configuredDriver_ != name)
                order.emplace_back(name);
        for (const std::string& name : order) {
            if (fluid_settings_str_equal(settings_, "audio.driver", name.c_str()) == 0 &&
                fluid_settings_setstr(settings_, "audio.driver", name.c_str()) != FLUID_OK)
                continue; // not built into this FluidSynth
            driver_ = new_fluid_audio_driver(settings_, synth_);
            if (driver_) {
                driverName_ = name;
                return true;
            }
        }
        return false;
    }

    std::mutex lock_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    std::atomic<fluid_synth_t*> synthForSend_{nullptr};
    fluid_audio_driver_t* driver_ = nullptr;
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
    if (open_.load(std::memory_order_acquire))
        SendShortToSynth(TFluidEngine::Instance().Synth(), message);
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

std::string BuiltInSynthDriverName() { return TFluidEngine::Instance().DriverName(); }

std::string BuiltInSynthError() { return TFluidEngine::Instance().Error(); }

void SetBuiltInSynthSoundFont(const std::string& path) { TFluidEngine::Instance().RequestSoundFont(path); }

std::string BuiltInSynthSoundFont() { return TFluidEngine::Instance().LoadedSoundFont(); }

std::string BuiltInSynthSoundFontError() { return TFluidEngine::Instance().SoundFontError(); }
