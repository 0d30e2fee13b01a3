// tikarem-manual SOURCE.html EXAMPLES_FOLDER OUTPUT.pdf [--pictures FOLDER]
//
// Turns the manual's source (HTML as Qt's rich text understands it) into the
// PDF that lies beside the program: A4, a title page, a table of contents
// with page numbers, a running head with the chapter and the page number at
// the foot of every further page.
//
// The pictures of the window come from the window itself: the real main
// window is built offscreen around the examples of EXAMPLES_FOLDER, with its
// player on virtual time and a recording output, put into a few states and
// grabbed. The source names them as images ("window-click.png" ...); with
// --pictures they are also saved there as PNG files. Source text "@VERSION@"
// becomes the program's version.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/player_notify.h"
#include "engine/recording_output.h"
#include "engine/virtual_timer_service.h"
#include "pdf_marks.h"
#include "settings/Vop_Config.h"
#include "ui/MainForm.h"

#ifndef TIKAREM_VERSION
#error "the build defines TIKAREM_VERSION"
#endif

namespace {

// --- Pictures of the window ------------------------------------------------

// The real window on virtual time; nothing it plays is heard.
class TWindowStage {
public:
    explicit TWindowStage(const QString& exeDir)
    {
        TPlayStationSetup setup;
        setup.ExeDir = exeDir.toStdString();
        setup.Timers = &timers_;
        setup.Outputs = [](int32_t) { return std::make_unique<TRecordingOutput>(); };
        setup.PortNames = [] { return std::vector<std::string>(); };
        window_ = std::make_unique<TPlayStation>(std::move(setup));
        window_->ShowMessage = [](const QString& caption, const QString& text) {
            std::fprintf(stderr, "tikarem-manual: the window says %s: %s\n", qPrintable(caption),
                         qPrintable(text));
        };
        window_->show();
    }

    TPlayStation& Window() { return *window_; }

    QImage Grab()
    {
        QApplication::processEvents();
        return window_->grab().toImage();
    }

private:
    TVirtualTimerService timers_;
    std::unique_ptr<TPlayStation> window_;
};

// The beat lamp `lampNo` lit as a beat notification lights it.
void LightLamp(TPlayStation& window, int lampNo, bool accented)
{
    window.PMPlayer(PN_BLINK, (lampNo << 16) | (accented ? 1 : 0));
}

// A numbered badge on a picture of the window, at a point in window pixels.
struct TCallout {
    int Number;
    int X;
    int Y;
};

QImage WithCallouts(QImage image, const std::vector<TCallout>& callouts)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    for (const TCallout& callout : callouts) {
        const QRectF badge(callout.X - 11, callout.Y - 11, 22, 22);
        painter.setPen(QPen(QColor(20, 20, 20), 2));
        painter.setBrush(QColor(255, 214, 10));
        painter.drawEllipse(badge);
        painter.setPen(QColor(20, 20, 20));
        painter.drawText(badge, Qt::AlignCenter, QString::number(callout.Number));
    }
    return image;
}

// A library folder for the pictures that need more than ten songs: the
// examples of `source` and invented songs in the free slots up to twelve.
bool MakeLargeLibrary(const QString& source, const QString& target)
{
    for (const char* kind : {"Clicks", "Drums", "Songs"}) {
        QDir().mkpath(target + "/" + kind);
        const QDir from(source + "/" + kind);
        for (const QString& name : from.entryList(QDir::Files))
            QFile::copy(from.filePath(name), target + "/" + kind + "/" + name);
    }
    const QDir songs(target + "/Songs");
    const QStringList existing =
        songs.entryList({QStringLiteral("*.MDI"), QStringLiteral("*.mdi")}, QDir::Files);
    if (existing.isEmpty())
        return false;
    const QString model = songs.filePath(existing.first());
    const char* titles[] = {"Autumn_Ballad", "Bossa_in_F",     "Slow_Blues_in_G", "Funky_Vamp",
                            "Waltz_for_Two", "Minor_Swing",    "Country_Train",   "Reggae_Skank",
                            "Walking_Bass",  "Stadium_Anthem", "Gospel_Shout",    "Latin_Groove"};
    for (int slot = 1; slot <= 12; ++slot) {
        const QString prefix = QStringLiteral("S%1_").arg(slot, 2, 10, QLatin1Char('0'));
        bool taken = false;
        for (const QString& name : existing)
            taken = taken || name.startsWith(prefix, Qt::CaseInsensitive);
        if (!taken)
            QFile::copy(model,
                        songs.filePath(prefix + QLatin1String(titles[slot - 1]) + QStringLiteral(".MDI")));
    }
    return true;
}

