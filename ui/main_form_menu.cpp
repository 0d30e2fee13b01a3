// The background's context menu: where the music goes (the built-in
// synthesizer or a MIDI port) and which SoundFont the synthesizer plays.
// Both choices are kept in the settings file and apply from the next Start.
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sstream>
#include <utility>

#include "MainForm.h"

#include "after_first_paint.h"
#include "engine/practice_text.h"
#include "ports/jack_midi_port.h"
#include "ports/jack_output.h"
#include "resources/main_window_layout.h"
#include "settings/Vop_Config.h"
#include "synth/fluid_output.h"

namespace {

// String entries of the settings file.
constexpr int32_t OutputPortSetting = 10;
constexpr int32_t SoundFontSetting = 11;
constexpr int32_t CountInSetting = 12;
constexpr int32_t TrainerSetting = 13;
constexpr int32_t MutedBarsSetting = 14;
// The own JACK port's connections, one full port name a line.
constexpr int32_t JackConnectionsSetting = 40;
// "1" when a MIDI port gets the MIDI clock.
constexpr int32_t MidiClockSetting = 41;
// "1" when the MIDI clock goes to the JACK port Tikarem:clock; that port's
// connections, one full port name a line.
constexpr int32_t ClockPortSetting = 45;
constexpr int32_t ClockPortConnectionsSetting = 46;

// Every this many sound-watch ticks, a JACK port that is not registered is
// tried again (the server came back, or started after the window).
constexpr int JackRetryTicks = 3;

// Set while the built-in synthesizer's failure to sound has been said, until
// it sounds again.
constexpr const char* NoSoundSaidProperty = "tikaremNoSoundSaid";

constexpr const char* SoundFontErrorSaidProperty = "tikaremSoundFontErrorSaid";

// Set while the clock port's failure to open has been said, until it opens.
constexpr const char* NoClockPortSaidProperty = "tikaremNoClockPortSaid";

// A chosen SoundFont that cannot be used is said once (per reason); the
// synthesizer plays the one it had, or the machine's own.
void SayWhenSoundFontRefused(TPlayStation& window)
{
    const std::string error = BuiltInSynthSoundFontError();
    if (error.empty() || window.property(SoundFontErrorSaidProperty).toString().toStdString() == error ||
        !window.ShowMessage)
        return;
    window.setProperty(SoundFontErrorSaidProperty, QString::fromStdString(error));
    const std::string playing = BuiltInSynthSoundFont();
    QString text = TPlayStation::DisplayText(error);
    text[0] = text[0].toUpper();
    if (!playing.empty())
        text += QStringLiteral(".\nThe built-in synthesizer plays %1 instead.")
                    .arg(QFileInfo(TPlayStation::DisplayText(playing)).fileName());
    window.ShowMessage(QStringLiteral("Tikarem"), text);
}

// After a Start has opened (or failed to open) its output: a built-in
// synthesizer that cannot sound says so once, in a message box; a later
// Start tries again (the output is opened anew) and says nothing more until
// sound has come back and gone again.
void SayWhenNoSound(TPlayStation& window)
{
    if (!window.Player || window.Player->DeviceID != BuiltInSynthDevice)
        return;
    SayWhenSoundFontRefused(window);
    const std::string error = BuiltInSynthError();
    if (window.Player->OutputOpen || error.empty()) {
        window.setProperty(NoSoundSaidProperty, false);
        return;
    }
    if (window.property(NoSoundSaidProperty).toBool() || !window.ShowMessage)
        return;
    window.setProperty(NoSoundSaidProperty, true);
    window.ShowMessage(QStringLiteral("Tikarem"),
                       QStringLiteral("No sound: ") + QString::fromStdString(error));
}

// After a Start with the clock port on: a clock port that could not open
// (no JACK server answers) says so once, until it opens again.
void SayWhenNoClockPort(TPlayStation& window)
{
    if (!window.Player || !window.Player->ClockPort || window.Player->ClockOutputOpen) {
        window.setProperty(NoClockPortSaidProperty, false);
        return;
    }
    if (window.property(NoClockPortSaidProperty).toBool() || !window.ShowMessage)
        return;
    window.setProperty(NoClockPortSaidProperty, true);
    window.ShowMessage(QStringLiteral("Tikarem"),
                       QStringLiteral("The MIDI clock cannot go to %1: no JACK server answers. The music "
                                      "plays without it.")
                           .arg(QString::fromLatin1(JackClockPortName)));
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The JACK server going away is told on a thread of the JACK library's: the
// reason is copied into fixed room and a flag set, and the sound watch below
// says it in the window.
char jackGoneReason[256] = {};
std::atomic<bool> jackGone{false};

// While the built-in synthesizer plays, sound lost (the sound server went
// away) is said once, and sound back (the stream opened again) once.
constexpr const char* SoundWatchName = "tikaremSoundWatch";
constexpr const char* SoundingProperty = "tikaremSounding";

std::string Setting(int32_t id) { return ConfigFile ? ConfigFile->GetString(id, "") : std::string(); }

// A menu is as wide as its entries, and a section's title is cut where it is
// wider: the menu is made wide enough for every title.
void KeepSectionTitlesWhole(QMenu* menu)
{
    const QFontMetrics metrics(menu->font());
    int widest = 0;
    for (const QAction* action : menu->actions())
        if (action->isSeparator() && !action->text().isEmpty())
            widest = std::max(widest, metrics.horizontalAdvance(action->text()));
    // Room for the frame and the section's margins on both sides.
    const int margins = 4 * menu->style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, menu) +
                        2 * menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu) + 24;
    menu->setMinimumWidth(std::max(menu->minimumWidth(), widest + margins));
}

} // namespace

