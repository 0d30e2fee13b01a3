/*
 * Keeps the program's single JACK client and its MIDI ports: an output port, an optional clock
 * port and an optional input port, all managed under lock_. Ensure and OpenLocked open the client,
 * register the ports still wanted, install callbacks that flag shutdown, overruns, connection
 * changes and new ports, activate the client, and then make the kept and chosen connections. The
 * process callback takes no lock: it reads the attached sinks, clockLive_ and listening_
 * atomically, clears each cycle's buffers, lets the sinks fill them and moves arriving trigger
 * messages into the input ring. Detach and clock unregistration wait on the entered_/left_
 * counters until any callback that may still see the removed sink or port has left. The kept lists
 * and the chosen target live in the object, so they are made again each time a client is opened.
 */
#include "jack_midi_port.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "engine/footswitch.h"
#include "sound_server.h"
#include "timing/real_timer_service.h"

namespace {

// The server shows these under the client's name, as in Tikarem:clock.
constexpr const char* OutputPortShortName = "out";
constexpr const char* ClockPortShortName = "clock";
constexpr const char* InputPortShortName = "in";
// How long Detach waits for a callback that may still use the sink: far
// more than a cycle of any server that still runs.
constexpr int64_t DetachLimitNs = 500'000'000;

// Discards whatever the library reports.
void Quiet(const char*) {}

// The JACK library prints its complaints (no server, a refused connection)
// to the terminal unless told otherwise; this program reports on its own.
void SilenceJack()
{
    // The handlers are process-wide, so they are installed once, however many clients are opened
    // and from however many threads.
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(Quiet);
        jack_set_info_function(Quiet);
    });
}

std::mutex& ClientLifeLock()
{
    // A single lock, built at first use and shared by every open and close of a client.
    static std::mutex lock;
    return lock;
}

} // namespace

jack_client_t* OpenJackClient(const char* name)
{
    // libjack writes to the server's socket and FIFOs: a server that dies
    // would end the program with SIGPIPE.
    IgnoreBrokenPipeSignal();
    SilenceJack();
    // The status is filled in but never read; a null client is the only failure the caller sees.
    jack_status_t status{};
    std::lock_guard<std::mutex> guard(ClientLifeLock());
    // JackNoStartServer makes a missing server give null instead of launching one.
    return jack_client_open(name, JackNoStartServer, &status);
}

void CloseJackClient(jack_client_t* client)
{
    // Null is accepted, so callers may close without checking first.
    if (client == nullptr)
        return;
    std::lock_guard<std::mutex> guard(ClientLifeLock());
    jack_client_close(client);
}

TJackMidiPort& TJackMidiPort::Shared()
{
    static TJackMidiPort port;
    return port;
}

TJackMidiPort::~TJackMidiPort() { Close(); }

bool TJackMidiPort::Ensure()
{
    std::lock_guard<std::mutex> guard(lock_);
    // gone_ is set by the shutdown callback. A client whose server died is closed and opened anew,
    // never reused.
    if (client_ != nullptr && !gone_.load())
        return true;
    CloseLocked();
    return OpenLocked();
}

bool TJackMidiPort::EnsureOnce()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // After a first attempt this reports the present state without contacting the server;
        // Close clears tried_.
        if (tried_)
            return client_ != nullptr && !gone_.load();
    }
    return Ensure();
}

