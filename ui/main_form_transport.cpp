// The main window's transport: Start, Stop, the space bar, the tempo and
// loop knobs, transposition, the beat lamps and the player's notifications.
#include <algorithm>
#include <utility>

#include "MainForm.h"
#include "engine/play_setup.h"
#include "qt/player_events.h"

namespace {

constexpr int32_t LowestTranspose = -11;
constexpr int32_t HighestTranspose = 12;

} // namespace

void TPlayStation::StartBtnClick()
{
    // With no kind chosen there is nothing to load, so Start does nothing.
    if (WorkKind == TWorkKind::None)
        return;
    ClickPreviewEnded();
    Player->SetNotifyWindow(notify_.get());
    Timer.start(TimerInterval, this);
    // The output device is chosen before loading, so the example is loaded for the device in use.
    ChooseDevice();
    Player->LoadExampleFile(ExamplePath(ExeDir, WorkKind, Library.FileAt(WorkKind, SelectedNo)));
    Player->Practice = PracticeOptions();
    // The stored mixer levels and the click switch go to the player before it starts.
    ApplyMixer();
    // Playing is still true when Start switches example during play; the count-in is dropped so
    // the music goes on without a pause.
    if (Playing)
        Player->Practice.CountIn.Bars = 0; // a switch while playing goes on at once
    // A song always plays all of its parts: any muted bars set for clicks and grooves are cleared.
    if (WorkKind == TWorkKind::Song)
        Player->Practice.Mute = {};
    // Laid over every groove and song, so that K switches it at once.
    Player->Practice.Click = {WorkKind != TWorkKind::Click, ClickOver().Sound};

    // The example's own tempo comes from its first example; Playing tells PlaySetup that this is a
    // switch during play.
    const TPlaySetup setup = PlaySetup(Player->ExampleTempo(0), Playing);
    if (WorkKind == TWorkKind::Song)
        ShowLoopControls(SongHasLoop);
    else
        SetTempoDisplay(*setup.Tempo);
    // If the start fails, the player is stopped and Playing keeps its old value, so the space bar
    // still does what it did before.
    if (StartPlay(*Player, setup) != TPlayStart::Started) {
        Player->Stop();
        return;
    }
    // TransportStarted runs only on a start from rest, not when one example replaces another
    // during play.
    const bool wasPlaying = std::exchange(Playing, true);
    if (!wasPlaying)
        TransportStarted();
}

TPlaySetup TPlayStation::PlaySetup(int32_t exampleTempo, bool restart) const
{
    const int32_t knob = TempoScroller->GetValue();
    TPlaySetup setup;
    setup.Transpose = Player->Transpose;
    if (WorkKind == TWorkKind::Song) {
        // The song follows its own tempo changes only while the knob still shows the song's tempo;
        // for example, knob 96 and song 96 follow the song, knob 90 does not.
        setup.FollowTempo = exampleTempo == knob;
        setup.Tempo = knob;
        // A loop count of 0 means the song plays once; any count above 0 makes the play endless.
        setup.LoopCount = SongHasLoop ? LoopScroller->GetValue() : 0;
        setup.Endless = setup.LoopCount > 0;
    } else {
        // When switching during play, the new example's own tempo is used; otherwise the knob's.
        // For example, knob 100 and example 120 give 120 during play and 100 from rest.
        setup.Tempo = restart ? exampleTempo : knob;
        setup.Endless = true;
    }
    return setup;
}

void TPlayStation::StopBtnClick()
{
    ClickPreviewEnded();
    Player->Stop();
    const bool wasPlaying = std::exchange(Playing, false);
    Timer.stop();
    // The timer is stopped before this call, so the lamp still lit is switched off now rather than
    // on a tick.
    TimerTimer();
    // TransportStopped runs only if play was going, so Stop pressed while stopped does nothing
    // more.
    if (wasPlaying)
        TransportStopped();
}

