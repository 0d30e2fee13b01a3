// How long tikarem takes from the start of its process until its window is
// on screen, against a bare Qt program that shows an empty window of the same
// size, in alternating rounds on the same X server.
//
//   xvfb-run -a build/bin/bench_startup [rounds]
//
// The X server reports when a top-level window is mapped; the clock starts
// just before the program is started. Last line:
//   startup ms: tikarem <median> bare <median>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string ProgramFolder() { return std::filesystem::canonical("/proc/self/exe").parent_path().string(); }

// Waits for the next top-level window to be mapped; its time, or a negative
// number after `timeoutMs`.
double WaitForMap(xcb_connection_t* connection, double timeoutMs)
{
    const double end = NowMs() + timeoutMs;
    pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
            std::free(event);
            if (mapped)
                return NowMs();
        }
        const double left = end - NowMs();
        if (left <= 0)
            return -1;
        poll(&fd, 1, static_cast<int>(left) + 1);
    }
}

// Starts the program, returns the milliseconds until its window showed.
double MeasureOnce(xcb_connection_t* connection, const std::string& program)
{
    xcb_flush(connection);
    const double start = NowMs();
    const pid_t child = fork();
    if (child == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const double mapped = WaitForMap(connection, 20000);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    // Let the server settle (unmap and destroy events) before the next round.
    usleep(200 * 1000);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
        std::free(event);
    return mapped < 0 ? -1 : mapped - start;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_startup: no X server; run it as: xvfb-run -a %s\n", argv[0]);
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    const std::string folder = ProgramFolder();
    const std::string programs[2] = {folder + "/tikarem", folder + "/bench_bare_window"};
    std::vector<double> times[2];
    for (int round = 0; round <= rounds; ++round) {
        for (int which = 0; which < 2; ++which) {
            const double ms = MeasureOnce(connection, programs[which]);
            if (ms < 0) {
                std::fprintf(stderr, "bench_startup: %s showed no window\n", programs[which].c_str());
                return 1;
            }
            if (round == 0)
                continue; // the first round warms the file cache
            times[which].push_back(ms);
            std::printf("round %d %-8s %7.1f ms\n", round, which == 0 ? "tikarem" : "bare", ms);
        }
    }
    xcb_disconnect(connection);
    const double tikarem = Median(times[0]);
    const double bare = Median(times[1]);
    std::printf("ratio %.2f\n", tikarem / bare);
    std::printf("startup ms: tikarem %.1f bare %.1f\n", tikarem, bare);
    return 0;
}
