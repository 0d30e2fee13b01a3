// The external MIDI outputs: ALSA sequencer ports and JACK MIDI ports,
// through RtMidi.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi_output.h"

class RtMidiOut;

// The output ports of this moment: first the ALSA sequencer's, then JACK's.
// An API that is missing on the machine (no ALSA sequencer, no JACK server)
// contributes nothing.
struct TRtMidiPortList {
    struct TPort {
        int Api = 0;            // RtMidi::Api
        unsigned int Index = 0; // port number within that API
    };
    std::vector<std::string> Names;
    std::vector<TPort> Ports; // parallel to Names
};
TRtMidiPortList ListRtMidiOutputs();

// Device `deviceId` of the list at construction. Open finds the port again by
// its name (ports come and go, and the numbers shift), and fails when it is
// gone or the id was unknown.
class TRtMidiOutput final : public TMidiOutput {
public:
    explicit TRtMidiOutput(int32_t deviceId);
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

    std::string portName_;
    mutable std::mutex lock_; // the two threads' sends, and Open/Close
    std::unique_ptr<RtMidiOut> out_;
};
