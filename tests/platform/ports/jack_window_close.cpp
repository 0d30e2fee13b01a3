// jack_window_close FOLDER PORT [SERVER_PID]
//
// The main window as the program makes it (app/main.cpp): the settings file,
// the real timing thread, the system's outputs and port list; FOLDER is the
// program's folder, with the examples beside it. PORT is chosen as the
// context menu chooses it, Start is pressed, the click plays for a second,
// and the window is closed and destroyed, as when the musician closes it.
// With SERVER_PID, the JACK server is killed (SIGKILL) after that second and
// the window closed a second later: it must end as always, its settings
// saved. Exits 0 when the window played to the port, 1 when the port did
// not open. Run it on the offscreen platform.
#include <QApplication>
#include <QTimer>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/midi_devices.h"
#include "devices/system_player.h"
#include "settings/Vop_Config.h"
#include "ui/MainForm.h"

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: jack_window_close FOLDER PORT [SERVER_PID]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string port = argv[2];
    const pid_t server = argc == 4 ? static_cast<pid_t>(std::atoi(argv[3])) : 0;
    OpenConfigFile(ConfigFile, ConfigStoreId, folder, ConfigFileBaseName, ConfigFileExtension);
    bool played = false;
    {
        QApplication app(argc, argv);
        TPlayStationSetup setup;
        setup.ExeDir = folder;
        setup.Timers = &SystemTimers();
        setup.Outputs = SystemOutputFactory();
        setup.ClockOutputs = SystemClockOutputFactory();
        setup.PortNames = [] { return MidiOutputNames(); };
        TPlayStation window(std::move(setup));
        window.SetOutputPortName(port);
        window.show();
        window.StartBtnClick();
        const auto closeWindow = [&] {
            window.close();
            app.quit();
        };
        QTimer::singleShot(1000, &app, [&] {
            played = window.Playing && window.Player->OutputOpen;
            if (server <= 0) {
                closeWindow();
                return;
            }
            kill(server, SIGKILL);
            QTimer::singleShot(1000, &app, closeWindow);
        });
        QApplication::exec();
    } // the window goes here: it stops its player, which resets the port
    ConfigFile.reset();
    return played ? 0 : 1;
}
