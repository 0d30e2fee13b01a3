// Bounce to WAV: the chosen example with the window's tempo, loop count,
// transposition and practice tools, rendered offline into a WAV file.
//
// The render runs on a thread of its own: the window stays free to play,
// and the progress dialog hears of it through queued calls. Nothing here
// pumps the event loop.
#include <QFileDialog>
#include <QInputDialog>
#include <QProgressDialog>

#include "MainForm.h"
#include "render/offline_render.h"

TRenderRequest TPlayStation::BounceRequest(int32_t seconds) const
{
    TRenderRequest request;
    request.File = ExamplePath(ExeDir, WorkKind, Library.FileAt(WorkKind, SelectedNo));
    request.Practice = PracticeOptions();
    request.Mixer = MixerLevels();
    request.Practice.Click = {WorkKind != TWorkKind::Click && ClickOver().On, ClickOver().Sound};
    request.SoundFont = SoundFontFile();
    // As Start would play it now, from a stop.
    request.Play = PlaySetup(TVop_Player::FileTempo(request.File), false);
    if (WorkKind == TWorkKind::Song)
        request.Practice.Mute = {};
    else
        request.DurationMs = int64_t{seconds} * 1000;
    return request;
}

void TPlayStation::BounceToWav()
{
    if (Bouncing() || Library.FileAt(WorkKind, SelectedNo).empty())
        return;
    int32_t seconds = 0;
    if (WorkKind != TWorkKind::Song && (!AskBounceSeconds || (seconds = AskBounceSeconds()) <= 0))
        return;
    const QString file = AskBounceFile ? AskBounceFile() : QString();
    if (file.isEmpty())
        return;
    TRenderRequest request = BounceRequest(seconds);

    bounceCancelled_ = false;
    bounceShown_ = -1;
    bounceDialog_ = new QProgressDialog(QStringLiteral("Writing the WAV file..."), QStringLiteral("Cancel"),
                                        0, 1000, this);
    // Not modal: a modal progress dialog pumps the event loop on every step,
    // and the musician may go on playing while the file is written.
    bounceDialog_->setWindowModality(Qt::NonModal);
    bounceDialog_->setMinimumDuration(300);
    bounceDialog_->setAutoClose(false);
    bounceDialog_->setAutoReset(false);
    connect(bounceDialog_, &QProgressDialog::canceled, this, [this] { bounceCancelled_ = true; });

    bounceThread_ = std::thread(
        [this, request = std::move(request), wav = file.toStdString(), progress = BounceProgress] {
            QString error;
            try {
                RenderWav(request, wav, [this, &progress](double done) {
                    return !bounceCancelled_ && (!progress || progress(done));
                });
            } catch (const ERenderCancelled&) {
                // Nothing was written.
            } catch (const std::exception& e) {
                error = QStringLiteral("The WAV file was not written: ") + QString::fromUtf8(e.what());
            }
            // The window joins this thread before it goes, so it is still there.
            QMetaObject::invokeMethod(
                this, [this, error] { BounceFinished(error); }, Qt::QueuedConnection);
        });
}

void TPlayStation::BounceFinished(const QString& error)
{
    if (bounceThread_.joinable())
        bounceThread_.join();
    if (bounceDialog_) {
        bounceDialog_->hide();
        bounceDialog_->deleteLater();
        bounceDialog_ = nullptr;
    }
    if (!error.isEmpty())
        ShowMessage(QStringLiteral("Tikarem"), error);
}

void TPlayStation::CancelBounce()
{
    bounceCancelled_ = true;
    if (bounceThread_.joinable())
        bounceThread_.join();
}

int32_t TPlayStation::AskTrackSeconds(const QString& title)
{
    bool ok = false;
    const int seconds = QInputDialog::getInt(this, title, QStringLiteral("Length of the track in seconds:"),
                                             60, 1, 24 * 3600, 10, &ok);
    return ok ? seconds : 0;
}

QString TPlayStation::AskTrackFile(const QString& title, const QString& extension, const QString& filter)
{
    const QString name = DisplayText(ExampleCaption(Library.FileAt(WorkKind, SelectedNo))).replace('/', '-');
    return QFileDialog::getSaveFileName(this, title, name + extension, filter);
}

void TPlayStation::SetUpBounceDialogs()
{
    AskBounceSeconds = [this] { return AskTrackSeconds(QStringLiteral("Bounce to WAV")); };
    AskBounceFile = [this] {
        return AskTrackFile(QStringLiteral("Bounce to WAV"), QStringLiteral(".wav"),
                            QStringLiteral("WAV files (*.wav)"));
    };
    // On the render's thread: a new value only when the dialog would show it
    // move, so the window's queue is not flooded.
    BounceProgress = [this](double done) {
        const int value = static_cast<int>(done * 1000);
        if (bounceShown_.exchange(value) != value)
            QMetaObject::invokeMethod(
                this,
                [this, value] {
                    if (bounceDialog_)
                        bounceDialog_->setValue(value);
                },
                Qt::QueuedConnection);
        return true;
    };
}