bool TJackMidiPort::OpenLocked()
{
    // Set before any failure return, so a failed attempt also counts as tried.
    tried_ = true;
    jack_client_t* client = OpenJackClient(JackClientName);
    if (client == nullptr)
        return false;
    jack_port_t* port =
        jack_port_register(client, OutputPortShortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port == nullptr) {
        // client_ is not set yet, so the client is closed directly; CloseLocked would do nothing
        // here.
        CloseJackClient(client);
        return false;
    }
    // Clears the flag of an earlier shutdown for the new client.
    gone_ = false;
    client_ = client;
    out_.Port = port;
    // Clock port, input port and timebase are restored as they were wanted before the client was
    // lost.
    if (clockWanted_.load())
        RegisterClockLocked();
    if (listening_.load())
        RegisterInputLocked();
    if (leading_.load())
        TakeTimebaseLocked();
    // JACK takes callbacks only before activation, so all of them are installed first.
    jack_set_process_callback(client, &TJackMidiPort::Process, this);
    jack_on_info_shutdown(
        client,
        [](jack_status_t, const char* reason, void* self) {
            // Runs on a library thread without the lock; it only sets the flag and tells the
            // attached sinks, through atomic loads.
            auto* me = static_cast<TJackMidiPort*>(self);
            me->gone_.store(true);
            for (TOwned* owned : {&me->out_, &me->clock_})
                if (TJackPortSink* sink = owned->Sink.load())
                    sink->ServerShutdown(reason != nullptr ? reason : "");
        },
        this);
    jack_set_xrun_callback(
        client,
        [](void* self) {
            auto* me = static_cast<TJackMidiPort*>(self);
            for (TOwned* owned : {&me->out_, &me->clock_})
                if (TJackPortSink* sink = owned->Sink.load())
                    sink->ServerOverran();
            return 0;
        },
        this);
    jack_set_port_connect_callback(
        client,
        [](jack_port_id_t, jack_port_id_t, int, void* self) {
            // Only raises a flag; TakeConnectionsChanged reads and clears it.
            static_cast<TJackMidiPort*>(self)->connectionsChanged_.store(true);
        },
        this);
    jack_set_port_registration_callback(
        client,
        [](jack_port_id_t, int registered, void* self) {
            // Only registrations raise the flag, since only a new port can make a kept connection
            // possible again.
            if (registered != 0)
                static_cast<TJackMidiPort*>(self)->portsCame_.store(true);
        },
        this);
    // client_ is set by now, so CloseLocked closes the client and clears the port pointers.
    if (jack_activate(client) != 0) {
        CloseLocked();
        return false;
    }
    // Connections are made after activation, since JACK connects only the ports of active clients.
    ConnectKeptLocked(out_);
    ConnectKeptLocked(clock_);
    // Any earlier chosen connection belonged to the old client.
    chosenMade_ = false;
    if (!chosen_.empty())
        ConnectLocked(out_, chosen_, chosenMade_);
    // Raised so the new client's connections are read again.
    connectionsChanged_ = true;
    return true;
}

void TJackMidiPort::ConnectKeptLocked(const TOwned& owned)
{
    for (const std::string& kept : owned.Kept) {
        bool made = false;
        ConnectLocked(owned, kept, made); // a port that is not there now is tried at the next registration
    }
}

void TJackMidiPort::RegisterClockLocked()
{
    // A second call with the port already registered does nothing.
    if (clock_.Port != nullptr)
        return;
    clock_.Port =
        jack_port_register(client_, ClockPortShortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    // The release store pairs with Process's acquire load; if registration failed, both stay null.
    clockLive_.store(clock_.Port, std::memory_order_release);
}

void TJackMidiPort::UnregisterClockLocked()
{
    if (clock_.Port == nullptr)
        return;
    // Hidden from the callback first, then the callbacks that may have loaded it are waited out,
    // and only then unregistered; in the other order a running cycle could write into a port that
    // is no longer registered.
    clockLive_.store(nullptr, std::memory_order_release);
    WaitForCallbacks();
    // After a shutdown there is no server to unregister from; the pointer is dropped all the same.
    if (!gone_.load())
        jack_port_unregister(client_, clock_.Port);
    clock_.Port = nullptr;
}

bool TJackMidiPort::WantClockPort(bool on)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Stored even without a client, so the next OpenLocked registers the port.
    clockWanted_.store(on);
    if (client_ == nullptr || gone_.load())
        return !on;
    if (!on) {
        UnregisterClockLocked();
        return true;
    }
    const bool registered = clock_.Port != nullptr;
    RegisterClockLocked();
    if (clock_.Port == nullptr)
        return false;
    // Connections are made and the flag raised only when this call registered the port.
    if (!registered) {
        ConnectKeptLocked(clock_);
        connectionsChanged_ = true;
    }
    return true;
}

void TJackMidiPort::WaitForCallbacks() const
{
    // Only callbacks entered before this snapshot matter, since later ones see the new state. With
    // entered 10 and left 9 it waits for one. It stops on a shutdown or after 0.5 s, polling every
    // 200 µs.
    const uint64_t entered = entered_.load();
    const int64_t deadline = MonotonicNowNs() + DetachLimitNs;
    while (left_.load() < entered && !gone_.load() && MonotonicNowNs() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void TJackMidiPort::CloseLocked()
{
    if (client_ == nullptr)
        return;
    // After a shutdown the library's own calls may fail: the client is
    // closed all the same.
    jack_deactivate(client_);
    // The other pointers cleared below belonged to this client. listening_ and clockWanted_ stay,
    // so the next open registers those ports again.
    CloseJackClient(client_);
    client_ = nullptr;
    out_.Port = nullptr;
    clock_.Port = nullptr;
    clockLive_.store(nullptr);
    inPort_ = nullptr;
}

void TJackMidiPort::Close()
{
    std::lock_guard<std::mutex> guard(lock_);
    CloseLocked();
    tried_ = false; // whoever keeps the port next tries the server afresh
}

bool TJackMidiPort::Alive() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return client_ != nullptr && !gone_.load();
}

std::string TJackMidiPort::PortName(TJackOwnPort which) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const jack_port_t* port = Owned(which).Port;
    // jack_port_name gives the full name, client prefix included.
    return port != nullptr ? std::string(jack_port_name(port)) : std::string();
}

