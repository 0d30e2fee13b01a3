// Examples dropped on the main window from the file manager: each file is
// copied into the folder of its kind (or numbered as a song), then the
// library is scanned again and the Click kind shown.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <system_error>

#include "MainForm.h"
#include "Vop_tool.h"
#include "dropped_import.h"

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
    for (const std::string& path : paths) {
        std::error_code error;
        // Folders, empty paths and files gone meanwhile are passed over.
        if (path.empty() || !std::filesystem::is_regular_file(path, error))
            continue;
        const std::string name = std::filesystem::path(path).filename().string();
        const TImportPlan plan = PlanImport(name, Library);
        if (plan.Verdict == TImportVerdict::Refused) {
            ShowMessage(DisplayText(Texts.ErrorText), DisplayText(Texts.WrongFileText));
            continue;
        }
        if (plan.Verdict == TImportVerdict::Copy) {
            std::string reason;
            const std::string folder = ExeDir + PathSeparator + KindFolder(plan.Kind);
            if (!ImportDroppedFile(path, folder, plan.TargetName, reason))
                ShowMessage(DisplayText(Texts.ErrorText), DisplayText(Texts.FileExistsText));
        }
        Rescan();
        repaint();
    }
}
