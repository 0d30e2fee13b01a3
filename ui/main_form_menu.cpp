// The background's context menu: where the music goes (the built-in
// synthesizer or a MIDI port) and which SoundFont the synthesizer plays.
// Both choices are kept in the settings file and apply from the next Start.
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include "MainForm.h"
#include "Vop_Config.h"
#include "fluid_output.h"

namespace {

// String entries of the settings file.
constexpr int32_t OutputPortSetting = 10;
constexpr int32_t SoundFontSetting = 11;

std::string Setting(int32_t id) { return ConfigFile ? ConfigFile->GetString(id, "") : std::string(); }

void SetSetting(int32_t id, const std::string& value)
{
    if (ConfigFile)
        ConfigFile->SetString(id, value);
}

} // namespace

std::string TPlayStation::OutputPortName() const { return Setting(OutputPortSetting); }

void TPlayStation::SetOutputPortName(const std::string& name) { SetSetting(OutputPortSetting, name); }

std::string TPlayStation::SoundFontFile() const { return Setting(SoundFontSetting); }

void TPlayStation::SetSoundFontFile(const std::string& path)
{
    SetSetting(SoundFontSetting, path);
    SetBuiltInSynthSoundFont(path);
}

void TPlayStation::ChooseDevice()
{
    SetBuiltInSynthSoundFont(SoundFontFile());
    const std::string port = OutputPortName();
    Player->DeviceID = BuiltInSynthDevice;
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
        addOutput(DisplayText(port), port);
    if (!current.empty() && std::find(ports.begin(), ports.end(), current) == ports.end())
        addOutput(DisplayText(current) + QStringLiteral(" (not connected)"), current);

    menu->addSection(QStringLiteral("SoundFont of the built-in synthesizer"));
    const std::string loaded = BuiltInSynthSoundFont();
    const std::string chosen = SoundFontFile();
    const std::string shown = !chosen.empty() ? chosen : loaded;
    QAction* info = menu->addAction(QStringLiteral("SoundFont: ") +
                                    (shown.empty() ? QStringLiteral("General MIDI (default)")
                                                   : QFileInfo(DisplayText(shown)).fileName()));
    info->setEnabled(false);
    connect(menu->addAction(QStringLiteral("Choose SoundFont...")), &QAction::triggered, this, [this] {
        const QString file = AskSoundFontFile ? AskSoundFontFile() : QString();
        if (!file.isEmpty())
            SetSoundFontFile(file.toStdString());
    });
    QAction* reset = menu->addAction(QStringLiteral("Use the default SoundFont"));
    reset->setEnabled(!chosen.empty());
    connect(reset, &QAction::triggered, this, [this] { SetSoundFontFile(std::string()); });
    return menu;
}