std::string TJackMidiPort::InputPortName() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return inPort_ != nullptr ? std::string(jack_port_name(inPort_)) : std::string();
}

bool TJackMidiPort::StartListening()
{
    std::lock_guard<std::mutex> guard(lock_);
    // A second listener is refused while the first still listens.
    if (listening_.load())
        return false;
    // Without a live client, the input port is registered by the next OpenLocked, which checks
    // listening_.
    if (client_ != nullptr && !gone_.load())
        RegisterInputLocked();
    // The release store pairs with Process's acquire load, which makes inPort_ visible before the
    // callback reads it.
    listening_.store(true, std::memory_order_release);
    return true;
}

void TJackMidiPort::RegisterInputLocked()
{
    if (inPort_ != nullptr)
        return;
    // If registration fails, inPort_ stays null and Process skips the input.
    jack_port_t* inPort =
        jack_port_register(client_, InputPortShortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // The callback looks at the port only once listening_ is seen.
    inPort_ = inPort;
}

// The input port stays registered; Process only stops reading it.
void TJackMidiPort::StopListening() { listening_.store(false, std::memory_order_release); }

uint32_t TJackMidiPort::SampleRate() const
{
    std::lock_guard<std::mutex> guard(lock_);
    // 0 stands for no live client.
    return client_ != nullptr && !gone_.load() ? jack_get_sample_rate(client_) : 0;
}

uint32_t TJackMidiPort::PeriodFrames() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return client_ != nullptr && !gone_.load() ? jack_get_buffer_size(client_) : 0;
}

bool TJackMidiPort::ConnectLocked(const TOwned& owned, const std::string& port, bool& made)
{
    made = false;
    // made is false on every failure path, so a caller never takes a failed attempt for a
    // connection it made.
    if (client_ == nullptr || gone_.load() || owned.Port == nullptr || port.empty())
        return false;
    const int result = jack_connect(client_, jack_port_name(owned.Port), port.c_str());
    made = result == 0;
    // EEXIST counts as success but leaves made false, so Choose never disconnects a connection the
    // program did not make.
    return result == 0 || result == EEXIST;
}

void TJackMidiPort::SetKeptConnections(std::vector<std::string> ports, TJackOwnPort which)
{
    std::lock_guard<std::mutex> guard(lock_);
    TOwned& owned = Owned(which);
    // Replaces the list; connections made for the old list stay.
    owned.Kept = std::move(ports);
    ConnectKeptLocked(owned);
}

std::vector<std::string> TJackMidiPort::KeptConnections(TJackOwnPort which) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return Owned(which).Kept;
}

bool TJackMidiPort::Choose(const std::string& port)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The own-port choice becomes an empty target, which only drops the previous one.
    const std::string target = port == JackOwnPortChoice ? std::string() : port;
    // Nothing to do when the target is unchanged and either empty or still connected. If a
    // patchbay removed the chosen connection, the call goes on and makes it again.
    if (target == chosen_ && (target.empty() || (client_ != nullptr && out_.Port != nullptr &&
                                                 jack_port_connected_to(out_.Port, target.c_str()))))
        return true;
    // Only a connection the program made and that is not also kept is undone.
    const bool kept = std::find(out_.Kept.begin(), out_.Kept.end(), chosen_) != out_.Kept.end();
    if (chosenMade_ && !kept && client_ != nullptr && !gone_.load())
        jack_disconnect(client_, jack_port_name(out_.Port), chosen_.c_str());
    chosen_ = target;
    chosenMade_ = false;
    return target.empty() || ConnectLocked(out_, target, chosenMade_);
}

std::vector<std::string> TJackMidiPort::Connections(TJackOwnPort which) const
{
    std::vector<std::string> names;
    std::lock_guard<std::mutex> guard(lock_);
    const jack_port_t* port = Owned(which).Port;
    if (client_ == nullptr || gone_.load() || port == nullptr)
        return names;
    // The library returns a null-terminated array, or null when there is no connection; the array
    // is freed with jack_free.
    if (const char** ports = jack_port_get_all_connections(client_, port)) {
        for (const char** p = ports; *p != nullptr; ++p)
            names.emplace_back(*p);
        jack_free(ports);
    }
    return names;
}

// The exchange reads and clears at once, so a change flagged between two calls is reported once.
bool TJackMidiPort::TakeConnectionsChanged() { return connectionsChanged_.exchange(false); }

