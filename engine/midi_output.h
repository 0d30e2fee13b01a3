// The MIDI output the player plays through: one small interface that the
// engine owns. The platform implements it for the built-in synthesizer and
// for the system's MIDI ports (midi_devices.h); TRecordingOutput
// (recording_output.h) records instead of playing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class TMidiOutput {
public:
    virtual ~TMidiOutput() = default;

    // False when the device cannot be opened; the output then stays closed.
    virtual bool Open() = 0;
    // A short message: status in the lowest byte, then data 1 and data 2.
    // Lost on a closed output. Safe to call from the timing thread and the
    // window thread at the same time.
    virtual void SendShort(uint32_t message) = 0;
    // The same message from the timing thread, due at dueNs on the timer
    // service's clock (the due time of the timer whose callback sends it).
    // Outputs that can place a message in time (the built-in synthesizer,
    // JACK ports) do; the others send it now, which is what this default does.
    virtual void SendShortAt(uint32_t message, int64_t /*dueNs*/) { SendShort(message); }
    // Silences every channel: all notes off and all sound off on all 16
    // channels, then a reset of controllers. False when that fails.
    virtual bool Reset() = 0;
    // False when closing fails; the output counts as closed either way.
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;
};

// The device number of the built-in synthesizer; the system's MIDI ports are
// 0, 1, ...
inline constexpr int32_t BuiltInSynthDevice = -1;

// Makes the output for a device number. The program's factory
// (SystemOutputFactory in the platform) gives the built-in synthesizer and
// the system's ports; tests and the renderer give outputs of their own.
using TOutputFactory = std::function<std::unique_ptr<TMidiOutput>(int32_t deviceId)>;
