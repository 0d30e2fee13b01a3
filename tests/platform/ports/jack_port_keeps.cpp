// jack_port_keeps FOLDER
//
// The own JACK port's life in the window, against the JACK server that
// answers (scripts/with-jackd.sh starts a private one). FOLDER holds the
// settings file and the click examples. A recorder of our own listens, and a
// lister client of our own looks at the server as a patchbay would:
//
//  1. The window registers Tikarem:out once it is on screen; the lister patches it to the
//     recorder. Three Start/Stop cycles of the click played "as patched":
//     the port stays listed and connected throughout, clicks arrive while it
//     plays, and every Stop ends with the reset.
//  2. The window remembers the patch in its settings: the program ended and
//     started again (the port unregistered, a new window), the connection is
//     made again from the settings.
//  3. The recorder's client ends and comes back: the connection is made again.
//
// Prints a line per step; exits 0 when all hold, 1 with the first that did not.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <jack/jack.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "devices/midi_devices.h"
#include "devices/system_player.h"
#include "ports/jack_midi_port.h"
#include "settings/Vop_Config.h"
#include "tests/support/jack_recorder.h"
#include "ui/MainForm.h"

#include "jack_window_steps.h"

namespace {

// The recorder's messages since the last call.
std::vector<TJackRecorder::TEvent> Arrived(TJackRecorder& recorder)
{
    std::vector<TJackRecorder::TEvent> events;
    recorder.Take(events);
    return events;
}

bool EndsWithReset(const std::vector<TJackRecorder::TEvent>& events)
{
    std::vector<std::vector<int>> expected;
    for (int channel = 0; channel < 16; ++channel) {
        expected.push_back({0xB0 + channel, 123});
        expected.push_back({0xB0 + channel, 120});
    }
    for (int channel = 0; channel < 16; ++channel)
        expected.push_back({0xB0 + channel, 121});
    if (events.size() < expected.size())
        return false;
    const std::size_t from = events.size() - expected.size();
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (events[from + i].Bytes[0] != expected[i][0] || events[from + i].Bytes[1] != expected[i][1])
            return false;
    return true;
}

std::size_t NoteOns(const std::vector<TJackRecorder::TEvent>& events)
{
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const auto& e) {
        return (e.Bytes[0] & 0xF0) == 0x90 && e.Bytes[2] > 0;
    }));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: jack_port_keeps FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    OpenConfigFile(ConfigFile, ConfigStoreId, folder, ConfigFileBaseName, ConfigFileExtension);
    QApplication app(argc, argv);
    jack_client_t* lister = OpenJackClient("tikarem-test-lister");
    if (lister == nullptr) {
        std::fprintf(stderr, "FAIL: no JACK server answers\n");
        return 1;
    }
    TJackRecorder recorder;
    std::string error;
    int result = 0;
    try {
        Check(recorder.Open("tikarem-test-recorder", error), "the recorder does not open: " + error);
        const std::string target = recorder.PortName();
        // A fresh look each time: a client's library keeps what it learnt
        // of other clients' ports, also after they went.
        auto look = [](auto ask) {
            jack_client_t* client = OpenJackClient("tikarem-test-look");
            if (client == nullptr)
                return false;
            const bool answer = ask(client, jack_port_by_name(client, JackOwnPortChoice));
            CloseJackClient(client);
            return answer;
        };
        auto listed = [&] { return look([](jack_client_t*, jack_port_t* own) { return own != nullptr; }); };
        auto connected = [&] {
            return look([&](jack_client_t* client, jack_port_t* own) {
                const char** ports = own != nullptr ? jack_port_get_all_connections(client, own) : nullptr;
                bool found = false;
                for (const char** p = ports; p != nullptr && *p != nullptr; ++p)
                    found = found || target == *p;
                jack_free(ports);
                return found;
            });
        };

        // 1.
        auto window = MakeWindow(folder);
        Check(SpinUntil(2000, listed), "the window did not register " + std::string(JackOwnPortChoice));
        // As a patchbay would: again until the port's client is active.
        Check(SpinUntil(2000, [&] { return jack_connect(lister, JackOwnPortChoice, target.c_str()) == 0; }),
              "the lister cannot patch the port");
        window->SetOutputPortName(JackOwnPortChoice);
        Arrived(recorder);
        for (int cycle = 1; cycle <= 3; ++cycle) {
            window->StartBtnClick();
            Check(window->Playing && window->Player->OutputOpen, "Start did not open the port");
            std::vector<TJackRecorder::TEvent> events;
            SpinUntil(3000, [&] {
                const auto more = Arrived(recorder);
                events.insert(events.end(), more.begin(), more.end());
                return NoteOns(events) >= 2;
            });
            Check(NoteOns(events) >= 2, "no clicks arrived in cycle " + std::to_string(cycle));
            Check(listed() && connected(), "the port went while playing, cycle " + std::to_string(cycle));
            window->StopBtnClick();
            Spin(300);
            const auto more = Arrived(recorder);
            events.insert(events.end(), more.begin(), more.end());
            Check(EndsWithReset(events), "Stop did not end with the reset, cycle " + std::to_string(cycle));
            Check(listed() && connected(),
                  "the port or its connection went at Stop, cycle " + std::to_string(cycle));
            std::printf("cycle %d: %zu clicks, the reset at Stop; the port stays listed and connected\n",
                        cycle, NoteOns(events));
        }

        // 2.
        Check(SpinUntil(3000, [&] { return window->RememberedJackConnections() == std::vector{target}; }),
              "the window did not remember the patch");
        window.reset();
        ConfigFile.reset();
        TJackMidiPort::Shared().Close();
        Check(SpinUntil(2000, [&] { return !listed(); }), "the port stayed after it was closed");
        OpenConfigFile(ConfigFile, ConfigStoreId, folder, ConfigFileBaseName, ConfigFileExtension);
        window = MakeWindow(folder);
        Check(SpinUntil(2000, [&] { return listed() && connected(); }),
              "the remembered connection was not made again at the next start");
        std::printf("restart: the remembered connection made again from the settings file\n");

        // 3.
        recorder.Close();
        Spin(1500);
        Check(recorder.Open("tikarem-test-recorder", error), "the recorder does not open again: " + error);
        Check(recorder.PortName() == target, "the recorder came back as " + recorder.PortName());
        Check(SpinUntil(5000, connected), "the connection was not made again when the recorder came back");
        Check(window->RememberedJackConnections() == std::vector{target}, "the patch was forgotten");
        std::printf("recorder back: connected again, still remembered\n");
    } catch (const TFailure& failure) {
        std::fprintf(stderr, "FAIL: %s\n", failure.Text.c_str());
        result = 1;
    }
    CloseJackClient(lister);
    recorder.Close();
    return result;
}
