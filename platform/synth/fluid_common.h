// What the live and the offline use of FluidSynth share: its settings, the
// loading of the SoundFont, and the short-message decoding.
#pragma once

#include <cstdint>
#include <string>

#include <fluidsynth.h>

// FluidSynth prints its errors and warnings on standard error by default;
// the program keeps the last one for its own error texts instead.
void CaptureFluidLog();
std::string LastFluidError();
// Forgets the last one, so that a call that fails without saying why is
// not blamed on an earlier message.
void ClearLastFluidError();

// Settings for one synthesizer at `sampleRate` Hz: one rendering thread,
// the program's output gain. Null when FluidSynth fails or cannot be loaded;
// FluidSettingsError() then says which.
fluid_settings_t* NewTikaremFluidSettings(int sampleRate);
std::string FluidSettingsError();

// The synthesizer with a General MIDI SoundFont loaded: `soundFont`, or,
// when that is empty, the machine's (FindGeneralMidiSoundFont). Null, with the
// reason in `error`, when there is no SoundFont or it does not load.
// `firstLoader`, when given, is tried before FluidSynth's own loader and
// belongs to the synthesizer from then on.
fluid_synth_t* NewLoadedSynth(fluid_settings_t* settings, std::string& error,
                              const std::string& soundFont = {}, fluid_sfloader_t* firstLoader = nullptr);

// Plays one short message (status in the lowest byte) on the synthesizer.
// Messages that cannot be sent as they are are dropped; the system reset
// message resets the synthesizer.
void SendShortToSynth(fluid_synth_t* synth, uint32_t message);

// The output level of the built-in synthesizer (FluidSynth's own default,
// 0.2, is quiet next to other programs; 0.5 keeps dense drum parts from
// clipping).
inline constexpr double TikaremSynthGain = 0.5;