void TellJackServerGone(const char* reason)
{
    std::snprintf(jackGoneReason, sizeof jackGoneReason, "%s", reason);
    jackGone.store(true, std::memory_order_release);
}

// A play to a port of the server that went away can go no further: it stops,
// and the window says why once.
void TPlayStation::SayWhenJackServerGone()
{
    if (!jackGone.exchange(false, std::memory_order_acquire))
        return;
    if (Playing && Player && Player->DeviceID != BuiltInSynthDevice)
        StopBtnClick();
    if (ShowMessage)
        ShowMessage(QStringLiteral("Tikarem"),
                    QStringLiteral("The JACK server shut down (%1); the music to its port stopped.")
                        .arg(DisplayText(jackGoneReason)));
}

void TPlayStation::WatchSound()
{
    if (findChild<QTimer*>(QString::fromLatin1(SoundWatchName)))
        return;
    auto* watch = new QTimer(this);
    watch->setObjectName(QString::fromLatin1(SoundWatchName));
    QObject::connect(watch, &QTimer::timeout, this, [this, ticks = 0]() mutable {
        SayWhenJackServerGone();
        TJackMidiPort& jackPort = TJackMidiPort::Shared();
        if (!jackPort.Alive()) {
            if (++ticks % JackRetryTicks == 0)
                jackPort.Ensure();
        } else {
            jackPort.ReconnectWhenPortsCame();
            if (jackPort.TakeConnectionsChanged())
                RememberJackConnections();
        }
        if (!Player || Player->DeviceID != BuiltInSynthDevice || !Player->OutputOpen)
            return;
        const bool sounding = BuiltInSynthSounding();
        const QVariant before = property(SoundingProperty);
        setProperty(SoundingProperty, sounding);
        if (!before.isValid() || before.toBool() == sounding || !ShowMessage)
            return;
        ShowMessage(QStringLiteral("Tikarem"),
                    sounding ? QStringLiteral("Sound is back: the sound server answers again.")
                             : QStringLiteral("Sound lost: the sound server went away. Tikarem tries "
                                              "again every few seconds."));
    });
    watch->start(1000);
}

void TPlayStation::SetSetting(int32_t id, const std::string& value)
{
    if (!ConfigFile)
        return;
    ConfigFile->SetString(id, value);
    settingsSave_.start(SettingsSaveDelayMs, this);
}

void TPlayStation::SaveSettingsNow()
{
    settingsSave_.stop();
    try {
        SaveConfigFile(ConfigFile.get());
        settingsSaveFailed_ = false;
    } catch (const std::exception& error) {
        // Said once, not at every change while the disk stays full; the
        // next change tries again, and so does closing the window.
        if (!std::exchange(settingsSaveFailed_, true))
            ShowMessage(QStringLiteral("Tikarem"), QString::fromUtf8(error.what()));
    }
}

std::string TPlayStation::OutputPortName() const { return Setting(OutputPortSetting); }

void TPlayStation::SetOutputPortName(const std::string& name) { SetSetting(OutputPortSetting, name); }

std::vector<std::string> TPlayStation::RememberedJackConnections() const
{
    return Lines(Setting(JackConnectionsSetting));
}

std::vector<std::string> TPlayStation::RememberedClockPortConnections() const
{
    return Lines(Setting(ClockPortConnectionsSetting));
}

