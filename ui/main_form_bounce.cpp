// Bounce to WAV: the chosen example with the window's tempo, loop count,
// transposition and practice tools, rendered offline into a WAV file.
#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QProgressDialog>

#include "MainForm.h"
#include "offline_render.h"

TRenderRequest TPlayStation::BounceRequest(int32_t seconds) const
{
    TRenderRequest request;
    request.File = ExamplePath(ExeDir, WorkKind, Library.FileAt(WorkKind, SelectedNo));
    request.Practice = PracticeOptions();
    request.SoundFont = SoundFontFile();
    request.Play.Transpose = Player->Transpose;
    const int32_t knob = TempoScroller->GetValue();
    if (WorkKind == TWorkKind::Song) {
        // As Start plays a song: its own tempo changes when the knob shows
        // its tempo, the knob's tempo throughout otherwise.
        request.Play.FollowTempo = TVop_Player::FileTempo(request.File) == knob;
        request.Play.Tempo = knob;
        request.Play.LoopCount = SongHasLoop ? LoopScroller->GetValue() : 0;
        request.Play.Endless = request.Play.LoopCount > 0;
        request.Practice.Mute = {};
    } else {
        request.Play.Tempo = knob;
        request.Play.Endless = true;
        request.DurationMs = int64_t{seconds} * 1000;
    }
    return request;
}

void TPlayStation::BounceToWav()
{
    if (Library.FileAt(WorkKind, SelectedNo).empty())
        return;
    int32_t seconds = 0;
    if (WorkKind != TWorkKind::Song && (!AskBounceSeconds || (seconds = AskBounceSeconds()) <= 0))
        return;
    const QString file = AskBounceFile ? AskBounceFile() : QString();
    if (file.isEmpty())
        return;
    try {
        RenderWav(BounceRequest(seconds), file.toStdString(), BounceProgress);
    } catch (const ERenderCancelled&) {
        // Nothing was written.
    } catch (const std::exception& error) {
        ShowMessage(QStringLiteral("Tikarem"),
                    QStringLiteral("The WAV file was not written: ") + QString::fromUtf8(error.what()));
    }
}

void TPlayStation::SetUpBounceDialogs()
{
    AskBounceSeconds = [this] {
        bool ok = false;
        const int seconds = QInputDialog::getInt(this, QStringLiteral("Bounce to WAV"),
                                                 QStringLiteral("Length of the track in seconds:"), 60, 1,
                                                 24 * 3600, 10, &ok);
        return ok ? seconds : 0;
    };
    AskBounceFile = [this] {
        const QString name =
            DisplayText(ExampleCaption(Library.FileAt(WorkKind, SelectedNo))).replace('/', '-');
        return QFileDialog::getSaveFileName(this, QStringLiteral("Bounce to WAV"),
                                            name + QStringLiteral(".wav"),
                                            QStringLiteral("WAV files (*.wav)"));
    };
    BounceProgress = [this, dialog = std::shared_ptr<QProgressDialog>()](double done) mutable {
        if (!dialog) {
            dialog = std::make_shared<QProgressDialog>(QStringLiteral("Writing the WAV file..."),
                                                       QStringLiteral("Cancel"), 0, 1000, this);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setMinimumDuration(300);
        }
        dialog->setValue(static_cast<int>(done * 1000));
        QCoreApplication::processEvents();
        const bool cancelled = dialog->wasCanceled();
        if (cancelled || done >= 1.0)
            dialog.reset(); // a fresh one for the next bounce
        return !cancelled;
    };
}
