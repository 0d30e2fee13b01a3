// JACK MIDI ports as outputs, through the JACK library itself.
//
// Every output plays through the program's own port "Tikarem:out"
// (jack_midi_port.h), which stays registered between plays; Open connects it
// to the output's port and attaches the output to the port's callback, Close
// detaches it and leaves the port and its connections as they are.
//
// The player keeps its timeline on the server's frames (Clock(),
// frame_timeline.h): a message due at a time of it is written on exactly the
// frame of that time, so the tempo and a MIDI clock hold to the frame however
// the server's clock drifts against the monotonic one. The timing thread
// hands each message with its due time to a lock-free ring, a lead (one
// period and a margin) before its frame's cycle comes; the port's process
// callback takes them from there and writes each one at its frame. Where the
// frames lie in time is learnt from the cycles themselves (callback_clock.h),
// and handed on from one output to the next one that opens. A message sent
// at once (SendShort) goes on the first frame that it still makes.
//
// The MIDI clock on its own port (Tikarem:clock): an output playing to
// Tikarem:out carries it there through its ClockLane(), on the same timeline
// and in the same cycles as the notes; while the notes go elsewhere, an
// output of its own (TJackOwnPort::Clock) attaches to the clock port and
// keeps the timeline on the frames for the player.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/midi_output.h"
#include "jack_midi_port.h"
#include "timing/callback_clock.h"
#include "timing/frame_timeline.h"
#include "timing/lock_free_ring.h"
#include "timing/timed_queue.h"

// Whether a JACK server answers: the one $JACK_DEFAULT_SERVER names, or the
// default one. Asks the JACK library the program runs with (jackd1's, jackd2's
// or PipeWire's), which opens a client without starting a server and closes
// it again.
bool JackServerRunning();

// The JACK MIDI ports that take input (the ones an output plays to), by
// their full names "client:port". Empty when no server answers.
std::vector<std::string> ListJackMidiPorts();

// Where PipeWire's socket lies for this user: in $PIPEWIRE_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR, else /run/user/<uid>. `environment` looks up a variable
// (null or empty when unset).
std::string PipeWireSocketPath(const std::function<const char*(const char*)>& environment, unsigned int uid);
// Whether that socket is there for the running user. PipeWire serves JACK
// clients only to programs that run with its own JACK library (pw-jack).
bool PipeWireRunning();

// How long after its due time a message is written, at a period of
// `periodFrames` (CallbackLeadNs: a period and a margin; no blocks, each
// message is written on its own frame).
int64_t JackLeadNs(uint32_t periodFrames, uint32_t sampleRate);

// Told when the server of an open output shuts down (it was stopped or
// died), with the server's reason; on a thread of the JACK library's, so it
// may only hand the news on (copy the reason into its own buffer, write to a
// pipe, set a flag). Null for none.
using TJackShutdownHook = void (*)(const char* reason);
void SetJackShutdownHook(TJackShutdownHook hook);

class TJackOutput final : public TMidiOutput, private TJackPortSink {
public:
    // Messages on their way to the callback, and waiting there for their
    // cycle: far more than a dense example sends in a period and a lead.
    static constexpr std::size_t QueueCapacity = 4096;

    // The output to the JACK port of that full name. Open connects to it;
    // JackOwnPortChoice plays to the own port with the connections it has.
    // With TJackOwnPort::Clock, the output plays to the clock port with the
    // connections it has (the name is not used), and sends no reset.
    explicit TJackOutput(std::string portName, TJackOwnPort attachTo = TJackOwnPort::Out);
    ~TJackOutput() override;
    TJackOutput(const TJackOutput&) = delete;
    TJackOutput& operator=(const TJackOutput&) = delete;

    // Registers the own port when it is not (a client "Tikarem" with one MIDI
    // output port) and connects it to the port; false when no server answers
    // or the port is not there. On the clock port: false also while the
    // clock port is not registered (not wanted).
    bool Open() override;
    // Due now.
    void SendShort(uint32_t message) override;
    // Due at dueNs on the timeline of the server's frames (Clock()); a due
    // time far from now (FarFromNow) counts as now.
    void SendShortAt(uint32_t message, int64_t dueNs) override;
    // Queues the reset sequence, due now. Once the server has shut down
    // there is nothing left to sound: true, quietly (the shutdown was told).
    bool Reset() override;
    // Waits until every queued message has been written and its cycle has
    // passed (at most a fraction of a second, however the server behaves),
    // then detaches from the own port, which stays registered and connected;
    // at once, and quietly, once the server has shut down.
    bool Close() override;
    bool IsOpen() const override;
    // The timeline on the server's frames while open; null while closed.
    const TOutputClock* Clock() const override;

    // An output that sends through this one's callback into Tikarem:clock,
    // due on this one's timeline (its Clock() is this one's). It opens while
    // this one is open and the clock port is registered; what it sends while
    // the clock port is gone is dropped. Closing it does nothing: this
    // one's Close waits for its messages too. It must not outlive this one.
    std::unique_ptr<TMidiOutput> ClockLane();

    const std::string& PortName() const { return portName_; }
    // Since Open: messages written at the start of a cycle because they came
    // after their frame had passed, and messages lost because a queue was full.
    uint64_t LateMessages() const { return late_.load(std::memory_order_relaxed); }
    uint64_t LostMessages() const { return lost_.load(std::memory_order_relaxed); }
    // How often the line of the frames' times started anew (callback_clock.h).
    int64_t ClockRestarts() const { return clockRestarts_.load(std::memory_order_relaxed); }
    // The sample rate and period of the server (0 while closed).
    uint32_t SampleRate() const { return sampleRate_.load(); }
    uint32_t PeriodFrames() const { return periodFrames_.load(); }
    // Whether the server shut down while this output was open.
    bool ServerGone() const { return serverGone_.load(); }

private:
    class TClockLane;
    void RunCycle(jack_client_t* client, const TJackCycleBuffers& buffers, uint32_t frames) override;
    void ServerShutdown(const char* reason) override;
    void ServerOverran() override;
    // Due at dueNs, or (none) at once: the first frame it still makes. A
    // message of the clock lane carries ClockLaneFlag.
    bool Enqueue(uint32_t message, std::optional<int64_t> dueNs);
    void SendAt(uint32_t message, int64_t dueNs);
    bool CloseClient(); // under lock_

    const std::string portName_;
    const TJackOwnPort attachTo_;
    // The sending threads among themselves, and Open/Close. The process
    // callback never takes it.
    mutable std::mutex lock_;
    bool attached_ = false;
    // Sending threads (one at a time, under lock_) -> process callback.
    TSpscRing<TTimedMessage, QueueCapacity> ring_;
    TTimedQueue queue_;                // the process callback's own
    TCallbackClock clock_;             // likewise
    TFrameTimeline timeline_;          // written by the callback, read by the senders
    int64_t restartsBefore_ = 0;       // the handed-on clock's, at Open
    uint64_t queued_ = 0;              // put into the ring (under lock_)
    int64_t latestDueNs_ = 0;          // the latest due time put in (under lock_)
    std::atomic<uint64_t> settled_{0}; // written or lost by the callback
    std::atomic<uint64_t> cycles_{0};
    std::atomic<uint64_t> late_{0};
    std::atomic<uint64_t> lost_{0};
    std::atomic<int64_t> clockRestarts_{0};
    std::atomic<bool> serverGone_{false};
    std::atomic<bool> overran_{false}; // the server told of an overrun
    std::atomic<uint32_t> sampleRate_{0};
    std::atomic<uint32_t> periodFrames_{0};
};
