// jack_audio_listen CLIENT SECONDS
//
// Listens to the audio ports CLIENT:left and CLIENT:right of the JACK server
// that answers, as a recorder in a studio would: waits up to 15 s for them,
// says where else they are connected, connects them to its own two inputs
// and takes the peak of every period for SECONDS. Prints
//
//   ports CLIENT:left CLIENT:right
//   connected <port> ...            (their other connections)
//   peak <largest peak> onsets <n>  (n: rises out of silence)
//
// and exits 0 when the ports carried sound (a peak above 0.05 and at least
// two onsets), 1 otherwise.
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "timing/lock_free_ring.h"

namespace {

struct TListener {
    jack_port_t* Left = nullptr;
    jack_port_t* Right = nullptr;
    TSpscRing<float, 8192> Peaks; // one a period
};

int Process(jack_nframes_t frames, void* self)
{
    auto* listener = static_cast<TListener*>(self);
    float peak = 0;
    for (jack_port_t* port : {listener->Left, listener->Right}) {
        const auto* samples = static_cast<const float*>(jack_port_get_buffer(port, frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
            peak = std::max(peak, std::fabs(samples[i]));
    }
    listener->Peaks.Push(peak);
    return 0;
}

void Quiet(const char*) {}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: jack_audio_listen CLIENT SECONDS\n");
        return 2;
    }
    const std::string client = argv[1];
    const double seconds = std::atof(argv[2]);
    jack_set_error_function(Quiet);
    jack_set_info_function(Quiet);
    jack_status_t status{};
    jack_client_t* me = jack_client_open("tikarem-test-listen", JackNoStartServer, &status);
    if (me == nullptr) {
        std::fprintf(stderr, "jack_audio_listen: no JACK server answers\n");
        return 1;
    }
    TListener listener;
    listener.Left = jack_port_register(me, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    listener.Right = jack_port_register(me, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(me, Process, &listener);
    if (listener.Left == nullptr || listener.Right == nullptr || jack_activate(me) != 0) {
        std::fprintf(stderr, "jack_audio_listen: the client does not start\n");
        return 1;
    }
    const std::string left = client + ":left", right = client + ":right";
    jack_port_t* source = nullptr;
    for (int i = 0; i < 150 && (source = jack_port_by_name(me, right.c_str())) == nullptr; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (source == nullptr || jack_port_by_name(me, left.c_str()) == nullptr) {
        std::fprintf(stderr, "jack_audio_listen: no ports %s and %s\n", left.c_str(), right.c_str());
        return 1;
    }
    // The ports are registered before their client connects them: give it
    // up to 5 s to make its connections before they are listed.
    const auto connections = [&](const std::string& name) {
        int count = 0;
        if (const char** ports = jack_port_get_all_connections(me, jack_port_by_name(me, name.c_str()))) {
            while (ports[count] != nullptr)
                ++count;
            jack_free(ports);
        }
        return count;
    };
    for (int i = 0; i < 50 && (connections(left) == 0 || connections(right) == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("ports %s %s\nconnected", left.c_str(), right.c_str());
    for (const std::string& name : {left, right})
        if (const char** ports = jack_port_get_all_connections(me, jack_port_by_name(me, name.c_str()))) {
            for (const char** p = ports; *p != nullptr; ++p)
                std::printf(" %s", *p);
            jack_free(ports);
        }
    std::printf("\n");
    if (jack_connect(me, left.c_str(), jack_port_name(listener.Left)) != 0 ||
        jack_connect(me, right.c_str(), jack_port_name(listener.Right)) != 0) {
        std::fprintf(stderr, "jack_audio_listen: cannot connect to the ports\n");
        return 1;
    }
    float largest = 0;
    int onsets = 0;
    bool quiet = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        float peak = 0;
        while (listener.Peaks.Pop(peak)) {
            largest = std::max(largest, peak);
            if (quiet && peak > 0.02f) {
                ++onsets;
                quiet = false;
            } else if (peak < 0.003f) {
                quiet = true;
            }
        }
    }
    jack_client_close(me);
    std::printf("peak %.4f onsets %d\n", static_cast<double>(largest), onsets);
    return largest > 0.05f && onsets >= 2 ? 0 : 1;
}
