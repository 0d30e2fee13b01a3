// The JACK transport: the window leads it (its client the timebase master,
// rolling with Start and Stop, bars and beats at the knob's tempo and the
// example's bar) or follows it (another master's Start, Stop and tempo act
// as the buttons and the tempo knob do). Chosen in the context menu and kept
// in the settings.
#include <QActionGroup>
#include <QMenu>
#include <QTimer>

#include <cmath>

#include "MainForm.h"
#include "ports/jack_midi_port.h"
#include "settings/Vop_Config.h"

namespace {

// "lead", "follow", or empty for neither.
constexpr int32_t JackTransportSetting = 44;
// How often the transport is looked at: well within a beat.
constexpr int TransportWatchMs = 50;
constexpr const char* TransportWatchName = "tikaremTransportWatch";

} // namespace

TPlayStation::TTransportRole TPlayStation::TransportRole() const
{
    const std::string text = ConfigFile ? ConfigFile->GetString(JackTransportSetting, "") : std::string();
    return text == "lead"     ? TTransportRole::Lead
           : text == "follow" ? TTransportRole::Follow
                              : TTransportRole::Off;
}

void TPlayStation::SetTransportRole(TTransportRole role)
{
    SetSetting(JackTransportSetting, role == TTransportRole::Lead     ? std::string("lead")
                                     : role == TTransportRole::Follow ? std::string("follow")
                                                                      : std::string());
    WatchTransport();
}

void TPlayStation::WatchTransport()
{
    TJackMidiPort& port = TJackMidiPort::Shared();
    const TTransportRole role = TransportRole();
    if (role == TTransportRole::Lead && port.Ensure() && !port.Lead(true) && ShowMessage)
        ShowMessage(QStringLiteral("Tikarem"),
                    QStringLiteral("Another program leads the JACK transport; Tikarem cannot lead it."));
    if (role != TTransportRole::Lead)
        port.Lead(false);
    auto* watch = findChild<QTimer*>(QString::fromLatin1(TransportWatchName));
    if (role == TTransportRole::Off) {
        delete watch;
        return;
    }
    if (watch)
        return;
    watch = new QTimer(this);
    watch->setObjectName(QString::fromLatin1(TransportWatchName));
    connect(watch, &QTimer::timeout, this, [this] { Guarded([this] { TransportWatchTick(); }); });
    transportWasRolling_ = port.LookAtTransport().Rolling;
    watch->start(TransportWatchMs);
}

void TPlayStation::TransportWatchTick()
{
    TJackMidiPort& port = TJackMidiPort::Shared();
    const TTransportRole role = TransportRole();
    if (role == TTransportRole::Lead) {
        // The server came (back) after the choice, or the other master left.
        if (!port.Leading() && port.Alive())
            port.Lead(true);
        port.SetLeadTempo(TempoScroller->GetValue(), Player->BarShape().BeatsPerBar);
        return;
    }
    if (role != TTransportRole::Follow)
        return;
    const TTransportLook look = port.LookAtTransport();
    const bool started = look.Rolling && !transportWasRolling_;
    const bool stopped = !look.Rolling && transportWasRolling_;
    transportWasRolling_ = look.Rolling;
    if (look.HasBeats) {
        const auto tempo = static_cast<int32_t>(std::lround(look.Bpm));
        if (tempo != TempoScroller->GetValue())
            SetKnobTempo(tempo);
    }
    if (started && !Playing)
        StartBtnClick();
    else if (stopped && Playing)
        StopBtnClick();
}

void TPlayStation::TransportStarted()
{
    if (TransportRole() == TTransportRole::Off)
        return;
    TJackMidiPort& port = TJackMidiPort::Shared();
    if (port.Leading())
        port.SetLeadTempo(TempoScroller->GetValue(), Player->BarShape().BeatsPerBar);
    // A follower's own Start rolls the transport too, so that the others
    // start with it; the watch then sees it rolling and does nothing more.
    // A transport that rolls already (the Start came from it) is left where
    // it is.
    transportWasRolling_ = true;
    if (!port.LookAtTransport().Rolling)
        port.Roll(true);
}

void TPlayStation::TransportStopped()
{
    if (TransportRole() == TTransportRole::Off)
        return;
    transportWasRolling_ = false;
    TJackMidiPort::Shared().Roll(false);
}

void TPlayStation::AddTransportMenu(QMenu* menu)
{
    menu->addSection(QStringLiteral("JACK transport"));
    auto* group = new QActionGroup(menu);
    const TTransportRole current = TransportRole();
    const bool jack = TJackMidiPort::Shared().Alive();
    for (auto [role, text] :
         {std::pair{TTransportRole::Off, QStringLiteral("Transport: off")},
          std::pair{TTransportRole::Lead, QStringLiteral("Lead the transport (timebase master)")},
          std::pair{TTransportRole::Follow, QStringLiteral("Follow the transport")}}) {
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(role == current);
        action->setEnabled(jack || role == TTransportRole::Off || role == current);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, role = role] { SetTransportRole(role); });
    }
}
