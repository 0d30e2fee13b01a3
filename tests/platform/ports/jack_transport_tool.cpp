// jack_transport_tool look|start|stop
//
// The JACK transport of the server that answers, for the window scripts:
// "look" prints "rolling BPM BAR BEAT" or "stopped BPM BAR BEAT" (BPM 0 and
// bar and beat 0 without a timebase master); "start" and "stop" roll and
// stop it as a transport bar would. Exits 1 when no server answers.
#include <jack/jack.h>
#include <jack/transport.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "look") != 0 && std::strcmp(argv[1], "start") != 0 &&
                      std::strcmp(argv[1], "stop") != 0)) {
        std::fprintf(stderr, "usage: jack_transport_tool look|start|stop\n");
        return 2;
    }
    jack_status_t status{};
    jack_client_t* client = jack_client_open("tikarem-transport-tool", JackNoStartServer, &status);
    if (client == nullptr) {
        std::fprintf(stderr, "jack_transport_tool: no JACK server answers\n");
        return 1;
    }
    if (std::strcmp(argv[1], "start") == 0) {
        jack_transport_start(client);
    } else if (std::strcmp(argv[1], "stop") == 0) {
        jack_transport_stop(client);
    } else {
        jack_position_t position{};
        const jack_transport_state_t state = jack_transport_query(client, &position);
        const bool beats = (position.valid & JackPositionBBT) != 0;
        std::printf("%s %.0f %d %d\n",
                    state == JackTransportRolling || state == JackTransportStarting ? "rolling" : "stopped",
                    beats ? position.beats_per_minute : 0.0, beats ? position.bar : 0,
                    beats ? position.beat : 0);
    }
    jack_client_close(client);
    return 0;
}