void TPlayStation::FormKeyUp(int key)
{
    // Space acts on release only, so holding it down does not keep starting and stopping the play.
    if (key != Qt::Key_Space)
        return;
    if (Playing)
        StopBtnClick();
    else
        StartBtnClick();
}

void TPlayStation::FormKeyDown(int key)
{
    const int32_t tempo = TempoScroller->GetValue();
    switch (key) {
    case Qt::Key_Up:
        // Every tempo key goes through SetKnobTempo, which keeps the knob within its range and
        // sends the new tempo to the player.
        SetKnobTempo(tempo + 1);
        break;
    case Qt::Key_Down:
        SetKnobTempo(tempo - 1);
        break;
    case Qt::Key_PageUp:
        SetKnobTempo(tempo + 5);
        break;
    case Qt::Key_PageDown:
        SetKnobTempo(tempo - 5);
        break;
    case Qt::Key_T:
        // A tap result of 0 leaves the tempo as it is.
        if (const int32_t tapped = TapTempo.Tap(NowMs()))
            SetKnobTempo(tapped);
        break;
    case Qt::Key_C:
        ToggleCountIn();
        break;
    case Qt::Key_M:
        ShowMixer();
        break;
    case Qt::Key_K:
        ToggleClickOver();
        break;
    case Qt::Key_B:
    case Qt::Key_F11:
        ShowBigBeat();
        break;
    case Qt::Key_Left:
        StepExample(-1);
        break;
    case Qt::Key_Right:
        StepExample(+1);
        break;
    default:
        break;
    }
}

void TPlayStation::SetKnobTempo(int32_t tempo)
{
    // A value beyond the knob's ends is held at the nearest end; for example, the knob's maximum
    // plus 5 becomes the maximum.
    TempoScroller->SetValue(std::clamp(tempo, TempoScroller->MinValue(), TempoScroller->MaxValue()));
    // The knob's own handler then updates the label and the player's tempo.
    TempoScrollerMouseMove();
}

void TPlayStation::ShowPlayerTempo(int32_t tempo)
{
    TempoScroller->SetValue(std::clamp(tempo, TempoScroller->MinValue(), TempoScroller->MaxValue()));
    // The label shows the clamped knob value; the player's tempo is not touched, because the
    // player sent this value itself.
    SetLabel(Tempo, QString::number(TempoScroller->GetValue()));
}

void TPlayStation::SetTempoDisplay(int32_t tempo)
{
    // The label shows the tempo exactly as given; only the knob is set, and the player is not
    // told.
    SetLabel(Tempo, QString::number(tempo));
    TempoScroller->SetValue(tempo);
}

void TPlayStation::TempoScrollerMouseMove()
{
    SetLabel(Tempo, QString::number(TempoScroller->GetValue()));
    // Each move of the knob changes the tempo of a play already running.
    Player->SetTempo(TempoScroller->GetValue());
}

void TPlayStation::TempoScrollerMouseUp() { TempoScrollerMouseMove(); }

void TPlayStation::LoopScrollerMouseMove() { SetLabel(Loop, QString::number(LoopScroller->GetValue())); }

// Only the release of the knob hands the loop count to the player; moving it changes just the
// label.
void TPlayStation::LoopScrollerMouseUp()
{
    LoopScrollerMouseMove();
    ShowLoopControls(true);
}

void TPlayStation::ShowLoopControls(bool hasLoop)
{
    LabelLoop->setVisible(hasLoop);
    ImageLoopScroller->setVisible(hasLoop);
    LoopScroller->setVisible(hasLoop);
    if (hasLoop) {
        const int32_t loops = LoopScroller->GetValue();
        SetLabel(Loop, QString::number(loops));
        // A loop count above 0 makes the play endless; 0 makes the song end after one pass.
        Player->SetLoopCount(loops);
        Player->SetEndless(loops > 0);
    } else {
        Player->SetEndless(false);
        Player->SetLoopCount(0);
        SetLabel(Loop, Texts.NoLoopText);
    }
}

