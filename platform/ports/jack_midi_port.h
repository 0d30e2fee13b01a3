// The program's own JACK MIDI ports, "Tikarem:out" and "Tikarem:in": registered once a
// JACK server answers and kept for the program's life, so that a patchbay's
// connections to it last from one Start to the next. A JACK output
// (jack_output.h) attaches to it while it plays and hands its process
// callback the port's buffer; with none attached the port stays silent.
//
// The clock port "Tikarem:clock" carries the MIDI clock alone, for a drum
// machine or a looper to follow while the notes go elsewhere. It is
// registered while it is wanted (also anew with the client), and kept like
// Tikarem:out. The JACK output playing to Tikarem:out writes the clock into
// it too, on its own timeline; while the notes go elsewhere, a JACK output
// of its own attaches to the clock port.
//
// Connections: the ones the program is told to keep (the window's remembered
// list, tikarem-play's --connect and --clock-connect) are made whenever the
// port is registered, also anew after the server went away and came back; the
// port a JACK output plays to is connected while it is the chosen one.
//
// The input port: while a listener listens, the process callback hands the
// notes and controllers that arrive (a footswitch, a pad) into a fixed ring
// that the listener's thread takes them from.
//
// Threads: everything but the JACK callbacks runs on the caller's thread,
// under one lock; the process callback takes no lock and allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "timing/lock_free_ring.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

// The client name the program's JACK clients ask for.
inline constexpr const char* JackClientName = "Tikarem";
// The device that plays to the own port with only its kept and patched
// connections (the port list's entry for it).
inline constexpr const char* JackOwnPortChoice = "Tikarem:out";
// The clock port's name as the server shows it under the program's client name.
inline constexpr const char* JackClockPortName = "Tikarem:clock";

// The program's two output ports.
enum class TJackOwnPort {
    Out,   // Tikarem:out, the notes (and the clock, when the port gets it)
    Clock, // Tikarem:clock, the clock alone
};

// The buffers of one process cycle that an attached output writes into.
struct TJackCycleBuffers {
    void* Main = nullptr;  // the port it is attached to, cleared
    void* Clock = nullptr; // for an output on Tikarem:out: Tikarem:clock's, cleared; null
                           // while the clock port is not registered, and for the clock
                           // port's own output
};

// A JACK client of the program's, opened without starting a server, with the
// library's complaints kept off the terminal; null when no server answers.
// Closed with CloseJackClient: the JACK library keeps state for all of a
// process's clients that opening and closing change unguarded (jack1 starts
// and ends a shared message thread, and two threads at it at once leave one
// waiting for ever), so the program opens and closes one client at a time.
jack_client_t* OpenJackClient(const char* name);
void CloseJackClient(jack_client_t* client);

// What the own port's process callback hands its attached output.
class TJackPortSink {
public:
    virtual ~TJackPortSink() = default;
    // On the process callback.
    virtual void RunCycle(jack_client_t* client, const TJackCycleBuffers& buffers, uint32_t frames) = 0;
    // On a thread of the library's: the server shut down.
    virtual void ServerShutdown(const char* reason) = 0;
    // On a thread of the library's: the server missed a cycle.
    virtual void ServerOverran() = 0;
};

// What the JACK transport shows now (jack_transport.cpp).
struct TTransportLook {
    bool Rolling = false;
    bool HasBeats = false; // a timebase master gives bars, beats and tempo
    double Bpm = 0;
    int32_t Bar = 0;  // from 1
    int32_t Beat = 0; // from 1
    int32_t BeatsPerBar = 0;
};

class TJackMidiPort {
public:
    // The one of the program; closed when the program ends.
    static TJackMidiPort& Shared();
    ~TJackMidiPort();

    // Registers the port (again, after the server went away) and makes the
    // kept connections; true when it is there.
    bool Ensure();
    // Ensure() unless a first attempt was made already: the program tries at
    // its start, beside the window's construction, and the window's own
    // call must not try the server a second time in a row (finding no
    // server costs milliseconds). The sound watch retries later.
    bool EnsureOnce();
    // Whether it is registered and its server still answers.
    bool Alive() const;
    // Its full name ("Tikarem:out", or as the server renamed the client);
    // empty while it is not registered.
    std::string PortName(TJackOwnPort which = TJackOwnPort::Out) const;
    // The server's sample rate and period (0 while not registered).
    uint32_t SampleRate() const;
    uint32_t PeriodFrames() const;

    // The clock port: registered now (when the client is) and whenever the
    // client is registered anew while wanted; unregistered when no longer
    // wanted, after the callbacks that may use it have ended (its kept
    // connections stay, to be made when it comes back). True when it is
    // registered as wanted, or not wanted.
    bool WantClockPort(bool on);
    bool ClockPortWanted() const { return clockWanted_.load(); }

