// What the JACK window tests share: a real window on the machine's timers
// and outputs, waiting on it while it runs, and the first step that did not
// hold ending the test with its text.
#pragma once

#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "devices/midi_devices.h"
#include "devices/system_player.h"
#include "ui/MainForm.h"

// Lets the window run for `ms`.
inline void Spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits up to `ms` for `holds`, letting the window run meanwhile.
template <class F>
bool SpinUntil(int ms, F holds)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (holds())
            return true;
        Spin(20);
    }
    return holds();
}

struct TFailure {
    std::string Text;
};

inline void Check(bool holds, const std::string& text)
{
    if (!holds)
        throw TFailure{text};
}

// The window as the program makes it, its settings and examples in `folder`;
// its messages go to the terminal instead of boxes that would wait for a
// click. Given a port, it plays there (JackOwnPortChoice: the own port with
// only the connections it has, silent with nothing patched).
inline std::unique_ptr<TPlayStation> MakeWindow(const std::string& folder, const std::string& port = {})
{
    TPlayStationSetup setup;
    setup.ExeDir = folder;
    setup.Timers = &SystemTimers();
    setup.Outputs = SystemOutputFactory();
    setup.ClockOutputs = SystemClockOutputFactory();
    setup.PortNames = [] { return MidiOutputNames(); };
    auto window = std::make_unique<TPlayStation>(std::move(setup));
    window->ShowMessage = [](const QString&, const QString& text) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    };
    window->show();
    if (!port.empty())
        window->SetOutputPortName(port);
    return window;
}