// Entries of the settings file (the manual's chapter on it lists them).
constexpr int32_t OutputPortEntry = 10;
constexpr int32_t MidiClockEntry = 41;
constexpr int32_t StartStopPedalEntry = 42;
constexpr int32_t TapTempoPedalEntry = 43;

// The lower part of the right-click menu, from "MIDI output" down, of a
// window that plays to a drum machine's port with the MIDI clock on and has
// both footswitches learned (settings in a folder of its own, never the
// user's), with numbered callouts: the output, the clock, the JACK
// transport, the footswitch. Null when the menu has no such part.
QImage StudioMenuPicture(const QString& exeDir)
{
    QTemporaryDir settings;
    if (!settings.isValid())
        return {};
    ConfigFile = std::make_unique<TConfigFile>(
        (settings.path() + QStringLiteral("/Tikarem.cfd")).toStdString(), ConfigStoreId);
    const std::string drumMachine = "Drum machine:MIDI in";
    ConfigFile->SetString(OutputPortEntry, drumMachine);
    ConfigFile->SetString(MidiClockEntry, "1");
    ConfigFile->SetString(StartStopPedalEntry, "note 10 36");
    ConfigFile->SetString(TapTempoPedalEntry, "cc 1 64");
    QImage picture;
    {
        TPlayStationSetup setup;
        setup.ExeDir = exeDir.toStdString();
        TVirtualTimerService timers;
        setup.Timers = &timers;
        setup.Outputs = [](int32_t) { return std::make_unique<TRecordingOutput>(); };
        setup.PortNames = [drumMachine] {
            return std::vector<std::string>{"USB MIDI Interface MIDI 1", drumMachine};
        };
        TPlayStation window(std::move(setup));
        window.ShowMessage = [](const QString&, const QString&) {};
        window.show();
        const std::unique_ptr<QMenu> menu(window.BuildContextMenu());
        // The whole menu is taller than the offscreen screen: the part above
        // (the practice tools, in the other picture) is taken out, and the
        // SoundFont's part (the sound chapter shows no callout for it).
        bool soundFontPart = false;
        for (QAction* action : menu->actions()) {
            const QString text = action->text();
            if (text == QStringLiteral("SoundFont of the built-in synthesizer"))
                soundFontPart = true;
            else if (text == QStringLiteral("JACK transport"))
                soundFontPart = false;
            if (soundFontPart)
                menu->removeAction(action);
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("MIDI output"))
                break;
            menu->removeAction(action);
        }
        menu->popup(window.mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        const QImage list = menu->grab().toImage();
        // Where each part begins: its section's heading, or an item of its own.
        auto top = [&](const QString& text) {
            for (QAction* action : menu->actions())
                if (action->text() == text)
                    return menu->actionGeometry(action).top();
            return -1;
        };
        const int from = top(QStringLiteral("MIDI output"));
        const int clock = top(QStringLiteral("Send MIDI clock to the port"));
        const int transport = top(QStringLiteral("JACK transport"));
        const int footswitch = top(QStringLiteral("Footswitch"));
        menu->hide();
        if (from >= 0 && clock >= 0 && transport >= 0 && footswitch >= 0) {
            const qreal ratio = list.devicePixelRatio();
            const int width = qRound(list.width() / ratio);
            QImage part =
                list.copy(QRectF(0, from * ratio, list.width(), list.height() - from * ratio).toRect());
            part.setDevicePixelRatio(ratio);
            const int badgeX = width - 22;
            picture = WithCallouts(part, {
                                             {1, badgeX, 34},                     // the outputs
                                             {2, badgeX, clock - from + 12},      // the clock
                                             {3, badgeX, transport - from + 34},  // the transport
                                             {4, badgeX, footswitch - from + 34}, // the footswitch
                                         });
        }
    }
    ConfigFile.reset(); // saved into the folder above, which goes now
    return picture;
}

