// MIDI outputs: the built-in synthesizer (device -1, the default) and the
// ALSA/JACK MIDI ports (devices 0, 1, ...), behind one small interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TMidiOutput {
public:
    virtual ~TMidiOutput() = default;

    // False when the device cannot be opened; the output then stays closed.
    virtual bool Open() = 0;
    // A short message: status in the lowest byte, then data 1 and data 2.
    // Lost on a closed output. Safe to call from the timing thread and the
    // window thread at the same time.
    virtual void SendShort(uint32_t message) = 0;
    // Silences every channel: all notes off and all sound off on all 16
    // channels, then a reset of controllers. False when that fails.
    virtual bool Reset() = 0;
    // False when closing fails; the output counts as closed either way.
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;
};

inline constexpr int32_t BuiltInSynthDevice = -1;

// The names of the external ports, index = device number. Empty when the
// machine has no ALSA sequencer.
std::vector<std::string> MidiOutputNames();
// The output for a device number; never null (an unknown device gives an
// output that fails to open).
std::unique_ptr<TMidiOutput> CreateMidiOutput(int32_t deviceId);