    // Connections made whenever the port is registered. Setting them
    // connects the new ones now when it is; none is undone.
    void SetKeptConnections(std::vector<std::string> ports, TJackOwnPort which = TJackOwnPort::Out);
    std::vector<std::string> KeptConnections(TJackOwnPort which = TJackOwnPort::Out) const;
    // Connects the port to `port` (an input of another client) as the chosen
    // target; the previous chosen target is disconnected when the program
    // connected it and it is not kept. An empty name or the own port choice
    // only drops the previous one. False when the connection fails.
    bool Choose(const std::string& port);
    // The ports it is connected to now (full names); empty while not registered.
    std::vector<std::string> Connections(TJackOwnPort which = TJackOwnPort::Out) const;
    // Whether its connections changed since the last call (any client's
    // doing: a patchbay, the program).
    bool TakeConnectionsChanged();
    // Takes the patch as it is now for the kept connections, and gives them:
    // the port's connections but the chosen target's when the program made
    // it, and the kept ones whose port is gone for now (its client ended; it
    // is connected again when it comes back). Unchanged while not registered.
    std::vector<std::string> FollowPatch(TJackOwnPort which = TJackOwnPort::Out);
    // Makes the kept connections that are missing when a port has come to
    // the server since the last call (a client started again); cheap
    // otherwise. False when none had to be made.
    bool ReconnectWhenPortsCame();

    // The process callback writes `sink`'s messages into the port from its
    // next cycle on (one sink a port).
    void Attach(TJackPortSink* sink, TJackOwnPort which = TJackOwnPort::Out);
    // Ends that: when it returns, no callback uses `sink` any more.
    void Detach(TJackPortSink* sink, TJackOwnPort which = TJackOwnPort::Out);

    // Registers the input port (now, and whenever the port is registered
    // again) and hands its messages into the ring from the next cycle on.
    // One listener at a time: false when another listens. The input port
    // stays until Close.
    bool StartListening();
    void StopListening();
    // The listener's thread: the next note-on, note-off or control change
    // that arrived, status in the lowest byte; false when none is waiting.
    bool TakeInput(uint32_t& message) { return input_.Pop(message); }
    // The input port's full name; empty while not registered.
    std::string InputPortName() const;

    // The JACK transport, through this client (jack_transport.cpp). Lead:
    // the client is the timebase master (again whenever it is registered
    // anew) and gives bar, beat and tick from the lead tempo and bar, from
    // frame 0 of a roll; false when another master keeps it (a conditional
    // request) or no server answers. Roll starts the transport from frame 0
    // or stops it.
    bool Lead(bool on);
    bool Leading() const { return leading_.load(); }
    void SetLeadTempo(double bpm, int32_t beatsPerBar);
    void Roll(bool rolling);
    TTransportLook LookAtTransport() const;

    // Unregisters the port and closes the client (tests, the program's end).
    void Close();

private:
    TJackMidiPort() = default;
    static int Process(uint32_t frames, void* self);
    // On the process callback: the input port's notes and controllers into the ring.
    void TakeArrivals(uint32_t frames);
    // A registered output port of the program's, its kept connections and
    // the output attached to it.
    struct TOwned {
        jack_port_t* Port = nullptr;
        std::vector<std::string> Kept;
        std::atomic<TJackPortSink*> Sink{nullptr};
    };
    TOwned& Owned(TJackOwnPort which) { return which == TJackOwnPort::Clock ? clock_ : out_; }
    const TOwned& Owned(TJackOwnPort which) const { return which == TJackOwnPort::Clock ? clock_ : out_; }
    bool OpenLocked();
    void RegisterInputLocked();
    void RegisterClockLocked();
    void UnregisterClockLocked();
    void ConnectKeptLocked(const TOwned& owned);
    // Waits until every process callback that entered before now has left.
    void WaitForCallbacks() const;
    bool TakeTimebaseLocked();
    static void Timebase(int state, uint32_t frames, void* position, int newPosition, void* self);
    void CloseLocked();
    bool ConnectLocked(const TOwned& owned, const std::string& port, bool& made);

    mutable std::mutex lock_;
    jack_client_t* client_ = nullptr;
    TOwned out_;
    TOwned clock_;
    // The clock port as the process callback sees it: set once registered,
    // null before it is unregistered.
    std::atomic<jack_port_t*> clockLive_{nullptr};
    std::atomic<bool> clockWanted_{false};
    jack_port_t* inPort_ = nullptr;
    std::string chosen_;
    bool chosenMade_ = false; // the program made the chosen target's connection
    // Process callbacks entered and left: Detach waits for those that may
    // have seen the sink it takes away.
    std::atomic<uint64_t> entered_{0};
    std::atomic<uint64_t> left_{0};
    std::atomic<bool> gone_{false};
    bool tried_ = false; // under lock_
    std::atomic<bool> connectionsChanged_{false};
    std::atomic<bool> portsCame_{false};
    std::atomic<bool> listening_{false};
    std::atomic<bool> leading_{false};
    // Beats a minute in thousandths, and beats in a bar: set by the window,
    // read by the timebase callback.
    std::atomic<int64_t> leadMilliBpm_{120'000};
    std::atomic<int32_t> leadBeatsPerBar_{4};
    // The timebase callback's own: the beats counted up to lastFrame_.
    double beats_ = 0;
    uint32_t lastFrame_ = 0;
    // A footswitch sends a message or two a second; this holds bursts of a
    // keyboard played into the port as well. What does not fit is dropped.
    TSpscRing<uint32_t, 256> input_;
};