std::map<QString, QImage> MakePictures(const QString& exeDir)
{
    std::map<QString, QImage> pictures;

    {
        // As it opens: the Click kind, its first example chosen; while it
        // plays, the first lamp flashes red for the accented first beat.
        TWindowStage stage(exeDir);
        pictures[QStringLiteral("window-start.png")] = stage.Grab();
        stage.Window().StartBtnClick();
        LightLamp(stage.Window(), 1, true);
        pictures[QStringLiteral("window-click.png")] = stage.Grab();
    }
    {
        // A drum groove: the second one chosen, a plain beat on lamp 6.
        TWindowStage stage(exeDir);
        stage.Window().DrumBttnClick();
        stage.Window().LoadBttnClick(2);
        stage.Window().StartBtnClick();
        LightLamp(stage.Window(), 6, false);
        pictures[QStringLiteral("window-drum.png")] = stage.Grab();
    }
    {
        // A song, two semitones up, its loop section to be played three times
        // and now in its first repeat.
        TWindowStage stage(exeDir);
        TPlayStation& window = stage.Window();
        window.SongBttnClick();
        window.LoopScroller->SetValue(3);
        window.LoopScrollerMouseUp();
        window.TransposePlusBttnClick();
        window.TransposePlusBttnClick();
        window.StartBtnClick();
        window.PMPlayer(PN_LOOP, 3);
        LightLamp(window, 5, true);
        pictures[QStringLiteral("window-song.png")] = stage.Grab();
        const QImage song = pictures[QStringLiteral("window-song.png")];
        const qreal ratio = song.devicePixelRatio();
        auto crop = [&](int x, int y, int w, int h) {
            QImage part = song.copy(QRectF(x * ratio, y * ratio, w * ratio, h * ratio).toRect());
            part.setDevicePixelRatio(ratio);
            return part;
        };
        pictures[QStringLiteral("part-display.png")] = crop(150, 10, 460, 190);
        pictures[QStringLiteral("part-transport.png")] = crop(0, 195, 610, 100);
    }
    {
        // The right-click menu, opened over the panel, drawn where it opens:
        // the practice tools, the MIDI output and the SoundFont.
        TWindowStage stage(exeDir);
        const std::unique_ptr<QMenu> menu(stage.Window().BuildContextMenu());
        const QPoint at(190, 150);
        menu->popup(stage.Window().mapToGlobal(at));
        QImage shot = stage.Grab();
        const QImage list = menu->grab().toImage();
        {
            QPainter painter(&shot);
            painter.drawImage(at, list);
        }
        menu->hide();
        pictures[QStringLiteral("window-menu.png")] = shot;
    }
    if (QImage studio = StudioMenuPicture(exeDir); !studio.isNull())
        pictures[QStringLiteral("menu-studio.png")] = studio;
    QTemporaryDir large;
    if (large.isValid() && MakeLargeLibrary(exeDir, large.path())) {
        // Twelve songs: two pages, and every control of the window shows.
        TWindowStage stage(large.path());
        TPlayStation& window = stage.Window();
        window.SongBttnClick();
        window.LoopScroller->SetValue(2);
        window.LoopScrollerMouseUp();
        window.LoadBttnClick(7);
        window.TransposePlusBttnClick();
        LightLamp(window, 1, true);
        const QImage shot = stage.Grab();
        pictures[QStringLiteral("window-pages.png")] = shot;
        pictures[QStringLiteral("window-parts.png")] = WithCallouts(shot, {
                                                                              {1, 70, 36},    // Close
                                                                              {2, 146, 40},   // display
                                                                              {3, 146, 154},  // lamps
                                                                              {4, 130, 222},  // Infos plate
                                                                              {5, 340, 221},  // tempo knob
                                                                              {6, 600, 222},  // Start
                                                                              {7, 600, 266},  // Stop
                                                                              {8, 88, 293},   // transposition
                                                                              {9, 340, 265},  // loop knob
                                                                              {10, 88, 344},  // kinds
                                                                              {11, 372, 338}, // load buttons
                                                                              {12, 88, 475},  // pages
                                                                          });
        window.NextBttnClick();
        pictures[QStringLiteral("window-page2.png")] = stage.Grab();
    }
    return pictures;
}

// --- The document ----------------------------------------------------------

// Page geometry in layout pixels (96 per inch); the painter scales them to
// the PDF's resolution.
constexpr double LayoutDpi = 96.0;
constexpr double MmToPx = LayoutDpi / 25.4;
const QSizeF PageSize(210.0 * MmToPx, 297.0 * MmToPx);
constexpr double MarginLeft = 22.0 * MmToPx;
constexpr double MarginRight = 20.0 * MmToPx;
constexpr double MarginTop = 24.0 * MmToPx;
constexpr double MarginBottom = 22.0 * MmToPx;