void TPlayStation::RememberJackConnections()
{
    TJackMidiPort& port = TJackMidiPort::Shared();
    if (!port.Alive())
        return; // a port that is gone has no patch to tell; the one remembered stays
    for (const auto& [which, setting] : {std::pair{TJackOwnPort::Out, JackConnectionsSetting},
                                         std::pair{TJackOwnPort::Clock, ClockPortConnectionsSetting}}) {
        // An unregistered clock port gives the patch it kept.
        std::string text;
        for (const std::string& name : port.FollowPatch(which))
            text += name + '\n';
        if (text != Setting(setting))
            SetSetting(setting, text);
    }
}

void TPlayStation::KeepJackPort()
{
    TJackMidiPort& port = TJackMidiPort::Shared();
    port.SetKeptConnections(RememberedJackConnections());
    port.SetKeptConnections(RememberedClockPortConnections(), TJackOwnPort::Clock);
    port.WantClockPort(ClockPortOn());
    // Asking for a JACK server costs tens of milliseconds even when none
    // answers (the JACK library starts `jackd -l` to find the server's
    // folder): asked on a thread of its own once the window is on screen,
    // not before it shows. Whoever needs the port sooner opens it himself.
    jackPortOpener_ = std::make_unique<TAfterFirstPaint>(
        *this, [this] { jackPortOpening_ = std::jthread([] { TJackMidiPort::Shared().EnsureOnce(); }); });
    WatchSound();
}

bool TPlayStation::ClockPortOn() const { return Setting(ClockPortSetting) == "1"; }

void TPlayStation::SetClockPortOn(bool on)
{
    SetSetting(ClockPortSetting, on ? std::string("1") : std::string());
    TJackMidiPort& port = TJackMidiPort::Shared();
    // Switched off, the patch it had is remembered for when it comes back.
    if (!on)
        RememberJackConnections();
    port.WantClockPort(on);
}

std::string TPlayStation::SoundFontFile() const { return Setting(SoundFontSetting); }

void TPlayStation::SetSoundFontFile(const std::string& path)
{
    SetSetting(SoundFontSetting, path);
    SetBuiltInSynthSoundFont(path);
}

TPracticeOptions TPlayStation::PracticeOptions() const
{
    TPracticeOptions options;
    options.CountIn = CountInFromText(Setting(CountInSetting));
    options.Trainer = TrainerFromText(Setting(TrainerSetting));
    options.Mute = MutedBarsFromText(Setting(MutedBarsSetting));
    return options;
}

void TPlayStation::SetCountIn(const TCountIn& countIn)
{
    if (countIn.Bars > 0)
        lastCountInBars_ = countIn.Bars;
    SetSetting(CountInSetting, CountInText(countIn));
    ShowPracticeSigns();
}

void TPlayStation::SetTrainer(const TSpeedTrainer& trainer)
{
    SetSetting(TrainerSetting, TrainerText(trainer));
    ShowPracticeSigns();
}

void TPlayStation::SetMutedBars(const TMutedBars& mute)
{
    SetSetting(MutedBarsSetting, MutedBarsText(mute));
    ShowPracticeSigns();
}

void TPlayStation::ShowPracticeSigns()
{
    const TPracticeOptions options = PracticeOptions();
    QStringList signs;
    if (options.CountIn.Bars > 0)
        signs << QStringLiteral("Count-in %1").arg(options.CountIn.Bars);
    if (options.Trainer.On)
        signs << QStringLiteral("Trainer");
    if (options.Mute.On())
        signs << QStringLiteral("Muted %1:%2").arg(options.Mute.Play).arg(options.Mute.Silent);
    SetLabel(PracticeDisplay, signs.join(QStringLiteral("  ")));
    // Kept to the right end of its room, the loop display's text on its left.
    const auto& room = MainWindowLayout::At("PracticeDisplay");
    PracticeDisplay->move(room.Left + room.Width - PracticeDisplay->width(), room.Top);
}

void TPlayStation::ToggleCountIn()
{
    TCountIn countIn = PracticeOptions().CountIn;
    countIn.Bars = countIn.Bars > 0 ? 0 : lastCountInBars_;
    SetCountIn(countIn);
}

