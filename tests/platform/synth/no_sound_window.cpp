// no_sound_window FOLDER [crafted | fifo]
//
// The main window as the program makes it, run where nothing can sound (no
// sound server, no ALSA device: the script sets that up). Start is pressed,
// Stop, Start, three times: the first Start says "No sound: ..." in a
// message box, the later ones try again and say nothing more; the context
// menu shows the synthesizer's state. With `crafted` (a SoundFont whose
// 2-point sample crashes FluidSynth) or `fifo` (a FIFO named as the
// SoundFont) chosen in the settings, the first Start also says once why
// that SoundFont cannot be used, and the menu shows the one that plays.
// FOLDER is the program's folder with Clicks/ in it. Prints each message;
// exits 0 when all is as expected. Run it on the offscreen platform.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "devices/midi_devices.h"
#include "devices/system_player.h"
#include "settings/Vop_Config.h"
#include "soundfont_builder.h"
#include "synth/fluid_output.h"
#include "ui/MainForm.h"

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
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: no_sound_window FOLDER [crafted | fifo]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string hostile = argc == 3 ? argv[2] : "";
    std::string soundFont, reason;
    if (hostile == "crafted") {
        soundFont = folder + "/crafted.sf2";
        TSoundFontSpec spec;
        spec.Samples.resize(1);
        spec.Samples[0].Points = {12000, -12000};
        spec.Presets = {{0, 0, {{0, {{51, 120}}}}}}; // coarse tune +120
        std::ofstream(soundFont, std::ios::binary) << BuildSoundFont(spec);
        reason = "the sample \"Sample 0\" is too short (2 points)";
    } else if (hostile == "fifo") {
        soundFont = folder + "/fifo.sf2";
        ::mkfifo(soundFont.c_str(), 0600);
        reason = "not a regular file";
    }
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
        if (!soundFont.empty())
            window.SetSoundFontFile(soundFont);
        window.show();
        for (int start = 1; start <= 3; ++start) {
            window.StartBtnClick();
            QApplication::processEvents();
            QApplication::processEvents();
            window.StopBtnClick();
            QApplication::processEvents();
        }
        const QString noSound =
            QStringLiteral("No sound: no sound server answered (PulseAudio or PipeWire), and "
                           "ALSA's default device could not be opened: ");
        const auto count = [&](const QString& start) {
            return std::count_if(said.begin(), said.end(),
                                 [&](const QString& text) { return text.startsWith(start); });
        };
        Check(count(noSound) == 1 && said.size() == (soundFont.empty() ? 1 : 2),
              "three Starts without sound say so once (" + std::to_string(said.size()) + " messages)");
        Check(count(noSound) == 1 && said.front().size() > noSound.size(),
              "the message names the sound server and ALSA's reason");
        std::unique_ptr<QMenu> menu(window.BuildContextMenu());
        bool stateShown = false, fontShown = false, refusedShown = soundFont.empty();
        const QString playing = QFileInfo(QString::fromStdString(BuiltInSynthSoundFont())).fileName();
        // The menu names the file that a link (default-GM.sf2) leads to.
        const QFileInfo loadedFile(QString::fromStdString(BuiltInSynthSoundFont()));
        const QString menuName =
            QFileInfo(loadedFile.canonicalFilePath().isEmpty() ? loadedFile.filePath()
                                                               : loadedFile.canonicalFilePath())
                .fileName();
        for (QAction* action : menu->actions()) {
            const QString text = action->text();
            if (text == QStringLiteral("Synthesizer: no sound") &&
                action->toolTip().startsWith(QStringLiteral("no sound: no sound server answered")))
                stateShown = !action->isEnabled();
            if (text == QStringLiteral("SoundFont: ") + menuName)
                fontShown = !menuName.isEmpty() && !action->isEnabled();
            if (!soundFont.empty() &&
                text == QStringLiteral("Chosen: %1 (cannot be used)")
                            .arg(QFileInfo(QString::fromStdString(soundFont)).fileName()))
                refusedShown = true;
            if (text.startsWith(QStringLiteral("Synthesizer: ")) ||
                text.startsWith(QStringLiteral("SoundFont: ")) || text.startsWith(QStringLiteral("Chosen: ")))
                std::printf("menu: %s\n", text.toUtf8().constData());
        }
        Check(stateShown, "the menu shows that the synthesizer has no sound");
        Check(fontShown, "the menu names the SoundFont that plays");
        Check(refusedShown, "the menu names the chosen SoundFont that cannot be used");
        if (!soundFont.empty()) {
            const QString expected =
                QStringLiteral(
                    "The SoundFont %1 cannot be used: %2.\nThe built-in synthesizer plays %3 instead.")
                    .arg(QString::fromStdString(soundFont), QString::fromStdString(reason), playing);
            Check(count(expected) == 1, "the SoundFont's reason is said once");
        }
        window.close();
    }
    ConfigFile.reset();
    return failures == 0 ? 0 : 1;
}