std::vector<std::string> TJackMidiPort::FollowPatch(TJackOwnPort which)
{
    std::lock_guard<std::mutex> guard(lock_);
    TOwned& owned = Owned(which);
    if (client_ == nullptr || gone_.load() || owned.Port == nullptr)
        return owned.Kept;
    // The chosen target belongs to Tikarem:out alone.
    const bool skipChosen = which == TJackOwnPort::Out && chosenMade_;
    // For example, with kept {A:in, B:in}, live connections {A:in, C:in} and B's client gone, the
    // result is {A:in, C:in, B:in}. A kept port that exists but is no longer connected drops out.
    std::vector<std::string> patch;
    if (const char** ports = jack_port_get_all_connections(client_, owned.Port)) {
        for (const char** p = ports; *p != nullptr; ++p)
            if (!(skipChosen && chosen_ == *p))
                patch.emplace_back(*p);
        jack_free(ports);
    }
    for (const std::string& kept : owned.Kept)
        if (jack_port_by_name(client_, kept.c_str()) == nullptr &&
            std::find(patch.begin(), patch.end(), kept) == patch.end())
            patch.push_back(kept);
    owned.Kept = patch;
    return owned.Kept;
}

bool TJackMidiPort::ReconnectWhenPortsCame()
{
    // The flag is taken before the lock, so the usual case with no new port costs no locking.
    if (!portsCame_.exchange(false))
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    bool any = false;
    for (const TOwned* owned : {&out_, &clock_}) {
        for (const std::string& kept : owned->Kept) {
            bool made = false;
            ConnectLocked(*owned, kept, made);
            // Only connections made now count; ones that already existed do not.
            any = any || made;
        }
    }
    return any;
}

// A plain atomic store; the next cycle's load picks the sink up.
void TJackMidiPort::Attach(TJackPortSink* sink, TJackOwnPort which) { Owned(which).Sink.store(sink); }

void TJackMidiPort::Detach(TJackPortSink* sink, TJackOwnPort which)
{
    TJackPortSink* expected = sink;
    // Clears the slot only while it still holds this sink. Detaching a sink that was already
    // replaced neither removes the newer one nor waits.
    if (!Owned(which).Sink.compare_exchange_strong(expected, nullptr))
        return;
    // A callback that saw the sink entered before this point.
    WaitForCallbacks();
}

int TJackMidiPort::Process(uint32_t frames, void* self)
{
    auto* me = static_cast<TJackMidiPort*>(self);
    // The two counters bracket every use of the sinks and ports in this call.
    me->entered_.fetch_add(1);
    void* buffer = jack_port_get_buffer(me->out_.Port, frames);
    // Cleared each cycle, so with no sink attached the port sends nothing.
    jack_midi_clear_buffer(buffer);
    void* clockBuffer = nullptr;
    // The acquire load pairs with the release in RegisterClockLocked and UnregisterClockLocked.
    if (jack_port_t* clockPort = me->clockLive_.load(std::memory_order_acquire)) {
        clockBuffer = jack_port_get_buffer(clockPort, frames);
        jack_midi_clear_buffer(clockBuffer);
    }
    if (TJackPortSink* sink = me->out_.Sink.load())
        sink->RunCycle(me->client_, {buffer, clockBuffer}, frames);
    // The clock port's own output: also while the port is not registered,
    // so that what it queued drains.
    if (TJackPortSink* sink = me->clock_.Sink.load())
        sink->RunCycle(me->client_, {clockBuffer, nullptr}, frames);
    // The acquire load pairs with StartListening's release, so inPort_ is seen as it was set.
    if (me->listening_.load(std::memory_order_acquire) && me->inPort_ != nullptr)
        me->TakeArrivals(frames);
    // Counted as left only after the last use of the sinks and ports.
    me->left_.fetch_add(1);
    return 0;
}

void TJackMidiPort::TakeArrivals(uint32_t frames)
{
    void* buffer = jack_port_get_buffer(inPort_, frames);
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event{};
        // Only 2- and 3-byte events are read; longer or 1-byte events are skipped.
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size < 2 || event.size > 3)
            continue;
        // Packed like SendShort, status in the lowest byte: 90 3C 64 becomes 0x643C90.
        uint32_t message = event.buffer[0] | (static_cast<uint32_t>(event.buffer[1]) << 8);
        if (event.size == 3)
            message |= static_cast<uint32_t>(event.buffer[2]) << 16;
        // The ring gets only the messages IsTriggerMessage accepts.
        if (IsTriggerMessage(message))
            input_.Push(message); // a full ring drops it: nothing waits here
    }
}
