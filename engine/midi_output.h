// The MIDI output the player plays through: one small interface that the
// engine owns. The platform implements it for the built-in synthesizer and
// for the system's MIDI ports (midi_devices.h); TRecordingOutput
// (recording_output.h) records instead of playing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// A clock of an output's own that the player keeps its timeline on while it
// plays to that output: the JACK server's frames, so that a message due at a
// time lands on exactly the frame of that time however the sound card's
// clock drifts against the monotonic clock. Its times are nanoseconds on
// the output's frames (frames x 10^9 / rate); the timer service still wakes
// the timing thread, on its own clock, at WakeAt. Both calls come from the
// timing thread's per-beat path: they lock and allocate nothing.
class TOutputClock {
public:
    virtual ~TOutputClock() = default;
    // The earliest time on this clock that a message sent at `serviceNs` on
    // the timer service's clock can still be placed at.
    virtual int64_t EarliestAt(int64_t serviceNs) const = 0;
    // When, on the timer service's clock, to send a message due at `clockNs`
    // so that it reaches the output in time for its place.
    virtual int64_t WakeAt(int64_t clockNs) const = 0;
    // Where the point `clockNs` of this clock lies on the timer service's
    // clock (WakeAt without the lead): the due time of the same moment for an
    // output that takes the service's clock while the play keeps its
    // timeline on this one.
    virtual int64_t ServiceNsAt(int64_t clockNs) const = 0;
};

class TMidiOutput {
public:
    virtual ~TMidiOutput() = default;

    // False when the device cannot be opened; the output then stays closed.
    virtual bool Open() = 0;
    // A short message: status in the lowest byte, then data 1 and data 2.
    // Lost on a closed output. Safe to call from the timing thread and the
    // window thread at the same time.
    virtual void SendShort(uint32_t message) = 0;
    // The same message from the timing thread, due at dueNs on the output's
    // Clock() when it has one, else on the timer service's clock (the due
    // time of the timer whose callback sends it).
    // Outputs that can place a message in time (the built-in synthesizer,
    // JACK ports) do; the others send it now, which is what this default does.
    virtual void SendShortAt(uint32_t message, int64_t /*dueNs*/) { SendShort(message); }
    // Silences every channel: all notes off and all sound off on all 16
    // channels, then a reset of controllers. False when that fails.
    virtual bool Reset() = 0;
    // False when closing fails; the output counts as closed either way.
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;
    // The clock of the output's own that due times are on, while it is open;
    // null for an output that takes the timer service's clock (the default).
    // The clock lives as long as the output.
    virtual const TOutputClock* Clock() const { return nullptr; }
};

// The device number of the built-in synthesizer; the system's MIDI ports are
// 0, 1, ...
inline constexpr int32_t BuiltInSynthDevice = -1;

// Makes the output for a device number. The program's factory
// (SystemOutputFactory in the platform) gives the built-in synthesizer and
// the system's ports; tests and the renderer give outputs of their own.
using TOutputFactory = std::function<std::unique_ptr<TMidiOutput>(int32_t deviceId)>;

// Makes the output that carries the MIDI clock on a port of its own, beside
// the output the notes play through (`notes`, opened already, or null). It
// may share the notes' output and its Clock() (the program's, for the JACK
// port Tikarem:clock beside a JACK output); it is closed and destroyed
// before `notes` is. Unset: no such output.
using TClockOutputFactory = std::function<std::unique_ptr<TMidiOutput>(TMidiOutput* notes)>;
