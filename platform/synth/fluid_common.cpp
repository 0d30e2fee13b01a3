#include "fluid_common.h"

#include <array>
#include <atomic>
#include <mutex>

#include "engine/midi_message.h"
#include "fluid_library.h"
#include "padded_soundfont.h"
#include "soundfont.h"

namespace {

// FluidSynth logs from the audio thread too (a missing preset, too many
// voices): the hook copies the text into a few fixed slots, each guarded by
// its own sequence number, and never locks or allocates.
constexpr std::size_t LogSlots = 8;
constexpr std::size_t LogTextSize = 256;

struct TLogSlot {
    std::atomic<uint32_t> Sequence{0}; // odd while being written
    std::array<char, LogTextSize> Text{};
};

std::array<TLogSlot, LogSlots> logSlots;
std::atomic<uint64_t> logClaimed{0};
std::atomic<uint64_t> logWritten{0}; // the messages up to here are complete
std::atomic<uint64_t> logClearedAt{0};

void KeepLog(int level, const char* message, void*)
{
    if (level > FLUID_WARN || !message)
        return;
    const uint64_t index = logClaimed.fetch_add(1, std::memory_order_acq_rel);
    TLogSlot& slot = logSlots[index % LogSlots];
    const uint32_t sequence = slot.Sequence.load(std::memory_order_relaxed);
    slot.Sequence.store(sequence + 1, std::memory_order_relaxed);
    // Release stores rather than a fence (which ThreadSanitizer cannot
    // follow): no reader sees a character without the odd sequence before it.
    std::size_t i = 0;
    for (; i + 1 < LogTextSize && message[i] != '\0'; ++i)
        std::atomic_ref<char>(slot.Text[i]).store(message[i], std::memory_order_release);
    std::atomic_ref<char>(slot.Text[i]).store('\0', std::memory_order_release);
    slot.Sequence.store(sequence + 2, std::memory_order_release);
    uint64_t written = logWritten.load(std::memory_order_relaxed);
    while (written < index + 1 &&
           !logWritten.compare_exchange_weak(written, index + 1, std::memory_order_acq_rel))
        ;
}

} // namespace

void CaptureFluidLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, KeepLog, nullptr);
    });
}

std::string LastFluidError()
{
    for (;;) {
        const uint64_t written = logWritten.load(std::memory_order_acquire);
        if (written == 0 || written <= logClearedAt.load(std::memory_order_acquire))
            return {};
        const TLogSlot& slot = logSlots[(written - 1) % LogSlots];
        const uint32_t before = slot.Sequence.load(std::memory_order_acquire);
        if (before & 1)
            continue;
        std::array<char, LogTextSize> text{};
        for (std::size_t i = 0; i < LogTextSize; ++i)
            text[i] = std::atomic_ref<char>(const_cast<char&>(slot.Text[i])).load(std::memory_order_acquire);
        // Acquire loads keep the check below after them.
        if (slot.Sequence.load(std::memory_order_relaxed) == before &&
            logWritten.load(std::memory_order_acquire) == written)
            return std::string(text.data());
    }
}

void ClearLastFluidError()
{
    logClearedAt.store(logWritten.load(std::memory_order_acquire), std::memory_order_release);
}

fluid_settings_t* NewTikaremFluidSettings(int sampleRate)
{
    CaptureFluidLog();
    fluid_settings_t* settings = new_fluid_settings();
    if (!settings)
        return nullptr;
    fluid_settings_setnum(settings, "synth.sample-rate", sampleRate);
    fluid_settings_setnum(settings, "synth.gain", TikaremSynthGain);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    // Samples are loaded with the SoundFont, never on a program change: a
    // program change is played on the timing thread and must not read files.
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 0);
    return settings;
}

std::string FluidSettingsError()
{
    const std::string notLoaded = FluidSynthLoadError();
    return notLoaded.empty() ? "FluidSynth could not create its settings" : notLoaded;
}

fluid_synth_t* NewLoadedSynth(fluid_settings_t* settings, std::string& error, const std::string& soundFont,
                              fluid_sfloader_t* firstLoader)
{
    const std::string path = soundFont.empty() ? FindGeneralMidiSoundFont() : soundFont;
    if (path.empty()) {
        error = "no General MIDI SoundFont found (install timgm6mb-soundfont or fluid-soundfont-gm)";
        if (firstLoader)
            delete_fluid_sfloader(firstLoader);
        return nullptr;
    }
    // Checked before FluidSynth opens it: it would block on a FIFO, and
    // crash on some damaged samples.
    std::string why;
    if (!CheckSoundFontFile(path, why)) {
        error = "the SoundFont " + path + " cannot be used: " + why;
        if (firstLoader)
            delete_fluid_sfloader(firstLoader);
        return nullptr;
    }
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (!synth) {
        error = "the synthesizer could not be created: " + LastFluidError();
        if (firstLoader)
            delete_fluid_sfloader(firstLoader);
        return nullptr;
    }
    if (firstLoader)
        fluid_synth_add_sfloader(synth, firstLoader);
    if (fluid_synth_sfload(synth, path.c_str(), 1) == FLUID_FAILED) {
        error = "the SoundFont " + path + " could not be loaded: " + LastFluidError();
        delete_fluid_synth(synth);
        return nullptr;
    }
    return synth;
}

void SendShortToSynth(fluid_synth_t* synth, uint32_t message)
{
    uint8_t bytes[3] = {0, 0, 0};
    if (!synth || PackShortMessage(message, bytes) == 0)
        return;
    const int channel = StatusChannel(bytes[0]);
    const int data1 = bytes[1];
    const int data2 = bytes[2];
    switch (StatusKind(bytes[0])) {
    case StatusNoteOff:
        fluid_synth_noteoff(synth, channel, data1);
        break;
    case StatusNoteOn:
        if (data2 == 0)
            fluid_synth_noteoff(synth, channel, data1);
        else
            fluid_synth_noteon(synth, channel, data1, data2);
        break;
    case StatusKeyPressure:
        fluid_synth_key_pressure(synth, channel, data1, data2);
        break;
    case StatusControlChange:
        fluid_synth_cc(synth, channel, data1, data2);
        break;
    case StatusProgramChange:
        fluid_synth_program_change(synth, channel, data1);
        break;
    case StatusChannelPressure:
        fluid_synth_channel_pressure(synth, channel, data1);
        break;
    case StatusPitchBend:
        fluid_synth_pitch_bend(synth, channel, data1 | data2 << 7);
        break;
    default: // system messages
        if (bytes[0] == StatusSystemReset)
            fluid_synth_system_reset(synth);
        break;
    }
}
