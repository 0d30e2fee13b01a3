// Standard MIDI Files in and out of the window: import (dropped, named on
// the command line, or chosen in the context menu) and export of the chosen
// example, as written or as practised.
//
// Reading, converting and writing run on a thread of their own; the window
// hears of the results through queued calls. Only the kind question, a
// dialog, waits on the window's thread.
#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>

#include "MainForm.h"
#include "engine/example_file.h"
#include "midifile/smf_conversion.h"
#include "midifile/smf_file.h"
#include "render/offline_render.h"

namespace {

// Only the last component of the path is kept and passed through DisplayText, so messages name the
// file and not the folder it came from.
QString FileName(const std::string& path)
{
    return TPlayStation::DisplayText(std::filesystem::path(path).filename().string());
}

} // namespace

// Paths are queued, and duplicates are kept. When MIDI work is already running, the queue is taken
// up by the StartMidiImports call at the end of MidiPlaced or MidiExported, so batches never
// overlap.
void TPlayStation::ImportMidiFiles(const std::vector<std::string>& paths)
{
    midiWaiting_.insert(midiWaiting_.end(), paths.begin(), paths.end());
    if (!MidiFileBusy())
        StartMidiImports();
}

void TPlayStation::StartMidiImports()
{
    if (midiWaiting_.empty())
        return;
    std::vector<std::string> paths;
    // Swapping empties midiWaiting_, so paths that arrive while this batch runs wait for the next
    // one.
    paths.swap(midiWaiting_);
    // midiActive_ stays true through both thread stages (reading, then placing). Only MidiPlaced
    // or MidiExported clears it.
    midiActive_ = true;
    // Assigning to a std::thread that is still joinable calls std::terminate, so every earlier
    // thread must already be joined. MidiPlaced and MidiExported join before anything else.
    midiThread_ = std::thread([this, paths = std::move(paths)] {
        std::vector<TMidiImport> imports;
        for (const std::string& path : paths)
            imports.push_back(PrepareMidiImport(path));
        // The window joins this thread before it goes, so it is still there.
        QMetaObject::invokeMethod(
            this, [this, imports = std::move(imports)]() mutable { MidiPrepared(std::move(imports)); },
            Qt::QueuedConnection);
    });
}

// Runs on the window's thread through the queued call. The reading thread has finished by now but
// is joined before midiThread_ is reused. Failed reads become messages. A kind answer of nullopt
// (Cancel) drops the file without a message. Without AskImportKind, the kind the file suggests is
// taken.
void TPlayStation::MidiPrepared(std::vector<TMidiImport> imports)
{
    JoinMidiThread();
    QStringList messages;
    std::vector<std::pair<TMidiImport, TImportKind>> chosen;
    for (TMidiImport& import : imports) {
        if (!import.Ok) {
            messages << QStringLiteral("%1 cannot be imported: %2.")
                            .arg(FileName(import.Path), QString::fromStdString(import.Reason));
            continue;
        }
        const std::optional<TImportKind> kind =
            AskImportKind ? AskImportKind(DisplayText(import.Example.Caption), import.Example.Kind)
                          : std::optional<TImportKind>(import.Example.Kind);
        if (kind)
            chosen.emplace_back(std::move(import), *kind);
    }
    // The library is copied, so the placing thread classifies into its own copy and never touches
    // the window's Library. The window sees the new files through Rescan in MidiPlaced. The
    // messages gathered so far are carried along and added to.
    midiThread_ = std::thread([this, chosen = std::move(chosen), library = Library, exeDir = ExeDir,
                               messages]() mutable {
        std::vector<TMidiPlacement> placements;
        for (const auto& [import, kind] : chosen) {
            TMidiPlacement placement = PlaceMidiImport(import, kind, library, exeDir);
            // A placed file is reported only when the conversion lost something; a failed
            // placement is always reported with its reason.
            if (placement.Ok) {
                library.ClassifyExample(placement.TargetName);
                const std::string losses = LossReport(import.Example.Losses);
                if (!losses.empty())
                    messages << QStringLiteral("%1 was imported as %2. %3")
                                    .arg(FileName(import.Path), DisplayText(placement.TargetName),
                                         QString::fromStdString(losses));
            } else {
                messages << QStringLiteral("%1 was not imported: %2.")
                                .arg(FileName(import.Path), QString::fromStdString(placement.Reason));
            }
            placements.push_back(std::move(placement));
        }
        // Placements and messages go back to the window's thread by a queued call, as in the
        // reading stage.
        QMetaObject::invokeMethod(
            this, [this, placements = std::move(placements), messages] { MidiPlaced(placements, messages); },
            Qt::QueuedConnection);
    });
}

