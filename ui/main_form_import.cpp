// Examples dropped on the main window from the file manager: each file is
// copied into the folder of its kind (or numbered as a song), then the
// library is scanned again and the Click kind shown. Standard MIDI Files go
// to the MIDI import (main_form_midi.cpp).
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "MainForm.h"
#include "midifile/smf_file.h"
#include "ui/core/dropped_import.h"
#include "util/Vop_tool.h"

void TPlayStation::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TPlayStation::dropEvent(QDropEvent* event)
{
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    event->acceptProposedAction();
    Guarded([&] { WMDropFiles(paths); });
}

void TPlayStation::WMDropFiles(const std::vector<std::string>& paths)
{
    // The UTF-8 of U+FFFD, which Qt puts for bytes of a name that are not UTF-8.
    constexpr std::string_view Replacement = "\xEF\xBF\xBD";
    std::vector<std::string> midiFiles; // converted on a thread of their own
    for (const std::string& path : paths) {
        std::error_code error;
        const std::string name = std::filesystem::path(path).filename().string();
        if (!path.empty() && path.find(Replacement) != std::string::npos &&
            !std::filesystem::exists(path, error)) {
            ShowMessage(DisplayText(Texts.ErrorText),
                        QStringLiteral("%1 cannot be added: its name is not valid UTF-8; rename the file and "
                                       "drop it again.")
                            .arg(DisplayText(name)));
            continue;
        }
        // Folders, empty paths and files gone meanwhile are passed over.
        if (path.empty() || !std::filesystem::is_regular_file(path, error))
            continue;
        if (HasSmfExtension(name)) {
            midiFiles.push_back(path);
            continue;
        }
        const TImportPlan plan = PlanImport(name, Library);
        if (plan.Verdict == TImportVerdict::Refused) {
            ShowMessage(DisplayText(Texts.ErrorText),
                        plan.Reason.empty()
                            ? DisplayText(Texts.WrongFileText)
                            : QStringLiteral("%1 cannot be added: %2.")
                                  .arg(DisplayText(name), QString::fromStdString(plan.Reason)));
            continue;
        }
        if (plan.Verdict == TImportVerdict::Copy) {
            std::string reason;
            const std::string folder = ExeDir + PathSeparator + KindFolder(plan.Kind);
            if (!ImportDroppedFile(path, folder, plan.TargetName, reason))
                ShowMessage(DisplayText(Texts.ErrorText),
                            reason == ImportTargetExists
                                ? DisplayText(Texts.FileExistsText)
                                : QStringLiteral("%1 was not added to %2: %3.")
                                      .arg(DisplayText(name), DisplayText(folder), DisplayText(reason)));
        }
        Rescan();
        repaint();
    }
    if (!midiFiles.empty())
        ImportMidiFiles(midiFiles);
}
