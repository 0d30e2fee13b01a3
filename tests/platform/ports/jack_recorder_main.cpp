// jack_recorder --name CLIENT --out FILE [--wait-server SECONDS]
//
// Records what arrives at the MIDI port CLIENT:in of the JACK server that
// answers (waiting for one up to SECONDS, default 10), one line a message:
// "<frame> <byte> <byte> <byte>" in decimal, missing bytes as 0. Prints
// "ready <port> <sample rate>" once the port exists, and ends on SIGTERM or
// SIGINT after writing the last messages; exits 1 when no server answered.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/jack_recorder.h"

namespace {

std::atomic<bool> stopping{false};

void OnSignal(int) { stopping.store(true); }

bool WriteEvents(std::FILE* out, std::vector<TJackRecorder::TEvent>& events)
{
    for (const TJackRecorder::TEvent& e : events)
        std::fprintf(out, "%u %u %u %u\n", e.Frame, e.Bytes[0], e.Size > 1 ? e.Bytes[1] : 0u,
                     e.Size > 2 ? e.Bytes[2] : 0u);
    events.clear();
    return std::fflush(out) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string name = "tikarem-recorder";
    std::string outPath;
    double waitSeconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--name") == 0)
            name = argv[i + 1];
        else if (std::strcmp(argv[i], "--out") == 0)
            outPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--wait-server") == 0)
            waitSeconds = std::atof(argv[i + 1]);
    }
    if (outPath.empty()) {
        std::fprintf(stderr, "usage: jack_recorder --name CLIENT --out FILE [--wait-server SECONDS]\n");
        return 2;
    }
    std::FILE* out = std::fopen(outPath.c_str(), "w");
    if (out == nullptr) {
        std::fprintf(stderr, "jack_recorder: cannot write %s\n", outPath.c_str());
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    TJackRecorder recorder;
    std::string error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
    while (!recorder.Open(name, error)) {
        if (stopping.load() || std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "jack_recorder: %s\n", error.c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("ready %s %u\n", recorder.PortName().c_str(), recorder.SampleRate());
    std::fflush(stdout);

    std::vector<TJackRecorder::TEvent> events;
    bool ok = true;
    while (!stopping.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        recorder.Take(events);
        ok = WriteEvents(out, events) && ok;
    }
    recorder.Close();
    recorder.Take(events);
    ok = WriteEvents(out, events) && ok;
    ok = std::fclose(out) == 0 && ok;
    if (recorder.Lost() > 0) {
        std::fprintf(stderr, "jack_recorder: %llu messages lost\n",
                     static_cast<unsigned long long>(recorder.Lost()));
        return 1;
    }
    return ok ? 0 : 1;
}
