// The main window's library side: kinds, pages, load buttons and what
// choosing an example does.
#include "MainForm.h"
#include "resources/main_window_layout.h"

namespace {

namespace Layout = MainWindowLayout;

// Shows the library one kind and one page of load buttons at a time, and loads the example a
// button or a step points at. The kind buttons and the page buttons set PageNo and call ShowKind.
// ShowKind lays out the page through ShowKindPage and then loads its first button. PageNo,
// PageOffset, SelectedNo and WorkKind are shared between these methods. ShowKindPage must set
// PageOffset before LoadBttnClick turns a button number into a slot number.
int32_t PageCount(int32_t count) { return (count - 1) / SlotsPerPage + 1; }

} // namespace

void TPlayStation::ClickBttnClick()
{
    StopBtnClick();
    PageNo = 1;
    ShowKind(TWorkKind::Click);
}

void TPlayStation::DrumBttnClick()
{
    StopBtnClick();
    PageNo = 1;
    ShowKind(TWorkKind::Drum);
}

void TPlayStation::SongBttnClick()
{
    StopBtnClick();
    PageNo = 1;
    ShowKind(TWorkKind::Song);
}

void TPlayStation::ShowKind(TWorkKind kind)
{
    ShowKindPage(kind);
    LoadBttnClick(1);
}

void TPlayStation::ShowKindPage(TWorkKind kind)
{
    LabelLoop->hide();
    ImageLoopScroller->hide();
    LoopScroller->hide();
    PageOffset = (PageNo - 1) * SlotsPerPage;
    if (PageOffset > 30)
        PageOffset = 0;

    struct TKindView {
        int MarkerRow;
        const char* Caption;
    };
    // Any kind other than Click or Drum, None included, gets the song row and caption.
    const TKindView view = kind == TWorkKind::Click  ? TKindView{0, "Click:"}
                           : kind == TWorkKind::Drum ? TKindView{1, "Drum:"}
                                                     : TKindView{2, "Song:"};
    MarkerBlau->move(MarkerBlau->x(), Layout::MarkerTops[view.MarkerRow]);
    ShowTranspose(kind == TWorkKind::Song);
    ShowPageControls(Library.Count(kind));
    const TSlotList& files = Library.Files(kind);
    // Slot lists are indexed from 1, so the nth button of the page shows slot PageOffset + n.
    for (int n = 1; n <= SlotsPerPage; ++n)
        SetLabel(T[static_cast<std::size_t>(n - 1)],
                 ExampleCaption(files[static_cast<std::size_t>(PageOffset + n)]));
    SetLabel(Tempo, QStringLiteral("120"));
    if (kind == TWorkKind::Song)
        SetLabel(Loop, QString::number(LoopScroller->GetValue()));
    else
        SetLabel(Loop, Texts.EverLoopText);
    SetLabel(WorkType, QString::fromLatin1(view.Caption));
    WorkKind = kind;
}

void TPlayStation::StepExample(int direction)
{
    const TSlotList& files = Library.Files(WorkKind);
    // At most ExampleSlots - 1 steps, so the current slot is never reached again; if every other
    // slot is empty, nothing changes. The double modulo keeps a negative remainder in range: with
    // SelectedNo 1 and direction -1, step 1 gives ((0 - 1) % N + N) % N + 1 = N, the last slot.
    for (int step = 1; step < ExampleSlots; ++step) {
        // Around the ends: after the last example comes the first.
        const int slot =
            ((SelectedNo - 1 + direction * step) % ExampleSlots + ExampleSlots) % ExampleSlots + 1;
        if (files[static_cast<std::size_t>(slot)].empty())
            continue;
        const int page = (slot - 1) / SlotsPerPage + 1;
        // The page is laid out again first so that PageOffset fits the new page before slot -
        // PageOffset is taken.
        if (page != PageNo) {
            PageNo = page;
            ShowKindPage(WorkKind);
        }
        LoadBttnClick(slot - PageOffset);
        return;
    }
}