void TPlayStation::AddPracticeMenu(QMenu* menu)
{
    menu->addSection(QStringLiteral("Practice"));
    const TPracticeOptions options = PracticeOptions();

    QMenu* countIn = menu->addMenu(QStringLiteral("Count-in (C)"));
    auto* bars = new QActionGroup(countIn);
    for (int32_t n : {0, 1, 2}) {
        QAction* action = countIn->addAction(
            n == 0 ? QStringLiteral("Off") : QStringLiteral("%1 bar%2").arg(n).arg(n > 1 ? "s" : ""));
        action->setCheckable(true);
        action->setChecked(options.CountIn.Bars == n);
        bars->addAction(action);
        connect(action, &QAction::triggered, this, [this, n] {
            TCountIn value = PracticeOptions().CountIn;
            value.Bars = n;
            SetCountIn(value);
        });
    }
    countIn->addSeparator();
    QAction* click = countIn->addAction(QStringLiteral("Metronome click instead of side stick"));
    click->setCheckable(true);
    click->setChecked(options.CountIn.MetronomeClick);
    connect(click, &QAction::toggled, this, [this](bool on) {
        TCountIn value = PracticeOptions().CountIn;
        value.MetronomeClick = on;
        SetCountIn(value);
    });

    const TSpeedTrainer& trainer = options.Trainer;
    QAction* trainerAction =
        menu->addAction(trainer.On ? QStringLiteral("Speed trainer: %1 to %2 BPM, %3%4 every %5 passes...")
                                         .arg(trainer.StartTempo)
                                         .arg(trainer.TargetTempo)
                                         .arg(trainer.Step > 0 ? "+" : "")
                                         .arg(trainer.Step)
                                         .arg(trainer.Every)
                                   : QStringLiteral("Speed trainer..."));
    connect(trainerAction, &QAction::triggered, this, [this] {
        TSpeedTrainer value = PracticeOptions().Trainer;
        if (AskTrainer && AskTrainer(value))
            SetTrainer(value);
    });

    const TMutedBars& mute = options.Mute;
    QAction* muteAction = menu->addAction(
        mute.On() ? QStringLiteral("Muted bars: play %1, silent %2...").arg(mute.Play).arg(mute.Silent)
                  : QStringLiteral("Muted bars..."));
    connect(muteAction, &QAction::triggered, this, [this] {
        TMutedBars value = PracticeOptions().Mute;
        if (AskMutedBars && AskMutedBars(value))
            SetMutedBars(value);
    });
    QAction* bounce = menu->addAction(QStringLiteral("Bounce to WAV..."));
    bounce->setEnabled(!Bouncing() && !Library.FileAt(WorkKind, SelectedNo).empty());
    // Queued: the questions and the render start once the menu's own
    // handling is over, never inside it.
    connect(
        bounce, &QAction::triggered, this, [this] { Guarded([this] { BounceToWav(); }); },
        Qt::QueuedConnection);
    AddClickOverMenu(menu);
    connect(menu->addAction(QStringLiteral("Mixer... (M)")), &QAction::triggered, this,
            [this] { ShowMixer(); });
    connect(menu->addAction(QStringLiteral("Big beat (B, F11)")), &QAction::triggered, this,
            [this] { ShowBigBeat(); });
    connect(menu->addAction(QStringLiteral("New click...")), &QAction::triggered, this,
            [this] { Guarded([this] { ShowClickDesigner(false); }); });
    QAction* editClick = menu->addAction(QStringLiteral("Edit click..."));
    editClick->setEnabled(WorkKind == TWorkKind::Click && !Library.FileAt(WorkKind, SelectedNo).empty());
    connect(editClick, &QAction::triggered, this, [this] { Guarded([this] { ShowClickDesigner(true); }); });
    AddMidiFileMenu(menu);
}

void TPlayStation::ChooseDevice()
{
    QTimer::singleShot(0, this, [this] {
        SayWhenNoSound(*this);
        SayWhenNoClockPort(*this);
    });
    SetJackShutdownHook(&TellJackServerGone);
    WatchSound();
    SetBuiltInSynthSoundFont(SoundFontFile());
    const std::string port = OutputPortName();
    Player->DeviceID = BuiltInSynthDevice;
    Player->SendClock = Setting(MidiClockSetting) == "1";
    Player->ClockPort = ClockPortOn();
    if (port.empty() || !setup_.PortNames)
        return;
    // Port numbers change as devices come and go; the name stays. A port
    // that is gone leaves the built-in synthesizer playing.
    const std::vector<std::string> names = setup_.PortNames();
    for (std::size_t device = 0; device < names.size(); ++device)
        if (names[device] == port)
            Player->DeviceID = static_cast<int32_t>(device);
}

