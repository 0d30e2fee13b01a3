// no_sound_window FOLDER
//
// The main window as the program makes it, run where nothing can sound (no
// sound server, no ALSA device: the script sets that up). Start is pressed,
// Stop, Start again: the first Start says "No sound: ..." in a message box,
// the second one tries again and says nothing more; the context menu shows
// the synthesizer's state. FOLDER is the program's folder with Clicks/ in
// it. Prints each message; exits 0 when all is as expected. Run it on the
// offscreen platform.
#include <QAction>
#include <QApplication>
#include <QMenu>

#include <cstdio>
#include <memory>
#include <string>

#include "MainForm.h"
#include "Vop_Config.h"
#include "fluid_output.h"
#include "midi_devices.h"
#include "system_player.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: no_sound_window FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    OpenConfigFile(ConfigFile, ConfigStoreId, folder, ConfigFileBaseName, ConfigFileExtension);
    {
        QApplication app(argc, argv);
        TPlayStationSetup setup;
        setup.ExeDir = folder;
        setup.Timers = &SystemTimers();
        setup.Outputs = SystemOutputFactory();
        setup.PortNames = [] { return MidiOutputNames(); };
        TPlayStation window(std::move(setup));
        QStringList said;
        window.ShowMessage = [&said](const QString&, const QString& text) {
            std::printf("message: %s\n", text.toUtf8().constData());
            said << text;
        };
        window.show();
        for (int start = 1; start <= 3; ++start) {
            window.StartBtnClick();
            QApplication::processEvents();
            QApplication::processEvents();
            window.StopBtnClick();
            QApplication::processEvents();
        }
        Check(said.size() == 1,
              "three Starts without sound say so once (" + std::to_string(said.size()) + ")");
        const QString expected =
            QStringLiteral("No sound: no sound server answered (PulseAudio or PipeWire), and "
                           "ALSA's default device could not be opened: ");
        Check(!said.isEmpty() && said.front().startsWith(expected) && said.front().size() > expected.size(),
              "the message names the sound server and ALSA's reason");
        std::unique_ptr<QMenu> menu(window.BuildContextMenu());
        bool stateShown = false;
        for (QAction* action : menu->actions())
            if (action->text().startsWith(
                    QStringLiteral("Synthesizer: no sound: no sound server answered"))) {
                stateShown = !action->isEnabled();
                std::printf("menu: %s\n", action->text().toUtf8().constData());
            }
        Check(stateShown, "the menu shows that the synthesizer has no sound");
        window.close();
    }
    ConfigFile.reset();
    return failures == 0 ? 0 : 1;
}
