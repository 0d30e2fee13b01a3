// The system's MIDI outputs: the built-in synthesizer (device -1, the
// default) and the MIDI ports (devices 0, 1, ...): first the ALSA
// sequencer's, then, where a JACK server answers, the program's own port as
// it is patched (JackOwnPortChoice) and the server's MIDI inputs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/midi_output.h"

enum class TMidiPortKind {
    AlsaSequencer, // played through RtMidi, each message as it is sent
    Jack,          // played through the JACK library, each message at its frame
};

struct TMidiPort {
    std::string Name;
    TMidiPortKind Kind = TMidiPortKind::AlsaSequencer;
};

// The ports of this moment, index = device number. A machine without an ALSA
// sequencer or without a JACK server contributes none of that kind.
std::vector<TMidiPort> ListMidiPorts();
// Their names, index = device number (what the window's menu shows).
std::vector<std::string> MidiOutputNames();
// The output for a device number; never null (an unknown device gives an
// output that fails to open). A port is found again by its name at Open.
std::unique_ptr<TMidiOutput> CreateMidiOutput(int32_t deviceId);
// The output for a port.
std::unique_ptr<TMidiOutput> CreateMidiOutput(const TMidiPort& port);