QMenu* TPlayStation::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    AddPracticeMenu(menu);
    auto* outputs = new QActionGroup(menu);
    const std::string current = OutputPortName();
    auto addOutput = [&](const QString& text, const std::string& port) {
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(port == current);
        outputs->addAction(action);
        connect(action, &QAction::triggered, this, [this, port] { SetOutputPortName(port); });
    };
    menu->addSection(QStringLiteral("MIDI output"));
    addOutput(QStringLiteral("Built-in synthesizer"), std::string());
    const std::vector<std::string> ports = setup_.PortNames ? setup_.PortNames() : std::vector<std::string>();
    for (const std::string& port : ports)
        addOutput(port == JackOwnPortChoice ? DisplayText(port) + QStringLiteral(" (JACK, as patched)")
                                            : DisplayText(port),
                  port);
    if (!current.empty() && std::find(ports.begin(), ports.end(), current) == ports.end())
        addOutput(DisplayText(current) + QStringLiteral(" (not connected)"), current);
    // For a drum machine, a looper or a sequencer to follow; from the next Start.
    QAction* clock = menu->addAction(QStringLiteral("Send MIDI clock to the port"));
    clock->setCheckable(true);
    clock->setChecked(Setting(MidiClockSetting) == "1");
    clock->setEnabled(!current.empty());
    connect(clock, &QAction::toggled, this,
            [this](bool on) { SetSetting(MidiClockSetting, on ? std::string("1") : std::string()); });
    // The clock alone on a JACK port of its own, whatever the notes play
    // through; greyed while no JACK server answers (unless it is on, so that
    // it can be switched off).
    const bool jack = TJackMidiPort::Shared().Alive();
    const bool clockPortOn = ClockPortOn();
    QAction* clockPort = menu->addAction(
        QStringLiteral("MIDI clock on its own JACK port, %1%2")
            .arg(QString::fromLatin1(JackClockPortName), jack ? QString() : QStringLiteral(" (no JACK)")));
    clockPort->setCheckable(true);
    clockPort->setChecked(clockPortOn);
    clockPort->setEnabled(jack || clockPortOn);
    if (!jack)
        clockPort->setToolTip(
            QStringLiteral("No JACK server answers; start one (or Tikarem through pw-jack)"));
    connect(clockPort, &QAction::toggled, this, [this](bool on) { SetClockPortOn(on); });

    menu->addSection(QStringLiteral("SoundFont of the built-in synthesizer"));
    // Short, so that the menu stays narrow; the reason is the item's tip.
    const QString state = QString::fromStdString(BuiltInSynthState());
    const qsizetype reason = state.indexOf(QStringLiteral(": "));
    QAction* stateItem =
        menu->addAction(QStringLiteral("Synthesizer: ") + (reason > 0 ? state.left(reason) : state));
    stateItem->setToolTip(state);
    stateItem->setEnabled(false);
    menu->setToolTipsVisible(true);
    // What really plays: the loaded file once there is one; a chosen one
    // that could not be used is named apart.
    const std::string loaded = BuiltInSynthSoundFont();
    const std::string chosen = SoundFontFile();
    const std::string shown = !loaded.empty() ? loaded : chosen;
    // A link (default-GM.sf3) is shown by the file it leads to, the sound
    // that the synthesizer plays.
    const QFileInfo shownFile(DisplayText(shown));
    const QString resolved = shownFile.canonicalFilePath();
    QAction* info = menu->addAction(
        QStringLiteral("SoundFont: ") +
        (shown.empty() ? QStringLiteral("General MIDI (default)")
                       : QFileInfo(resolved.isEmpty() ? shownFile.filePath() : resolved).fileName()));
    info->setToolTip(resolved.isEmpty() ? shownFile.filePath() : resolved);
    info->setEnabled(false);
    if (!chosen.empty() && !loaded.empty() && chosen != loaded && !BuiltInSynthSoundFontError().empty()) {
        QAction* refused = menu->addAction(
            QStringLiteral("Chosen: %1 (cannot be used)").arg(QFileInfo(DisplayText(chosen)).fileName()));
        refused->setEnabled(false);
    }
    connect(menu->addAction(QStringLiteral("Choose SoundFont...")), &QAction::triggered, this, [this] {
        const QString file = AskSoundFontFile ? AskSoundFontFile() : QString();
        if (!file.isEmpty())
            SetSoundFontFile(file.toStdString());
    });
    QAction* reset = menu->addAction(QStringLiteral("Use the default SoundFont"));
    reset->setEnabled(!chosen.empty());
    connect(reset, &QAction::triggered, this, [this] { SetSoundFontFile(std::string()); });
    AddTransportMenu(menu);
    AddFootswitchMenu(menu);
    KeepSectionTitlesWhole(menu);
    return menu;
}
