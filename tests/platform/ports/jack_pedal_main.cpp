// jack_pedal PORT MESSAGE...
//
// A footswitch for the tests: a JACK client "tikarem-pedal" with a MIDI
// output port that it connects to PORT (of the JACK server that answers),
// then sends each MESSAGE, three bytes in hex joined by dots ("99.24.64": a
// note-on of key 36 on channel 10), one per cycle, and ends. Exits 1 when no
// server answers or the connection fails.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using TMessage = std::array<jack_midi_data_t, 3>;

struct TPedal {
    jack_port_t* Port = nullptr;
    std::vector<TMessage> Messages;
    std::atomic<std::size_t> Sent{0};
};

int Process(jack_nframes_t frames, void* arg)
{
    auto* pedal = static_cast<TPedal*>(arg);
    void* buffer = jack_port_get_buffer(pedal->Port, frames);
    jack_midi_clear_buffer(buffer);
    const std::size_t next = pedal->Sent.load();
    if (next < pedal->Messages.size()) {
        jack_midi_event_write(buffer, 0, pedal->Messages[next].data(), 3);
        pedal->Sent.store(next + 1);
    }
    return 0;
}

bool Parse(const std::string& text, TMessage& message)
{
    unsigned bytes[3] = {};
    char end = 0;
    if (std::sscanf(text.c_str(), "%x.%x.%x%c", &bytes[0], &bytes[1], &bytes[2], &end) != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (bytes[i] > 0xFF)
            return false;
        message[static_cast<std::size_t>(i)] = static_cast<jack_midi_data_t>(bytes[i]);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: jack_pedal PORT MESSAGE...\n");
        return 2;
    }
    TPedal pedal;
    for (int i = 2; i < argc; ++i) {
        TMessage message{};
        if (!Parse(argv[i], message)) {
            std::fprintf(stderr, "jack_pedal: not a message: %s\n", argv[i]);
            return 2;
        }
        pedal.Messages.push_back(message);
    }
    jack_status_t status{};
    jack_client_t* client = jack_client_open("tikarem-pedal", JackNoStartServer, &status);
    if (client == nullptr) {
        std::fprintf(stderr, "jack_pedal: no JACK server answers\n");
        return 1;
    }
    pedal.Port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    // Nothing is sent before the connection is made.
    pedal.Sent.store(pedal.Messages.size());
    jack_set_process_callback(client, Process, &pedal);
    int result = 0;
    if (pedal.Port == nullptr || jack_activate(client) != 0 ||
        jack_connect(client, jack_port_name(pedal.Port), argv[1]) != 0) {
        std::fprintf(stderr, "jack_pedal: cannot connect to %s\n", argv[1]);
        result = 1;
    } else {
        pedal.Sent.store(0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (pedal.Sent.load() < pedal.Messages.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The last message's cycle has ended once the next one began.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        result = pedal.Sent.load() == pedal.Messages.size() ? 0 : 1;
    }
    jack_client_close(client);
    return result;
}