// The page (from 0) of a point of the laid-out document. The layout places
// page breaks on a grid of 1/64 pixel, so a block that begins a page may lie
// a hair above the page's first pixel.
int PageOf(double y, double pageHeight) { return static_cast<int>((y + 0.5) / pageHeight); }

struct THeading {
    int Level = 0;
    QString Text;
    int Page = 0;   // from 1
    double Top = 0; // of its first line on its page, in layout pixels
};

std::vector<THeading> Headings(QTextDocument& doc)
{
    std::vector<THeading> headings;
    const double pageHeight = doc.pageSize().height();
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level < 1 || level > 2 || block.text().trimmed().isEmpty())
            continue;
        const QRectF box = layout->blockBoundingRect(block);
        const int page = PageOf(box.top(), pageHeight);
        double top = box.top();
        if (const QTextLayout* lines = block.layout(); lines != nullptr && lines->lineCount() > 0)
            top = box.top() - lines->boundingRect().top() + lines->lineAt(0).y();
        headings.push_back({level, block.text().trimmed(), page + 1, std::max(0.0, top - page * pageHeight)});
    }
    return headings;
}

QString ContentsTable(const std::vector<THeading>& headings)
{
    QString html =
        QStringLiteral("<table class=\"contents\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">");
    for (const THeading& heading : headings) {
        const bool chapter = heading.Level == 1;
        html +=
            QStringLiteral("<tr><td class=\"%1\">%2</td><td class=\"%1\" align=\"right\">%3</td></tr>")
                .arg(chapter ? QStringLiteral("toc1") : QStringLiteral("toc2"), heading.Text.toHtmlEscaped(),
                     heading.Page > 0 ? QString::number(heading.Page) : QStringLiteral("00"));
    }
    return html + QStringLiteral("</table>");
}

// A section shorter than this part of a page is not cut by a page break.
constexpr double ShortSection = 0.35;

bool IsPicture(const QTextBlock& block)
{
    const QString text = block.text().trimmed();
    return text.size() == 1 && text[0] == QChar::ObjectReplacementCharacter;
}

// Finds the first place where a page break falls badly and moves what is
// there to the next page: a block of code cut in two, a short section cut in
// two, a heading at the foot of a page apart from its text, a picture apart
// from its caption. False when there is none.
bool MoveOneBadBreak(QTextDocument& doc)
{
    const double pageHeight = doc.pageSize().height();
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            continue;
        const QRectF box = layout->blockBoundingRect(block);
        bool move = false;
        if (format.nonBreakableLines()) {
            if (block.previous().isValid() && block.previous().blockFormat().nonBreakableLines())
                continue; // not the first line of its code
            QTextBlock last = block;
            while (last.next().isValid() && last.next().blockFormat().nonBreakableLines())
                last = last.next();
            const double bottom = layout->blockBoundingRect(last).bottom();
            move = PageOf(box.top(), pageHeight) != PageOf(bottom - 1.5, pageHeight) &&
                   bottom - box.top() < pageHeight;
        } else if (format.headingLevel() > 0) {
            // A short section stays on one page with its heading; a long one
            // keeps at least its first block with the heading.
            double bottom = box.bottom();
            double firstBottom = box.bottom();
            for (QTextBlock next = block.next(); next.isValid() && next.blockFormat().headingLevel() == 0;
                 next = next.next()) {
                bottom = std::max(bottom, layout->blockBoundingRect(next).bottom());
                if (next == block.next())
                    firstBottom = bottom;
            }
            const int page = PageOf(box.top(), pageHeight);
            move = bottom - box.top() < ShortSection * pageHeight
                       ? PageOf(bottom - 1.5, pageHeight) > page
                       : PageOf(firstBottom - 1.5, pageHeight) > page;
        } else if (IsPicture(block) && block.next().isValid()) {
            const QRectF caption = layout->blockBoundingRect(block.next());
            move = PageOf(caption.bottom() - 1.5, pageHeight) > PageOf(box.top(), pageHeight);
        }
        if (move) {
            QTextBlockFormat moved = format;
            moved.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(block).setBlockFormat(moved);
            doc.documentLayout()->documentSize(); // lays it out again
            return true;
        }
    }
    return false;
}

void Lay(QTextDocument& doc, const QString& source, const std::vector<THeading>& contents)
{
    QString html = source;
    html.replace(QStringLiteral("<p>@CONTENTS@</p>"), ContentsTable(contents));
    doc.setHtml(html);
    doc.documentLayout()->documentSize(); // lays it out
    for (int moves = 0; moves < 500 && MoveOneBadBreak(doc); ++moves) {
    }
}

