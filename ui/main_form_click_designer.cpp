// The click designer of the main window: opening it on a new design or the
// chosen click's, previewing the design through the player as Start plays a
// click, and saving it into the user's Clicks folder, where it is chosen.
#include "MainForm.h"
#include "engine/play_setup.h"
#include "engine/practice.h"
#include "qt/player_events.h"
#include "synth/synth_master_gain.h"
#include "ui/core/click_designer_file.h"
#include "ui/core/temporary_example.h"
#include "util/Vop_tool.h"

void TPlayStation::ShowClickDesigner(bool editChosen)
{
    if (!clickDesigner_) {
        clickDesigner_ = new TClickDesignerWindow(this);
        clickDesigner_->Preview = [this](const TClickDesign& design) {
            Guarded([&] { PreviewClickDesign(design); });
        };
        clickDesigner_->StopPreview = [this] { Guarded([this] { StopBtnClick(); }); };
        clickDesigner_->Save = [this](const TClickDesign& design) {
            Guarded([&] { SaveClickDesign(design); });
        };
    }
    const std::string name =
        WorkKind == TWorkKind::Click ? Library.FileAt(WorkKind, SelectedNo) : std::string();
    if (editChosen && !name.empty()) {
        const std::string caption = ExampleCaption(name);
        const std::optional<TClickDesign> design =
            ReadClickDesign(ExamplePath(ExeDir, WorkKind, name), DesignTitle(caption + " (edited)"));
        if (!design) {
            ShowMessage(DisplayText(Texts.ErrorText),
                        QStringLiteral("%1 cannot be opened in the click designer: it cannot be read.")
                            .arg(DisplayText(name)));
            return;
        }
        clickDesigner_->SetDesign(
            *design,
            QStringLiteral("EDIT  ·  %1  ·  saved as a new click").arg(DisplayText(caption).toUpper()));
    } else {
        clickDesigner_->SetDesign(TClickDesign(), QStringLiteral("NEW CLICK"));
    }
    clickDesigner_->show();
    clickDesigner_->raise();
    clickDesigner_->activateWindow();
}

void TPlayStation::PreviewClickDesign(const TClickDesign& design)
{
    // The player reads examples from files: the design goes through one, as
    // it will be saved.
    TTemporaryExample file;
    std::string reason;
    if (!file.Write(ClickDesignFileText(design), reason)) {
        clickDesigner_->SetPreviewing(false);
        clickDesigner_->ShowStatus(QStringLiteral("Cannot play the design: %1.").arg(DisplayText(reason)),
                                   true);
        return;
    }
    Player->SetNotifyWindow(notify_.get());
    Timer.start(TimerInterval, this);
    ChooseDevice();
    Player->LoadExampleFile(file.Path());
    // The design as it is, without count-in, trainer, muted bars or a laid
    // click, at the clicks' mixer levels.
    Player->Practice = TPracticeOptions();
    const TMixerLevels levels = MixerLevels(TWorkKind::Click);
    Player->SetMixer(levels);
    SetBuiltInSynthMasterVolume(levels.Master);
    TPlaySetup setup;
    setup.Tempo = design.Sanitized().Tempo;
    setup.Endless = true;
    setup.Transpose = Player->Transpose;
    SetTempoDisplay(*setup.Tempo);
    if (StartPlay(*Player, setup) != TPlayStart::Started) {
        Player->Stop();
        clickDesigner_->SetPreviewing(false);
        return;
    }
    Playing = true;
    previewingDesign_ = true;
    clickDesigner_->SetPreviewing(true);
    // The window says what plays: the design, not the example chosen.
    const QString title = DisplayText(design.Sanitized().Title);
    SetLabel(LoadedFile, title);
    if (bigBeat_ && bigBeat_->isVisible() && Player->Examples.Count() > 0 && Player->Examples[0])
        bigBeat_->SetExample(title, BarShapeOf(*Player->Examples[0]).BeatsPerBar);
}

void TPlayStation::SaveClickDesign(const TClickDesign& design)
{
    const TClickPlacement placement = PlaceClickDesign(design, Library, ExeDir);
    if (!placement.Ok) {
        clickDesigner_->ShowStatus(QStringLiteral("Not saved: %1.").arg(DisplayText(placement.Reason)), true);
        return;
    }
    Rescan();
    if (Library.FileAt(TWorkKind::Click, placement.Slot) == placement.TargetName) {
        PageNo = (placement.Slot - 1) / SlotsPerPage + 1;
        ShowKindPage(TWorkKind::Click);
        LoadBttnClick((placement.Slot - 1) % SlotsPerPage + 1);
    }
    // Choosing it while the preview plays goes on with the saved click.
    repaint();
    clickDesigner_->ShowStatus(QStringLiteral("Saved as click %1: %2")
                                   .arg(placement.Slot)
                                   .arg(DisplayText(ExeDir + PathSeparator + KindFolder(TWorkKind::Click) +
                                                    PathSeparator + placement.TargetName)),
                               false);
}

void TPlayStation::ClickPreviewEnded()
{
    if (clickDesigner_)
        clickDesigner_->SetPreviewing(false);
    if (!previewingDesign_)
        return;
    previewingDesign_ = false;
    SetLabel(LoadedFile, ExampleCaption(Library.FileAt(WorkKind, SelectedNo)));
    RefreshBigBeat();
}
