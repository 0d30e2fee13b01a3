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

constexpr const char* OutputPortShortName = "out";
constexpr const char* InputPortShortName = "in";
// How long Detach waits for a callback that may still use the sink: far
// more than a cycle of any server that still runs.
constexpr int64_t DetachLimitNs = 500'000'000;

void Quiet(const char*) {}

// The JACK library prints its complaints (no server, a refused connection)
// to the terminal unless told otherwise; this program reports on its own.
void SilenceJack()
{
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(Quiet);
        jack_set_info_function(Quiet);
    });
}

} // namespace

jack_client_t* OpenJackClient(const char* name)
{
    // libjack writes to the server's socket and FIFOs: a server that dies
    // would end the program with SIGPIPE.
    IgnoreBrokenPipeSignal();
    SilenceJack();
    jack_status_t status{};
    return jack_client_open(name, JackNoStartServer, &status);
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
    if (client_ != nullptr && !gone_.load())
        return true;
    CloseLocked();
    return OpenLocked();
}

bool TJackMidiPort::EnsureOnce()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (tried_)
            return client_ != nullptr && !gone_.load();
    }
    return Ensure();
}

bool TJackMidiPort::OpenLocked()
{
    tried_ = true;
    jack_client_t* client = OpenJackClient(JackClientName);
    if (client == nullptr)
        return false;
    jack_port_t* port =
        jack_port_register(client, OutputPortShortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port == nullptr) {
        jack_client_close(client);
        return false;
    }
    gone_ = false;
    client_ = client;
    port_ = port;
    if (listening_.load())
        RegisterInputLocked();
    if (leading_.load())
        TakeTimebaseLocked();
    jack_set_process_callback(client, &TJackMidiPort::Process, this);
    jack_on_info_shutdown(
        client,
        [](jack_status_t, const char* reason, void* self) {
            auto* me = static_cast<TJackMidiPort*>(self);
            me->gone_.store(true);
            if (TJackPortSink* sink = me->sink_.load())
                sink->ServerShutdown(reason != nullptr ? reason : "");
        },
        this);
    jack_set_xrun_callback(
        client,
        [](void* self) {
            if (TJackPortSink* sink = static_cast<TJackMidiPort*>(self)->sink_.load())
                sink->ServerOverran();
            return 0;
        },
        this);
    jack_set_port_connect_callback(
        client,
        [](jack_port_id_t, jack_port_id_t, int, void* self) {
            static_cast<TJackMidiPort*>(self)->connectionsChanged_.store(true);
        },
        this);
    jack_set_port_registration_callback(
        client,
        [](jack_port_id_t, int registered, void* self) {
            if (registered != 0)
                static_cast<TJackMidiPort*>(self)->portsCame_.store(true);
        },
        this);
    if (jack_activate(client) != 0) {
        CloseLocked();
        return false;
    }
    for (const std::string& kept : kept_) {
        bool made = false;
        ConnectLocked(kept, made); // a port that is not there now is tried at the next registration
    }
    chosenMade_ = false;
    if (!chosen_.empty())
        ConnectLocked(chosen_, chosenMade_);
    connectionsChanged_ = true;
    return true;
}

void TJackMidiPort::CloseLocked()
{
    if (client_ == nullptr)
        return;
    // After a shutdown the library's own calls may fail: the client is
    // closed all the same.
    jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
    port_ = nullptr;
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

std::string TJackMidiPort::PortName() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return port_ != nullptr ? std::string(jack_port_name(port_)) : std::string();
}

std::string TJackMidiPort::InputPortName() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return inPort_ != nullptr ? std::string(jack_port_name(inPort_)) : std::string();
}

bool TJackMidiPort::StartListening()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (listening_.load())
        return false;
    if (client_ != nullptr && !gone_.load())
        RegisterInputLocked();
    listening_.store(true, std::memory_order_release);
    return true;
}

void TJackMidiPort::RegisterInputLocked()
{
    if (inPort_ != nullptr)
        return;
    jack_port_t* inPort =
        jack_port_register(client_, InputPortShortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // The callback looks at the port only once listening_ is seen.
    inPort_ = inPort;
}

void TJackMidiPort::StopListening() { listening_.store(false, std::memory_order_release); }

uint32_t TJackMidiPort::SampleRate() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return client_ != nullptr && !gone_.load() ? jack_get_sample_rate(client_) : 0;
}

uint32_t TJackMidiPort::PeriodFrames() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return client_ != nullptr && !gone_.load() ? jack_get_buffer_size(client_) : 0;
}

