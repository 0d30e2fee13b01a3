// The program's MIDI input, for a footswitch or a pad: the ALSA sequencer's
// port "Tikarem:in" (through RtMidi) when the machine has a sequencer, and
// the input port of the program's own JACK client ("Tikarem:in", see
// jack_midi_port.h) whenever that is registered.
//
// Threads: RtMidi reads the sequencer on a thread of its own; the JACK
// callback only pushes into a fixed ring, which a thread of this input's
// empties. Both call the handler with notes and controllers only (clock,
// active sensing and the like never reach it), so the handler must be safe
// to call from either; the window's posts a queued call to itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class RtMidiIn;

class TMidiInput {
public:
    using THandler = std::function<void(uint32_t message)>;

    explicit TMidiInput(THandler handler);
    // Stops: when it returns, the handler is not running and not called again.
    ~TMidiInput();
    TMidiInput(const TMidiInput&) = delete;
    TMidiInput& operator=(const TMidiInput&) = delete;

    // Opens what there is to open; false when neither the sequencer's port
    // nor the JACK listening could be had (another input listens to JACK).
    bool Start();
    void Stop();
    // Whether the ALSA sequencer's port is open.
    bool AlsaOpen() const { return alsa_ != nullptr; }

    // Called by RtMidi's thread; public for its C callback.
    void Deliver(uint32_t message);

private:
    void DrainJack();

    THandler handler_;
    std::unique_ptr<RtMidiIn> alsa_;
    bool jackListening_ = false;
    std::thread jackThread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
};
