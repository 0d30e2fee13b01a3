// tikarem [FILE...]: the practice player's window.
//
// Start-up: the program's folder, the settings file, the built-in
// synthesizer loading in the background, the application object, the main
// window. Shut-down: the window stops the player and saves the settings,
// also when SIGTERM, SIGINT or SIGHUP asks the program to end.
#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "command_line.h"
#include "devices/midi_devices.h"
#include "devices/system_player.h"
#include "program_folders.h"
#include "qt/system_beep.h"
#include "quit_signals.h"
#include "settings/Vop_Config.h"
#include "synth/fluid_output.h"
#include "ui/MainForm.h"
#include "ui/after_first_paint.h"
#include "ui/d_Help.h"
#include "ui/tikarem_application.h"
#include "util/Vop_tool.h"

namespace {

// The store's message says what is wrong, which settings are used (those
// read before the damage, or the defaults) and where the damaged file is
// kept: nothing to add that would not contradict it.
QString SettingsLoadMessage(const std::exception& error) { return QString::fromUtf8(error.what()); }

} // namespace

int main(int argc, char** argv)
{
    // --help and --version answer on the terminal, without a window.
    if (const std::optional<int> answered = AnswerCommandLine({argv + std::min(argc, 1), argv + argc},
                                                              ResolveRunningProgramFolders(), std::cout))
        return *answered;
    // Beside the examples, or installed: then the user's folder, seeded.
    const TProgramFolders folders = PrepareProgramFolders();
    const std::string exeDir = folders.ExeDir;
    QString settingsError;
    try {
        OpenConfigFile(ConfigFile, ConfigStoreId, exeDir, ConfigFileBaseName, ConfigFileExtension);
    } catch (const std::exception& error) {
        settingsError = SettingsLoadMessage(error);
    }

    // Reading the font configuration is the largest part of the window's
    // first text; it is done beside the application's start, on its own
    // thread, and waited for before the window uses a font.
    std::jthread fontConfig([] { FcInit(); });
    // A jthread, so that leaving main() by an exception still joins it.
    std::jthread warmUp;
    int status = 0;
    {
        TTikaremApplication app(argc, argv);
        // The first text a widget is given makes Qt's accessibility bridge
        // connect to the session bus, and the window would wait for it (ten
        // milliseconds and more, longer where no bus runs and the D-Bus
        // library tries to launch one): connected beside the window's
        // construction instead.
        std::jthread sessionBus([] { QDBusConnection::sessionBus(); });
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Tikarem"));
        QGuiApplication::setDesktopFileName(QStringLiteral("tikarem"));
        InstallSystemBeep();
        fontConfig.join();

        TPlayStationSetup setup;
        setup.ExeDir = exeDir;
        setup.DocDir = folders.DocDir;
        setup.Timers = &SystemTimers();
        setup.Outputs = SystemOutputFactory();
        setup.ClockOutputs = SystemClockOutputFactory();
        setup.PortNames = [] { return MidiOutputNames(); };
        {
            TPlayStation window(std::move(setup));
            // Hidden until the Info button shows it: made once the window is
            // on screen, or when the help is asked for before that.
            std::unique_ptr<THelpDlg> help;
            window.MakeHelpDlg = [&help, &window] {
                help = std::make_unique<THelpDlg>(&window);
                return help.get();
            };
            const TAfterFirstPaint makeHelp(window, [&window] {
                if (!window.HelpDlg)
                    window.HelpDlg = window.MakeHelpDlg();
            });
            if (!folders.Problem.empty())
                window.ReportOnceShown(QString::fromStdString(folders.Problem));
            if (!settingsError.isEmpty())
                window.ReportOnceShown(settingsError);
            const QRect desktop = window.screen()->availableGeometry();
            window.move(desktop.center() - window.rect().center());
            try {
                CloseOnQuitSignals(window);
            } catch (const std::exception& error) {
                window.ReportOnceShown(QString::fromUtf8(error.what()));
            }
            window.show();
            // Files named on the command line are taken in as a drop would
            // take them, once the window is up.
            std::vector<std::string> files;
            for (const QString& arg : QCoreApplication::arguments().mid(1))
                files.push_back(arg.toStdString());
            if (files = FileArguments(files); !files.empty())
                QTimer::singleShot(0, &window, [&window, files] { window.WMDropFiles(files); });
            // Loading the SoundFont takes a few tenths of a second: done on a
            // thread of its own once the window is up, so that neither the
            // window nor the first Start waits for it (a Start that comes
            // sooner waits only for what is left).
            QTimer::singleShot(0, [&warmUp, &window] {
                // The SoundFont the user chose, so that the first Start
                // finds it loaded.
                warmUp = std::jthread([soundFont = window.SoundFontFile()] {
                    std::string ignored; // Start reports a synthesizer that fails
                    WarmUpBuiltInSynth(soundFont, ignored);
                });
            });
            status = TTikaremApplication::exec();
        }
        SetErrorBeepHook(nullptr);
    }
    if (warmUp.joinable())
        warmUp.join();
    ConfigFile.reset(); // freed without saving again
    return status;
}