void TPlayStation::MidiPlaced(const std::vector<TMidiPlacement>& placements, const QStringList& messages)
{
    JoinMidiThread();
    // Only the last successful placement is selected. Earlier ones are just added to the library.
    const TMidiPlacement* last = nullptr;
    for (const TMidiPlacement& placement : placements)
        if (placement.Ok)
            last = &placement;
    if (last) {
        Rescan();
        // The new example is shown chosen, ready for Start.
        const int32_t slot = ExampleNumber(last->TargetName);
        // The slot must be in range and, after the rescan, still hold that very file. Otherwise
        // the page is left as it is.
        if (slot >= 1 && slot <= ExampleSlots && Library.FileAt(last->Kind, slot) == last->TargetName) {
            // For a slot of 13 and a SlotsPerPage of 10, for example, this gives page 2 and the
            // button below gives 3.
            PageNo = (slot - 1) / SlotsPerPage + 1;
            ShowKindPage(last->Kind);
            LoadBttnClick((slot - 1) % SlotsPerPage + 1);
        }
        repaint();
    }
    // Cleared before the message box, and the next queued batch starts only after the message has
    // been shown.
    midiActive_ = false;
    if (!messages.isEmpty())
        ShowMessage(QStringLiteral("Import MIDI file"), messages.join(QStringLiteral("\n\n")));
    StartMidiImports();
}

namespace {

// The example's events as the file holds them, its loop played out.
TSmfSong PlainSong(const TExampleSet& examples, const TExportOptions& options)
{
    std::vector<TMIDIObject> events;
    for (const auto& event : *examples[0])
        events.push_back(*event);
    return ExportSong(events, options);
}

// What the request plays, as it is heard.
TSmfSong PractisedSong(const TExampleSet& examples, const TRenderRequest& request, const std::string& caption)
{
    // A tempo set in the request wins; otherwise the first example's own tempo is written.
    const int32_t tempo = request.Play.Tempo ? *request.Play.Tempo : ExampleTempo(examples, 0);
    std::vector<TPlayEvent> played;
    // The request is played out on virtual time, not in real time, and every event it would send
    // is collected in order.
    PlayOnVirtualTime(request, [&played](const TPlayEvent& event) { played.push_back(event); });
    return ExportPlayedSong(played, {caption, tempo, PlayFirstTickNs});
}

} // namespace

void TPlayStation::ExportMidiFile(bool asPractised)
{
    const std::string name = Library.FileAt(WorkKind, SelectedNo);
    // A no-op while MIDI work runs or when no example is chosen.
    if (MidiFileBusy() || name.empty())
        return;
    int32_t seconds = 0;
    // Songs skip the length question; other kinds need a positive number of seconds. A missing
    // asker, or an answer of zero or less, cancels the export.
    if (asPractised && WorkKind != TWorkKind::Song &&
        (!AskMidiExportSeconds || (seconds = AskMidiExportSeconds()) <= 0))
        return;
    const QString file = AskMidiExportFile ? AskMidiExportFile() : QString();
    if (file.isEmpty())
        return;
    TExportOptions options;
    options.Caption = ExampleCaption(name);
    // The loop count comes from the scroller only for a song that has a loop; otherwise it is 0.
    options.LoopCount = WorkKind == TWorkKind::Song && SongHasLoop ? LoopScroller->GetValue() : 0;
    std::optional<TRenderRequest> practice;
    if (asPractised)
        practice = BounceRequest(seconds);
    midiActive_ = true;
    // The source path is worked out on the window's thread. The file itself is read on the worker
    // thread, so a slow disk does not hold up the window.
    midiThread_ = std::thread([this, source = ExamplePath(ExeDir, WorkKind, name),
                               target = file.toStdString(), options, practice = std::move(practice)] {
        QString error;
        try {
            TExampleSet examples;
            ReadExampleFile(source, examples);
            std::string reason;
            // An empty example set, or a missing first example, gives a message instead of an
            // empty file.
            if (examples.Count() == 0 || !examples[0]) {
                error = QStringLiteral("The example holds nothing to export.");
            } else {
                const TSmfSong song = practice ? PractisedSong(examples, *practice, options.Caption)
                                               : PlainSong(examples, options);
                if (!WriteSmfFile(target, song, reason))
                    error = QStringLiteral("The MIDI file was not written: ") +
                            QString::fromStdString(reason) + QStringLiteral(".");
            }
        } catch (const std::exception& e) {
            // Anything thrown while reading or converting ends in the same message path, so
            // midiActive_ is still cleared in MidiExported.
            error = QStringLiteral("The MIDI file was not written: ") + QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            this, [this, error] { MidiExported(error); }, Qt::QueuedConnection);
    });
}

