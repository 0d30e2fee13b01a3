// Hands-free control: a MIDI pedal or pad on the program's input port
// ("Tikarem:in", ALSA and JACK) starts and stops the play, and another taps
// the tempo. Both are learned in the context menu and kept in the settings.
// The input's threads hand each note or controller to the window by a queued
// call; the window is never needed in front.
#include <QMenu>
#include <QMessageBox>

#include "MainForm.h"
#include "ports/jack_midi_port.h"
#include "ports/midi_input.h"
#include "settings/Vop_Config.h"

namespace {

// String entries of the settings file: a trigger's text form ("note 10 36").
constexpr int32_t StartStopPedalSetting = 42;
constexpr int32_t TapTempoPedalSetting = 43;

int32_t SettingOf(TFootswitch::TRole role)
{
    return role == TFootswitch::StartStopRole ? StartStopPedalSetting : TapTempoPedalSetting;
}

QString RoleName(TFootswitch::TRole role)
{
    return role == TFootswitch::StartStopRole ? QStringLiteral("Start/Stop") : QStringLiteral("tap tempo");
}

} // namespace

void TPlayStation::ListenToFootswitch()
{
    for (auto role : {TFootswitch::StartStopRole, TFootswitch::TapTempoRole})
        footswitch_.SetTrigger(role, ConfigFile
                                         ? MidiTriggerFromText(ConfigFile->GetString(SettingOf(role), ""))
                                         : std::nullopt);
    midiInput_ = std::make_unique<TMidiInput>([this](uint32_t message) {
        QMetaObject::invokeMethod(
            this, [this, message] { FootswitchMessage(message); }, Qt::QueuedConnection);
    });
    midiInput_->Start();
}

void TPlayStation::StopFootswitch() { midiInput_.reset(); }

void TPlayStation::FootswitchMessage(uint32_t message)
{
    switch (footswitch_.Feed(message)) {
    case TFootswitchAction::StartStop:
        Guarded([this] { Playing ? StopBtnClick() : StartBtnClick(); });
        break;
    case TFootswitchAction::TapTempo:
        if (const int32_t tapped = TapTempo.Tap(NowMs()))
            SetKnobTempo(tapped);
        break;
    case TFootswitchAction::Learned:
        // Learning one may have taken the pedal from the other.
        for (auto role : {TFootswitch::StartStopRole, TFootswitch::TapTempoRole})
            SetSetting(SettingOf(role), MidiTriggerText(footswitch_.Trigger(role)));
        if (learnBox_)
            learnBox_->accept();
        break;
    case TFootswitchAction::None:
        break;
    }
}

void TPlayStation::LearnFootswitch(TFootswitch::TRole role)
{
    if (learnBox_)
        learnBox_->reject();
    footswitch_.Learn(role);
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Learn footswitch"),
                                QStringLiteral("Press the pedal or pad for %1 now.\n\nAny note or controller "
                                               "on the MIDI input Tikarem:in is taken.")
                                    .arg(RoleName(role)),
                                QMessageBox::Cancel, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Escape or Cancel: the pedal from before stays.
    connect(box, &QMessageBox::rejected, this, [this] { footswitch_.CancelLearn(); });
    learnBox_ = box;
    box->open();
}

std::optional<TMidiTrigger> TPlayStation::FootswitchTrigger(TFootswitch::TRole role) const
{
    return footswitch_.Trigger(role);
}

void TPlayStation::ForgetFootswitches()
{
    for (auto role : {TFootswitch::StartStopRole, TFootswitch::TapTempoRole}) {
        footswitch_.SetTrigger(role, std::nullopt);
        SetSetting(SettingOf(role), std::string());
    }
}

QString TPlayStation::MidiInputState() const
{
    QStringList ports;
    if (midiInput_ && midiInput_->AlsaOpen())
        ports << QStringLiteral("ALSA");
    if (!TJackMidiPort::Shared().InputPortName().empty())
        ports << QStringLiteral("JACK");
    return ports.isEmpty()
               ? QStringLiteral("MIDI input: no ALSA sequencer or JACK server")
               : QStringLiteral("MIDI input: Tikarem:in (%1)").arg(ports.join(QStringLiteral(", ")));
}

void TPlayStation::AddFootswitchMenu(QMenu* menu)
{
    menu->addSection(QStringLiteral("Footswitch"));
    QAction* state = menu->addAction(MidiInputState());
    state->setEnabled(false);
    for (auto role : {TFootswitch::StartStopRole, TFootswitch::TapTempoRole}) {
        const std::optional<TMidiTrigger> trigger = footswitch_.Trigger(role);
        const QString now =
            trigger ? QString::fromStdString(MidiTriggerDisplay(*trigger)) : QStringLiteral("none");
        QAction* learn =
            menu->addAction(QStringLiteral("Learn footswitch for %1... (%2)").arg(RoleName(role), now));
        connect(learn, &QAction::triggered, this, [this, role] { LearnFootswitch(role); });
    }
    QAction* forget = menu->addAction(QStringLiteral("Forget the footswitches"));
    forget->setEnabled(footswitch_.Trigger(TFootswitch::StartStopRole) ||
                       footswitch_.Trigger(TFootswitch::TapTempoRole));
    connect(forget, &QAction::triggered, this, [this] { ForgetFootswitches(); });
}
