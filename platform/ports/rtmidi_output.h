// The ALSA sequencer's MIDI outputs, through RtMidi. (RtMidi can reach JACK
// ports too, but writes every message at the start of the next cycle;
// jack_output.h writes them at their frames. The benchmark still compares.)
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/midi_output.h"

class RtMidiOut;

enum class TRtMidiApi {
    AlsaSequencer,
    Jack, // the default JACK server
};

// The output ports of this moment that the API offers. An API that is
// missing on the machine (no ALSA sequencer, no JACK server) offers nothing.
std::vector<std::string> ListRtMidiOutputs(TRtMidiApi api);

// The port of that name and API. Open finds the port again by its name
// (ports come and go, and the numbers shift), and fails when it is gone.
class TRtMidiOutput final : public TMidiOutput {
public:
    TRtMidiOutput(TRtMidiApi api, std::string portName);
    ~TRtMidiOutput() override;
    TRtMidiOutput(const TRtMidiOutput&) = delete;
    TRtMidiOutput& operator=(const TRtMidiOutput&) = delete;

    bool Open() override;
    void SendShort(uint32_t message) override;
    bool Reset() override;
    bool Close() override;
    bool IsOpen() const override;

    const std::string& PortName() const { return portName_; }

private:
    bool SendLocked(uint32_t message);

    TRtMidiApi api_;
    std::string portName_;
    mutable std::mutex lock_; // the two threads' sends, and Open/Close
    std::unique_ptr<RtMidiOut> out_;
};
