// The built-in synthesizer as a MIDI output (device -1): FluidSynth with the
// General MIDI SoundFont, played through the system's sound server.
//
// The synthesizer and its SoundFont are loaded once per process, at the first
// Open (or by WarmUpBuiltInSynth), and kept: loading takes a tenth of a
// second or more, and the player opens its output at every Start. Open starts
// the audio driver and resets the synthesizer to its start state (programs,
// controllers); Close silences every voice and stops the audio driver, so the
// sound device is free while nothing plays. All built-in outputs share the one
// synthesizer.
#pragma once

#include <atomic>
#include <string>

#include "midi_output.h"

// The audio period: events take effect at the start of the next period that
// FluidSynth renders, so one period is the jitter the synthesizer adds, and
// the periods together are its output latency.
inline constexpr int BuiltInSynthPeriodFrames = 128; // 2.9 ms at 44.1 kHz
inline constexpr int BuiltInSynthPeriods = 4;        // 11.6 ms of buffer
inline constexpr int BuiltInSynthSampleRate = 44100;

class TFluidOutput final : public TMidiOutput {
public:
    TFluidOutput() = default;
    ~TFluidOutput() override;
    TFluidOutput(const TFluidOutput&) = delete;
    TFluidOutput& operator=(const TFluidOutput&) = delete;

    // False without a SoundFont, when FluidSynth fails, or when no audio
    // driver opens (the configured one first, then PipeWire, PulseAudio,
    // ALSA and OSS).
    bool Open() override;
    void SendShort(uint32_t message) override;
    bool Reset() override;
    bool Close() override;
    bool IsOpen() const override;

private:
    std::atomic<bool> open_{false};
};

// Loads the synthesizer and its SoundFont without opening the sound device,
// so that the first Open is fast; may be called from any thread. False, with
// the reason, when that fails.
bool WarmUpBuiltInSynth(std::string& error);
// The audio driver that the last successful Open started ("" before that).
std::string BuiltInSynthDriverName();
// Why the last Open of the built-in synthesizer failed ("" when it did not).
std::string BuiltInSynthError();

// The SoundFont the built-in synthesizer plays from the next Open on: a
// .sf2 or .sf3 file, or "" for the machine's General MIDI SoundFont. A
// SoundFont is swapped only while no output is open; one that does not load
// leaves the one before in place (BuiltInSynthSoundFontError says why).
void SetBuiltInSynthSoundFont(const std::string& path);
// The file loaded now ("" before the first load).
std::string BuiltInSynthSoundFont();
std::string BuiltInSynthSoundFontError();
