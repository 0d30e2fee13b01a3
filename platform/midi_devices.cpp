/*
 * Maps a device number to an output: the built-in synthesizer number gets FluidSynth, any other an
 * RtMidi port.
 */
#include "midi_devices.h"

#include "fluid_output.h"
#include "rtmidi_output.h"

std::vector<std::string> MidiOutputNames() { return ListRtMidiOutputs().Names; }

std::unique_ptr<TMidiOutput> CreateMidiOutput(int32_t deviceId)
{
    if (deviceId == BuiltInSynthDevice)
        return std::make_unique<TFluidOutput>();
    return std::make_unique<TRtMidiOutput>(deviceId);
}
