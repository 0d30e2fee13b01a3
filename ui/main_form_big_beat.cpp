// The big beat view of the main window (B or F11): told what the lamps are
// told, on the window thread, from the same notifications.
#include "MainForm.h"
#include "big_beat_window.h"
#include "engine/example_file.h"
#include "engine/practice.h"

void TPlayStation::ShowBigBeat()
{
    if (!bigBeat_)
        bigBeat_ = new TBigBeatWindow(this);
    bigBeat_->show();
    RefreshBigBeat();
    bigBeat_->raise();
    bigBeat_->activateWindow();
}

void TPlayStation::RefreshBigBeat()
{
    if (!bigBeat_ || !bigBeat_->isVisible())
        return;
    const std::string name = Library.FileAt(WorkKind, SelectedNo);
    TBarShape shape;
    if (!name.empty()) {
        TExampleSet examples;
        try {
            ReadExampleFile(ExamplePath(ExeDir, WorkKind, name), examples);
        } catch (const std::exception&) {
            // The lamps of what did read; the load itself says what is wrong.
        }
        if (examples.Count() > 0 && examples[0] != nullptr)
            shape = BarShapeOf(*examples[0]);
    }
    bigBeat_->SetExample(name.empty() ? QString() : DisplayText(ExampleCaption(name)), shape.BeatsPerBar);
    bigBeat_->SetTempo(TempoScroller->GetValue());
}

void TPlayStation::BigBeatBlink(int32_t lampNo, bool accented, bool muted)
{
    if (!bigBeat_ || !bigBeat_->isVisible())
        return;
    bigBeat_->SetTempo(TempoScroller->GetValue());
    bigBeat_->Beat(lampNo, accented, muted);
}

void TPlayStation::RefreshPracticeWindows()
{
    RefreshMixer();
    RefreshBigBeat();
}
