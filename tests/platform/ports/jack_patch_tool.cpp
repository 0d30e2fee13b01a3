// jack_patch_tool connections PORT | connect FROM TO
//
// The patch of the JACK server that answers, for the window scripts as a
// patchbay would see it: "connections" prints the ports PORT is connected
// to, one a line, and exits 3 when there is no such port; "connect" connects
// an output to an input. Exits 1 when no server answers or the connection
// fails.
#include <jack/jack.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool look = argc == 3 && std::strcmp(argv[1], "connections") == 0;
    const bool connect = argc == 4 && std::strcmp(argv[1], "connect") == 0;
    if (!look && !connect) {
        std::fprintf(stderr, "usage: jack_patch_tool connections PORT | connect FROM TO\n");
        return 2;
    }
    jack_status_t status{};
    jack_client_t* client = jack_client_open("tikarem-patch-tool", JackNoStartServer, &status);
    if (client == nullptr) {
        std::fprintf(stderr, "jack_patch_tool: no JACK server answers\n");
        return 1;
    }
    int result = 0;
    if (connect) {
        const int made = jack_connect(client, argv[2], argv[3]);
        result = made == 0 || made == EEXIST ? 0 : 1;
    } else if (jack_port_t* port = jack_port_by_name(client, argv[2]); port == nullptr) {
        result = 3;
    } else if (const char** ports = jack_port_get_all_connections(client, port)) {
        for (const char** p = ports; *p != nullptr; ++p)
            std::printf("%s\n", *p);
        jack_free(ports);
    }
    jack_client_close(client);
    return result;
}