void TPlayStation::MidiExported(const QString& error)
{
    // The join comes first so that a following StartMidiImports can assign midiThread_ again.
    JoinMidiThread();
    midiActive_ = false;
    if (!error.isEmpty())
        ShowMessage(QStringLiteral("Export MIDI file"), error);
    StartMidiImports();
}

void TPlayStation::JoinMidiThread()
{
    // The joinable check makes a second call harmless, for example when the window joins before it
    // goes.
    if (midiThread_.joinable())
        midiThread_.join();
}

void TPlayStation::AddMidiFileMenu(QMenu* menu)
{
    QAction* import = menu->addAction(QStringLiteral("Import MIDI file..."));
    import->setEnabled(!MidiFileBusy());
    const bool canExport = !MidiFileBusy() && !Library.FileAt(WorkKind, SelectedNo).empty();
    QAction* exportFile = menu->addAction(QStringLiteral("Export MIDI file..."));
    exportFile->setEnabled(canExport);
    QAction* exportPractised = menu->addAction(QStringLiteral("Export MIDI file as practised..."));
    exportPractised->setEnabled(canExport);
    // Queued: the dialogs open once the menu's own handling is over.
    connect(
        import, &QAction::triggered, this,
        [this] {
            Guarded([this] {
                std::vector<std::string> paths;
                for (const QString& file : AskMidiFilesToImport ? AskMidiFilesToImport() : QStringList())
                    paths.push_back(file.toStdString());
                if (!paths.empty())
                    ImportMidiFiles(paths);
            });
        },
        Qt::QueuedConnection);
    connect(
        exportFile, &QAction::triggered, this, [this] { Guarded([this] { ExportMidiFile(); }); },
        Qt::QueuedConnection);
    connect(
        exportPractised, &QAction::triggered, this, [this] { Guarded([this] { ExportMidiFile(true); }); },
        Qt::QueuedConnection);
}

void TPlayStation::SetUpMidiDialogs()
{
    // Closing the box or pressing Cancel leaves clickedButton as neither button and gives nullopt.
    // The default button follows the kind the file suggests.
    AskImportKind = [this](const QString& caption, TImportKind suggested) -> std::optional<TImportKind> {
        QMessageBox box(
            QMessageBox::Question, QStringLiteral("Import MIDI file"),
            QStringLiteral("Import \"%1\" as a groove (drums that repeat) or as a song?").arg(caption),
            QMessageBox::Cancel, this);
        QPushButton* groove = box.addButton(QStringLiteral("&Groove"), QMessageBox::AcceptRole);
        QPushButton* song = box.addButton(QStringLiteral("&Song"), QMessageBox::AcceptRole);
        box.setDefaultButton(suggested == TImportKind::Groove ? groove : song);
        box.exec();
        if (box.clickedButton() == groove)
            return TImportKind::Groove;
        if (box.clickedButton() == song)
            return TImportKind::Song;
        return std::nullopt;
    };
    AskMidiFilesToImport = [this] {
        return QFileDialog::getOpenFileNames(
            this, QStringLiteral("Import MIDI file"), QString(),
            QStringLiteral("MIDI files (*.mid *.midi *.smf *.MID *.MIDI *.SMF)"));
    };
    // The answer feeds the seconds check in ExportMidiFile, where zero or less cancels.
    AskMidiExportSeconds = [this] {
        return AskTrackSeconds(QStringLiteral("Export MIDI file as practised"));
    };
    AskMidiExportFile = [this] {
        return AskTrackFile(QStringLiteral("Export MIDI file"), QStringLiteral(".mid"),
                            QStringLiteral("MIDI files (*.mid)"));
    };
}