bool TJackMidiPort::ConnectLocked(const std::string& port, bool& made)
{
    made = false;
    if (client_ == nullptr || gone_.load() || port.empty())
        return false;
    const int result = jack_connect(client_, jack_port_name(port_), port.c_str());
    made = result == 0;
    return result == 0 || result == EEXIST;
}

void TJackMidiPort::SetKeptConnections(std::vector<std::string> ports)
{
    std::lock_guard<std::mutex> guard(lock_);
    kept_ = std::move(ports);
    for (const std::string& kept : kept_) {
        bool made = false;
        ConnectLocked(kept, made);
    }
}

std::vector<std::string> TJackMidiPort::KeptConnections() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return kept_;
}

bool TJackMidiPort::Choose(const std::string& port)
{
    std::lock_guard<std::mutex> guard(lock_);
    const std::string target = port == JackOwnPortChoice ? std::string() : port;
    if (target == chosen_ && (target.empty() || (client_ != nullptr && port_ != nullptr &&
                                                 jack_port_connected_to(port_, target.c_str()))))
        return true;
    const bool kept = std::find(kept_.begin(), kept_.end(), chosen_) != kept_.end();
    if (chosenMade_ && !kept && client_ != nullptr && !gone_.load())
        jack_disconnect(client_, jack_port_name(port_), chosen_.c_str());
    chosen_ = target;
    chosenMade_ = false;
    return target.empty() || ConnectLocked(target, chosenMade_);
}

std::vector<std::string> TJackMidiPort::Connections() const
{
    std::vector<std::string> names;
    std::lock_guard<std::mutex> guard(lock_);
    if (client_ == nullptr || gone_.load())
        return names;
    if (const char** ports = jack_port_get_all_connections(client_, port_)) {
        for (const char** p = ports; *p != nullptr; ++p)
            names.emplace_back(*p);
        jack_free(ports);
    }
    return names;
}

bool TJackMidiPort::TakeConnectionsChanged() { return connectionsChanged_.exchange(false); }

std::vector<std::string> TJackMidiPort::FollowPatch()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (client_ == nullptr || gone_.load())
        return kept_;
    std::vector<std::string> patch;
    if (const char** ports = jack_port_get_all_connections(client_, port_)) {
        for (const char** p = ports; *p != nullptr; ++p)
            if (!(chosenMade_ && chosen_ == *p))
                patch.emplace_back(*p);
        jack_free(ports);
    }
    for (const std::string& kept : kept_)
        if (jack_port_by_name(client_, kept.c_str()) == nullptr &&
            std::find(patch.begin(), patch.end(), kept) == patch.end())
            patch.push_back(kept);
    kept_ = patch;
    return kept_;
}

bool TJackMidiPort::ReconnectWhenPortsCame()
{
    if (!portsCame_.exchange(false))
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    bool any = false;
    for (const std::string& kept : kept_) {
        bool made = false;
        ConnectLocked(kept, made);
        any = any || made;
    }
    return any;
}

void TJackMidiPort::Attach(TJackPortSink* sink) { sink_.store(sink); }

void TJackMidiPort::Detach(TJackPortSink* sink)
{
    TJackPortSink* expected = sink;
    if (!sink_.compare_exchange_strong(expected, nullptr))
        return;
    // A callback that saw the sink entered before this point.
    const uint64_t entered = entered_.load();
    const int64_t deadline = MonotonicNowNs() + DetachLimitNs;
    while (left_.load() < entered && !gone_.load() && MonotonicNowNs() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

int TJackMidiPort::Process(uint32_t frames, void* self)
{
    auto* me = static_cast<TJackMidiPort*>(self);
    me->entered_.fetch_add(1);
    void* buffer = jack_port_get_buffer(me->port_, frames);
    jack_midi_clear_buffer(buffer);
    if (TJackPortSink* sink = me->sink_.load())
        sink->RunCycle(me->client_, buffer, frames);
    if (me->listening_.load(std::memory_order_acquire) && me->inPort_ != nullptr)
        me->TakeArrivals(frames);
    me->left_.fetch_add(1);
    return 0;
}

void TJackMidiPort::TakeArrivals(uint32_t frames)
{
    void* buffer = jack_port_get_buffer(inPort_, frames);
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size < 2 || event.size > 3)
            continue;
        uint32_t message = event.buffer[0] | (static_cast<uint32_t>(event.buffer[1]) << 8);
        if (event.size == 3)
            message |= static_cast<uint32_t>(event.buffer[2]) << 16;
        if (IsTriggerMessage(message))
            input_.Push(message); // a full ring drops it: nothing waits here
    }
}