void TPlayStation::ShowPageControls(int32_t count)
{
    // Page controls appear only when the examples do not fit on one page.
    if (count <= SlotsPerPage) {
        ImagePage->hide();
        LastBttn->hide();
        LabelPage->hide();
        NextBttn->hide();
        return;
    }
    ImagePage->show();
    SetPageLabel();
    LabelPage->show();
    LastBttn->setVisible(PageNo != 1);
    NextBttn->setVisible(PageNo < PageCount(count));
}

void TPlayStation::SetPageLabel() { SetLabel(LabelPage, Texts.PageText + " " + std::to_string(PageNo)); }

void TPlayStation::NextBttnClick()
{
    const int32_t count = Library.Count(WorkKind);
    // No upper bound is checked here: the Next button is hidden on the last page.
    ++PageNo;
    NextBttn->setVisible(PageNo < PageCount(count));
    LastBttn->show();
    SetPageLabel();
    ShowKind(WorkKind);
}

void TPlayStation::LastBttnClick()
{
    const int32_t count = Library.Count(WorkKind);
    if (--PageNo <= 0)
        PageNo = 1;
    NextBttn->setVisible(PageNo < PageCount(count));
    LastBttn->setVisible(PageNo > 1);
    SetPageLabel();
    ShowKind(WorkKind);
}

void TPlayStation::ShowTranspose(bool visible)
{
    for (QWidget* widget :
         {static_cast<QWidget*>(TransposeMinusBttn), static_cast<QWidget*>(TransposePlusBttn),
          static_cast<QWidget*>(LabelTonart), static_cast<QWidget*>(ImageTonart)})
        widget->setVisible(visible);
}

void TPlayStation::LoadBttnClick(int n)
{
    if (!LoadExample(PageOffset + n))
        return;
    // Buttons 1 to 5 form the left column and the rest the right one; for example, button 7 gives
    // column 1, row 1.
    const int row = (n - 1) % 5;
    const int column = n <= 5 ? 0 : 1;
    MarkerRot->move(Layout::RedMarkerLefts[column], Layout::MarkerTops[row]);
}

bool TPlayStation::LoadExample(int32_t slotNo)
{
    SongHasLoop = false;
    // With no kind chosen nothing loads, but SongHasLoop is still cleared.
    if (WorkKind == TWorkKind::None)
        return false;
    const std::string name = Library.FileAt(WorkKind, slotNo);
    if (name.empty())
        return false;
    const std::string path = ExamplePath(ExeDir, WorkKind, name);
    SetLabel(LoadedFile, ExampleCaption(name));
    if (WorkKind != TWorkKind::Song) {
        // While something plays, a click or drum example keeps the knob's tempo; a song always
        // takes its file's tempo.
        if (!Playing)
            SetTempoDisplay(TVop_Player::FileTempo(path));
        SelectedNo = slotNo;
        AfterLoad();
        return true;
    }
    // SelectedNo is set before AfterLoad because the practice windows read the chosen example
    // through it.
    SelectedNo = slotNo;
    AfterLoad();
    SetTempoDisplay(TVop_Player::FileTempo(path));
    SongHasLoop = TVop_Player::FileHasLoop(path);
    ShowLoopControls(SongHasLoop);
    return true;
}

void TPlayStation::AfterLoad()
{
    RefreshPracticeWindows();
    // Loading a song stops play. A playing click or drum is stopped and started again with the new
    // example.
    if (WorkKind == TWorkKind::Song) {
        Playing = false;
        Player->Stop();
    } else if (Playing) {
        Player->Stop();
        StartBtnClick();
    }
}

void TPlayStation::Rescan()
{
    // Every rescan starts over on page 1 of the clicks and loads its first button.
    Library.ScanExamples(ExeDir);
    PageNo = 1;
    PageOffset = 0;
    ShowKind(TWorkKind::Click);
}