void DrawRunningHead(QPainter& painter, int page, const QString& chapter, double bodyWidth)
{
    // Sizes in layout pixels: the painter is scaled to the PDF's resolution.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(QColor(90, 90, 90));
    const double headTop = 11.0 * MmToPx;
    const QRectF head(MarginLeft, headTop, bodyWidth, 14);
    painter.drawText(head, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tikarem manual"));
    painter.drawText(head, Qt::AlignRight | Qt::AlignVCenter, chapter);
    painter.setPen(QPen(QColor(17, 120, 196), 1.2));
    painter.drawLine(QPointF(MarginLeft, headTop + 18), QPointF(MarginLeft + bodyWidth, headTop + 18));

    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(QColor(40, 40, 40));
    const QRectF foot(MarginLeft, PageSize.height() - 14.0 * MmToPx, bodyWidth, 16);
    painter.drawText(foot, Qt::AlignHCenter | Qt::AlignVCenter, QString::number(page));
}

// For each page, from the top of its first line of text to the foot of its
// last. Only blocks that reach into that span are drawn on the page: a
// heading moved to the next page still begins, with its top margin, at the
// foot of the page before, and drawn there its text would lie in the PDF
// beyond the page's foot, clipped out of sight but found by a search.
std::vector<QRectF> PageTextSpans(QTextDocument& doc)
{
    const QSizeF body = doc.pageSize();
    std::vector<QRectF> spans(static_cast<std::size_t>(doc.pageCount()));
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* lines = block.layout();
        if (lines == nullptr)
            continue;
        const QPointF origin = layout->blockBoundingRect(block).topLeft() - lines->boundingRect().topLeft();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QRectF line = lines->lineAt(i).rect().translated(origin);
            const auto page = static_cast<std::size_t>(PageOf(line.center().y(), body.height()));
            if (page >= spans.size())
                continue;
            const QRectF across(0, line.top(), body.width(), line.height());
            spans[page] = spans[page].isNull() ? across : spans[page].united(across);
        }
    }
    return spans;
}

bool WritePdf(QTextDocument& doc, const std::vector<THeading>& headings, const QString& output)
{
    QPdfWriter writer(output);
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setTitle(QStringLiteral("Tikarem manual"));
    writer.setCreator(QStringLiteral("tikarem-manual"));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    const double scale = writer.resolution() / LayoutDpi;
    const QSizeF body = doc.pageSize();
    const std::vector<QRectF> spans = PageTextSpans(doc);
    for (int page = 0; page < doc.pageCount(); ++page) {
        if (page > 0)
            writer.newPage();
        painter.save();
        painter.scale(scale, scale);
        painter.save();
        painter.translate(MarginLeft, MarginTop - page * body.height());
        const QRectF whole(0, page * body.height(), body.width(), body.height());
        const QRectF& text = spans[static_cast<std::size_t>(page)];
        QAbstractTextDocumentLayout::PaintContext context;
        // A page without lines (a picture alone) is drawn whole.
        context.clip = text.isNull() ? whole : text.intersected(whole);
        painter.setClipRect(whole);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
        if (page > 0) {
            QString chapter;
            for (const THeading& heading : headings)
                if (heading.Level == 1 && heading.Page <= page + 1)
                    chapter = heading.Text;
            DrawRunningHead(painter, page + 1, chapter, body.width());
        }
        painter.restore();
    }
    return painter.end();
}

// A place on a page in layout pixels of its body, as PDF points from the
// page's foot.
TPdfPlace PdfPlace(int page, double top)
{
    constexpr double PointsPerPixel = 72.0 / LayoutDpi;
    return {page, (PageSize.height() - MarginTop - top) * PointsPerPixel};
}