void TPlayStation::TransposeMinusBttnClick()
{
    // Transposition is held between LowestTranspose and HighestTranspose; the label is refreshed
    // even when the limit stops the change.
    if (Player->Transpose > LowestTranspose)
        Player->SetTranspose(Player->Transpose - 1);
    SetLabel(TransposeValueLabel, QString::number(Player->Transpose));
}

void TPlayStation::TransposePlusBttnClick()
{
    if (Player->Transpose < HighestTranspose)
        Player->SetTranspose(Player->Transpose + 1);
    SetLabel(TransposeValueLabel, QString::number(Player->Transpose));
}

void TPlayStation::LampOn(int32_t lampNo, bool accented)
{
    // Lamps are numbered from 1; a number outside the lamp row lights nothing and leaves LampNo as
    // it was.
    if (lampNo < 1 || lampNo > static_cast<int32_t>(Shape.size()))
        return;
    LampNo = lampNo;
    // An accented beat is red and any other beat is blue.
    Shape[static_cast<std::size_t>(lampNo - 1)]->SetColor(accented ? TLamp::Red : TLamp::Blue);
}

void TPlayStation::LampOff()
{
    // LampNo 0 means no lamp is lit, so the big beat display is switched off only when a lamp was
    // lit.
    if (LampNo < 1 || LampNo > static_cast<int32_t>(Shape.size()))
        return;
    Shape[static_cast<std::size_t>(LampNo - 1)]->SetColor(TLamp::Dark);
    LampNo = 0;
    if (bigBeat_)
        bigBeat_->Off();
}

void TPlayStation::TimerTimer() { LampOff(); }

void TPlayStation::PMPlayer(int32_t code, int32_t value)
{
    // Only the low 16 bits of the code choose the notification.
    switch (code & 0xFFFF) {
    case PN_BLINK: {
        // The timer is restarted after every blink, so a lamp goes dark one TimerInterval after
        // its blink unless the next blink comes first.
        Timer.stop();
        if (LampNo != 0)
            LampOff();
        // The lamp number is in the upper 16 bits of the value, the accent and the muted flag in
        // the lower 16; for example (3 << 16) | 1 lights lamp 3 as accented.
        const auto lampNo = static_cast<int32_t>(static_cast<uint32_t>(value) >> 16);
        LampOn(lampNo, (value & 0xFFFF & ~BlinkMutedFlag) != 0);
        // LampNo is 0 both for "nothing lit" and for a blink without a lamp
        // number: only a lamp that LampOn lit turns amber.
        if ((value & BlinkMutedFlag) && LampNo != 0 && LampNo == lampNo)
            Shape[static_cast<std::size_t>(lampNo - 1)]->SetColor(TLamp::Amber);
        // The big beat display gets the same lamp, accent and muted state, even when the lamp
        // number fits no lamp of the row.
        BigBeatBlink(lampNo, (value & 0xFFFF & ~BlinkMutedFlag) != 0, (value & BlinkMutedFlag) != 0);
        Timer.start(TimerInterval, this);
        break;
    }
    case PN_ERROR:
        // The play has ended (PN_END follows); say why instead of going quiet.
        ShowMessage(QStringLiteral("Tikarem"),
                    QStringLiteral("The music stopped: ") + DisplayText(Player->PlayError()));
        break;
    case PN_TRAINER:
        // The trainer has set the player's tempo already; a notification
        // that arrives late must not set an older step again.
        ShowPlayerTempo(value);
        break;
    case PN_TEMPO:
        SetLabel(Tempo, QString::number(value));
        break;
    case PN_END:
        // Only the flag is cleared here; TransportStopped and the timer are left as they are.
        Playing = false;
        break;
    case PN_LOOP: {
        const int32_t loops = LoopScroller->GetValue();
        // The label shows the loop count and a second number: with 4 loops, a value of 1 gives "4
        // / 4" and a value of 4 gives "4 / 1".
        SetLabel(Loop, QString::number(loops) + QStringLiteral(" / ") + QString::number(loops - value + 1));
        break;
    }
    default:
        break;
    }
}
