// The system's MIDI outputs: the built-in synthesizer (device -1, the
// default) and the ALSA/JACK MIDI ports (devices 0, 1, ...).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi_output.h"

// The names of the external ports, index = device number. Empty when the
// machine has no ALSA sequencer.
std::vector<std::string> MidiOutputNames();
// The output for a device number; never null (an unknown device gives an
// output that fails to open).
std::unique_ptr<TMidiOutput> CreateMidiOutput(int32_t deviceId);