// The chapters and their sections as bookmarks, and each line of the
// contents as a link to its heading.
QString MarkPdf(QTextDocument& doc, const std::vector<THeading>& headings, const QString& path)
{
    std::vector<TPdfBookmark> outline;
    std::vector<TPdfPlace> targets;
    for (const THeading& heading : headings) {
        const TPdfPlace target = PdfPlace(heading.Page - 1, std::max(0.0, heading.Top - 6));
        targets.push_back(target);
        TPdfBookmark mark{heading.Text.toStdU16String(), target, {}};
        if (heading.Level == 1 || outline.empty())
            outline.push_back(mark);
        else
            outline.back().Children.push_back(mark);
    }

    const QTextTable* contents = nullptr;
    for (QTextFrame* frame : doc.rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame);
            table && !contents && table->columns() == 2 && table->rows() == static_cast<int>(headings.size()))
            contents = table;
    if (contents == nullptr)
        return QStringLiteral("the contents table is not there");
    constexpr double PointsPerPixel = 72.0 / LayoutDpi;
    const double pageHeight = doc.pageSize().height();
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    std::vector<TPdfLink> links;
    for (int row = 0; row < contents->rows(); ++row) {
        const QRectF box =
            layout->blockBoundingRect(contents->cellAt(row, 0).firstCursorPosition().block())
                .united(layout->blockBoundingRect(contents->cellAt(row, 1).firstCursorPosition().block()));
        const int page = PageOf(box.center().y(), pageHeight);
        const double top = box.top() - page * pageHeight;
        links.push_back({page, (MarginLeft + box.left()) * PointsPerPixel,
                         PdfPlace(page, top + box.height()).Y, (MarginLeft + box.right()) * PointsPerPixel,
                         PdfPlace(page, top).Y, targets[static_cast<std::size_t>(row)]});
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray written = file.readAll();
    file.close();
    std::string pdf(written.constData(), static_cast<std::size_t>(written.size()));
    std::string reason;
    if (!AddPdfMarks(pdf, outline, links, reason))
        return QString::fromStdString(reason);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(pdf.data(), static_cast<qint64>(pdf.size())) != static_cast<qint64>(pdf.size()) ||
        !file.flush())
        return file.errorString();
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    // Pictures at twice the window's size, so that they stay sharp in print.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4 && !(args.size() == 6 && args[4] == QStringLiteral("--pictures"))) {
        std::fprintf(stderr,
                     "usage: tikarem-manual SOURCE.html EXAMPLES_FOLDER OUTPUT.pdf [--pictures FOLDER]\n");
        return 2;
    }
    QFile sourceFile(args[1]);
    if (!sourceFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tikarem-manual: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QString source = QString::fromUtf8(sourceFile.readAll());
    source.replace(QStringLiteral("@VERSION@"), QStringLiteral(TIKAREM_VERSION));

    const std::map<QString, QImage> pictures = MakePictures(args[2]);
    if (args.size() == 6) {
        QDir().mkpath(args[5]);
        for (const auto& [name, image] : pictures)
            image.save(args[5] + "/" + name);
    }

    QTextDocument doc;
    doc.setUseDesignMetrics(true);
    doc.setDocumentMargin(0);
    doc.setPageSize(
        QSizeF(PageSize.width() - MarginLeft - MarginRight, PageSize.height() - MarginTop - MarginBottom));
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPointSizeF(10.5);
    doc.setDefaultFont(font);
    for (const auto& [name, image] : pictures)
        doc.addResource(QTextDocument::ImageResource, QUrl(name), image);

    // The contents list its own page numbers: lay out with place holders,
    // then again with the pages found, until they stay put.
    std::vector<THeading> headings;
    Lay(doc, source, headings);
    for (int pass = 0; pass < 4; ++pass) {
        const std::vector<THeading> found = Headings(doc);
        const bool same =
            found.size() == headings.size() &&
            std::equal(found.begin(), found.end(), headings.begin(),
                       [](const auto& a, const auto& b) { return a.Text == b.Text && a.Page == b.Page; });
        if (same && pass > 0)
            break;
        headings = found;
        Lay(doc, source, headings);
    }
    if (headings.empty()) {
        std::fprintf(stderr, "tikarem-manual: %s has no headings\n", qPrintable(args[1]));
        return 1;
    }

    const QString output = args[3];
    const QString partial = output + QStringLiteral(".part");
    if (!WritePdf(doc, headings, partial) || !QFileInfo(partial).size()) {
        std::fprintf(stderr, "tikarem-manual: cannot write %s\n", qPrintable(partial));
        QFile::remove(partial);
        return 1;
    }
    if (const QString problem = MarkPdf(doc, headings, partial); !problem.isEmpty()) {
        std::fprintf(stderr, "tikarem-manual: %s: %s\n", qPrintable(partial), qPrintable(problem));
        QFile::remove(partial);
        return 1;
    }
    QFile::remove(output);
    if (!QFile::rename(partial, output)) {
        std::fprintf(stderr, "tikarem-manual: cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("tikarem-manual: %s, %d pages\n", qPrintable(output), doc.pageCount());
    return 0;
}
