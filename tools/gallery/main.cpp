// tikarem-gallery [--png FILE]
//
// Shows every skinned control in every state in one window: the main and
// help windows put together from their pictures, each picture button
// normal, held down, checked and disabled, the knob and scroller in all
// three kinds, and the seven-segment display enlarged. With --png FILE the
// picture is saved to FILE instead of being shown.
#include <QApplication>
#include <QCommandLineParser>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QString>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

#include "controls/vop_scl.h"
#include "qt/named_picture.h"
#include "resources/main_window_layout.h"
#include "resources/tikarem_resources.h"

namespace {

namespace ML = MainWindowLayout;
namespace TP = TikaremPictures;

const QColor GalleryGround(38, 40, 44);
const QColor CaptionColour(214, 217, 222);
const QColor NoteColour(150, 154, 160);

// A text at (x, y), as large as it needs.
QLabel* Text(QWidget* parent, int x, int y, const QString& text, const QString& family, int pixelSize,
             bool bold, const QColor& colour)
{
    // The label is parented, so it is deleted with its parent. The font and colour are set before
    // adjustSize so that the label is sized to the text as it will be drawn. WindowText is the
    // palette role QLabel draws its text in.
    auto* label = new QLabel(text, parent);
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// The defaults give 13-pixel bold captions. Section headings pass 16, and row titles pass 12 with
// bold off, sometimes in NoteColour for remarks.
QLabel* Caption(QWidget* parent, int x, int y, const QString& text, int pixelSize = 13, bool bold = true,
                const QColor& colour = CaptionColour)
{
    return Text(parent, x, y, text, QStringLiteral("Liberation Sans"), pixelSize, bold, colour);
}

// A label of the main window: Arial, 19 pixels, bold, black, transparent.
QLabel* WindowLabel(QWidget* parent, int x, int y, const QString& text)
{
    return Text(parent, x, y, text, QStringLiteral("Arial"), 19, true, Qt::black);
}

// adjustSize sizes the label to its pixmap, so the picture is shown at its own size with its top
// left at (x, y).
QLabel* Picture(QWidget* parent, int x, int y, const char* name)
{
    auto* label = new QLabel(parent);
    label->setPixmap(LoadNamedPicture(QString::fromLatin1(name)));
    label->move(x, y);
    label->adjustSize();
    return label;
}

// The button is not resized here. ButtonTable reads its height afterwards to space the rows, so
// the size it ends up with after SetBitmap decides the row spacing.
TBitMapBtn* Button(QWidget* parent, int x, int y, const char* name)
{
    auto* b = new TBitMapBtn(parent);
    b->SetBitmap(LoadNamedPicture(QString::fromLatin1(name)));
    b->move(x, y);
    b->SetColorLeave(Qt::black);
    b->SetColorEnter(Qt::black);
    return b;
}

// A knob of the main window's size.
TScrollComponent* Knob(QWidget* parent, int x, int y, int min, int max)
{
    // Every knob takes the size of the TempoScroller row, so the loop knobs and the knobs in the
    // tables match the tempo knob of the main window.
    const ML::TComponent& knobRow = ML::At("TempoScroller");
    auto* k = new TScrollComponent(parent);
    k->setGeometry(x, y, knobRow.Width, knobRow.Height);
    k->SetScrollKind(gkHorizontalRound);
    k->SetColor(QColor(172, 172, 172));
    k->SetBtnColor(false);
    k->SetMaxValue(max);
    k->SetMinValue(min);
    k->LoadBitmap(LoadNamedPicture(QString::fromLatin1(TP::KnobRound)));
    return k;
}

// setAutoFillBackground is what makes the Window colour of the palette get painted; without it the
// lamp would show the ground behind it.
void Lamp(QWidget* parent, const ML::TComponent& row, const QColor& colour)
{
    auto* lamp = new QWidget(parent);
    lamp->setGeometry(row.Left, row.Top, row.Width, row.Height);
    lamp->setAutoFillBackground(true);
    QPalette pal = lamp->palette();
    pal.setColor(QPalette::Window, colour);
    lamp->setPalette(pal);
}

// sendEvent delivers the event synchronously, so the control has handled the press or release
// before this returns. The global position is mapped from the same local point, so the two agree.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A click with the left button in the middle of the widget.
void Click(QWidget* w)
{
    // For a 32 x 32 button the press and release land at (16, 16).
    const QPoint c(w->width() / 2, w->height() / 2);
    SendMouse(w, QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);
}

// Holds the left button down on the widget (no release).
void Hold(QWidget* w)
{
    // No release follows, so the control stays in its pressed state. That is how the "held down"
    // column keeps its look.
    SendMouse(w, QEvent::MouseButtonPress, QPoint(w->width() / 2, w->height() / 2), Qt::LeftButton,
              Qt::LeftButton);
}

// ---- the main window, put together from its pictures ----------------------

// What the preview writes into each label: a song page.
struct TSampleText {
    const char* Id;
    const char* Text;
};
// The entries are keyed by the layout's component ids. A label whose id is not listed here is
// shown empty.
const TSampleText SampleTexts[] = {
    {"WorkType", "Song:"},
    {"LoadedFile", "Blues in F"},
    {"Label23", "Tempo:"},
    {"Tempo", "96"},
    {"Label24", "Loop:"},
    {"Loop", "3 / 1"},
    {"LabelTonartDisplay", "Key +/- :"},
    {"TransposeValueLabel", "-2"},
    {"Label5", "Infos"},
    {"Label7", "Tempo"},
    {"Label13", "Play"},
    {"Label8", "Stop"},
    {"LabelClick", "Click"},
    {"LabelDrum", "Drum"},
    {"LabelSongs", "Songs"},
    {"LabelLoop", "Loop"},
    {"LabelTonart", "Key"},
    {"LabelPage", "Page 1"},
    {"T1", "Blues in F"},
    {"T2", "Bossa Nova"},
    {"T3", "Slow Rock"},
    {"T4", "Waltz"},
    {"T5", "Funk Groove"},
    {"T6", "Swing"},
    {"T7", "Latin Party"},
    {"T8", "Ballad"},
    {"T9", "Reggae"},
    {"T10", "Polka"},
};

// This is a linear search over SampleTexts. An unknown id gives an empty QString rather than an
// error.
QString SampleText(std::string_view id)
{
    for (const TSampleText& t : SampleTexts)
        if (id == t.Id)
            return QString::fromUtf8(t.Text);
    return QString();
}

// The knobs' ranges and the values the preview shows.
struct TKnobSample {
    const char* Id;
    int Min, Max, Value;
};
// For example, TempoScroller runs from 20 to 240 and shows 96, which agrees with the "96" that
// SampleTexts puts in the Tempo label.
const TKnobSample KnobSamples[] = {{"TempoScroller", 20, 240, 96}, {"LoopScroller", 0, 20, 3}};

// Every component of the main window from its layout, hidden ones too: the
// window as it shows a song of a kind with more than ten examples, with
// Start held down, lamp 5 lit, the song kind marked and the marker on slot 1.
QWidget* MainWindowPreview(QWidget* parent, std::vector<std::function<void()>>& afterShow)
{
    auto* w = new QWidget(parent);
    w->resize(ML::ClientWidth, ML::ClientHeight);
    // The rows are placed at their own Left and Top inside a widget of the client size. Each kind
    // of row gets its own control, and rows of no listed kind add nothing.
    for (const ML::TComponent& row : ML::Components) {
        const std::string_view id = row.Id;
        switch (row.Kind) {
        case ML::TKind::Picture: {
            // The markers stand where the window puts them for a song on slot 1.
            QLabel* picture = Picture(w, row.Left, row.Top, row.Picture);
            // These two pictures do not stay at their layout position; they are moved to the slot
            // positions named here. The red marker takes index 0 of both arrays, and the blue one
            // takes index 2 of the tops.
            if (id == "MarkerBlau")
                picture->move(ML::BlueMarkerLeft, ML::MarkerTops[2]);
            if (id == "MarkerRot")
                picture->move(ML::RedMarkerLefts[0], ML::MarkerTops[0]);
            break;
        }
        case ML::TKind::Lamp:
            // Only Shape5 is lit, in blue; every other lamp is drawn dark grey.
            Lamp(w, row, id == "Shape5" ? QColor(17, 120, 196) : QColor(55, 55, 55));
            break;
        case ML::TKind::Label:
            WindowLabel(w, row.Left, row.Top, SampleText(id));
            break;
        case ML::TKind::Button: {
            TBitMapBtn* button = Button(w, row.Left, row.Top, row.Picture);
            // The press is not sent now but queued in afterShow, which main runs only after the
            // page has been shown and pending events processed.
            if (id == "StartBtn")
                afterShow.push_back([button] { Hold(button); });
            break;
        }
        case ML::TKind::Knob:
            // A Knob row whose id is not in KnobSamples gets no control at all. A matching one is
            // created with that entry's range.
            for (const TKnobSample& k : KnobSamples)
                if (id == k.Id) {
                    TScrollComponent* knob = Knob(w, row.Left, row.Top, k.Min, k.Max);
                    // The value is copied into the lambda, so the queued step does not depend on
                    // the loop variable.
                    afterShow.push_back([knob, v = k.Value] { knob->SetValue(v); });
                }
            break;
        }
    }
    // The preview is returned unplaced; the caller moves it to its spot on the page.
    return w;
}

// ---- the help window --------------------------------------------------------

QWidget* HelpWindowPreview(QWidget* parent)
{
    auto* w = new QWidget(parent);
    // The help window has a fixed size, and the texts below sit at fixed pixel positions on its
    // background picture.
    w->resize(349, 377);
    Picture(w, 0, 0, TP::BackgroundHelp);
    const QColor blue(79, 72, 255);
    // Caption has already sized the label. Underlining changes the font afterwards, so adjustSize
    // runs again to fit the new font.
    auto text = [&](int x, int y, const QString& s, bool bold, bool underline, const QColor& c) {
        QLabel* l = Caption(w, x, y, s, 13, bold, c);
        QFont f = l->font();
        f.setUnderline(underline);
        l->setFont(f);
        l->adjustSize();
    };
    text(144, 208, QStringLiteral("TKR"), true, false, blue);
    text(64, 223, QStringLiteral("Sample maker's name"), false, false, blue);
    text(112, 239, QStringLiteral("Street 1"), false, false, blue);
    text(104, 255, QStringLiteral("12345 Town"), false, false, blue);
    text(62, 274, QStringLiteral("https://www.example.org"), true, true, blue);
    text(16, 306, QStringLiteral("Open manual as PDF-file"), true, true, QColor(255, 251, 240));
    // This close button is the only control in the help preview; it gets no state of its own.
    Button(w, 294, 326, TP::BtnHelpClose);
    return w;
}

// ---- every picture button in every state ------------------------------------

int ButtonTable(QWidget* parent, int top, std::vector<std::function<void()>>& afterShow)
{
    Caption(parent, 20, top, QStringLiteral("Picture buttons (two-frame strips)"), 16);
    const char* states[] = {"normal", "held down", "checked (toggle)", "disabled (same look)"};
    // The state columns start at x = 190 and step by 110, giving 190, 300, 410 and 520. The
    // buttons in the rows below use the same x values.
    for (int s = 0; s < 4; ++s)
        Caption(parent, 190 + 110 * s, top + 28, states[s], 12, false);
    const char* names[] = {TP::BtnStart,         TP::BtnStop,     TP::BtnClose,    TP::BtnHelpClose,
                           TP::BtnInfo,          TP::BtnPageLast, TP::BtnPageNext, TP::BtnTransposeMinus,
                           TP::BtnTransposePlus, TP::BtnClick,    TP::BtnDrum,     TP::BtnSong,
                           TP::BtnLoad};
    int y = top + 50;
    for (const char* name : names) {
        Caption(parent, 20, y + 8, QString::fromLatin1(name), 12, false);
        TBitMapBtn* buttons[4];
        for (int s = 0; s < 4; ++s)
            buttons[s] = Button(parent, 190 + 110 * s, y, name);
        // Column 2 is made a toggle, so the click queued below leaves it checked. Column 3 is only
        // disabled.
        buttons[2]->SetCheckedKind(true);
        buttons[3]->SetEnabled(false);
        // [=] copies the local array of four pointers into the lambda, so the step stays valid
        // after ButtonTable has returned.
        afterShow.push_back([=] {
            Hold(buttons[1]);
            Click(buttons[2]);
        });
        // Each row is as tall as its first button plus an 8-pixel gap, so strips of different
        // heights do not overlap.
        y += buttons[0]->height() + 8;
    }

    // A four-frame named picture: normal, held down, checked; disabled looks
    // the same as normal.
    y += 8;
    Caption(parent, 20, y, QStringLiteral("Picture button by name (four-frame strip)"), 16);
    y += 30;
    Caption(parent, 20, y + 8, QString::fromLatin1(TP::BtnToggle), 12, false);
    // These buttons get no pixmap through SetBitmap. They are sized to 32 x 32 by hand and find
    // their picture through SetBitName.
    TBitMapBtn* named[4];
    for (int s = 0; s < 4; ++s) {
        named[s] = new TBitMapBtn(parent);
        named[s]->resize(32, 32);
        named[s]->move(190 + 110 * s, y);
        named[s]->SetBitName(QString::fromLatin1(TP::BtnToggle));
    }
    named[2]->SetCheckedKind(true);
    named[3]->SetEnabled(false);
    // As above, the copied array keeps the pointers valid for the queued hold and click.
    afterShow.push_back([=] {
        Hold(named[1]);
        Click(named[2]);
    });
    y += 40;
    Caption(parent, 20, y + 8, QStringLiteral("missing name"), 12, false);
    auto* missing = new TBitMapBtn(parent);
    missing->resize(32, 32);
    missing->move(190, y);
    missing->SetBitName(QStringLiteral("NoSuchPicture"));
    Caption(parent, 240, y + 8, QStringLiteral("(no picture: the button shows its colour)"), 12, false,
            NoteColour);
    // The returned y lies 50 pixels below the last row, and main uses it as the top of the next
    // table.
    return y + 50;
}

// ---- the knob and scroller ----------------------------------------------------

int ScrollerTable(QWidget* parent, int top, std::vector<std::function<void()>>& afterShow)
{
    Caption(parent, 20, top, QStringLiteral("Knob and scroller"), 16);
    int y = top + 32;

    // One row of scrollers: its caption, the upper bound, the number base for the display, and one
    // control per listed value.
    struct TBar {
        QString Title;
        int Max;
        TNumberBase Base;
        std::vector<int> Values;
    };
    // The first row has four values and so four scrollers; the other rows have three.
    const TBar bars[] = {
        {QStringLiteral("horizontal bar, 0 .. 127"), 127, nb_zero, {0, 7, 64, 127}},
        {QStringLiteral("horizontal bar, 0 .. 1000"), 1000, nb_zero, {0, 500, 1000}},
        {QStringLiteral("hexadecimal, 0 .. 255"), 255, nb_hex, {0, 171, 254}},
        {QStringLiteral("count from one, 0 .. 99"), 99, nb_one, {0, 41, 99}},
    };
    for (const TBar& bar : bars) {
        Caption(parent, 20, y + 2, bar.Title, 12, false);
        // The scrollers are 150 pixels wide and step by 160, which leaves a 10-pixel gap between
        // them.
        int x = 190;
        for (int v : bar.Values) {
            auto* s = new TScrollComponent(parent);
            s->setGeometry(x, y, 150, 19);
            s->SetMaxValue(bar.Max);
            s->SetNumBase(bar.Base);
            afterShow.push_back([s, v] { s->SetValue(v); });
            x += 160;
        }
        y += 30;
    }
    Caption(parent, 20, y + 2, QStringLiteral("horizontal bar, no display"), 12, false);
    for (int i = 0; i < 3; ++i) {
        auto* s = new TScrollComponent(parent);
        s->setGeometry(190 + 160 * i, y, 150, 19);
        s->SetLEDVisible(false);
        // The three hidden-display bars show 1, 64 and 127.
        afterShow.push_back([s, i] { s->SetValue(i * 63 + 1); });
    }
    y += 36;

    Caption(parent, 20, y + 30, QStringLiteral("vertical bar"), 12, false);
    const int vertical[] = {0, 40, 90, 127};
    for (int i = 0; i < 4; ++i) {
        auto* s = new TScrollComponent(parent);
        s->setGeometry(190 + 60 * i, y, 23, 110);
        s->SetScrollKind(gkVerticalBar);
        afterShow.push_back([s, v = vertical[i]] { s->SetValue(v); });
    }
    // These two extra vertical bars stand at x = 450 and 510, hide their display, and show 20 and
    // 100.
    for (int i = 0; i < 2; ++i) {
        auto* s = new TScrollComponent(parent);
        s->setGeometry(450 + 60 * i, y, 23, 110);
        s->SetScrollKind(gkVerticalBar);
        s->SetLEDVisible(false);
        afterShow.push_back([s, i] { s->SetValue(i ? 100 : 20); });
    }
    Caption(parent, 570, y + 30, QStringLiteral("(the last two without display)"), 12, false, NoteColour);
    // The vertical bars are 110 pixels high, so 124 leaves a 14-pixel gap before the knob rows.
    y += 124;

    Caption(parent, 20, y + 8, QStringLiteral("tempo knob, 20 .. 240"), 12, false);
    const int tempos[] = {20, 96, 130, 240};
    for (int i = 0; i < 4; ++i) {
        // The knobs are spaced 120 pixels apart, and the caption 38 pixels down names the value
        // each knob is set to.
        TScrollComponent* k = Knob(parent, 190 + 120 * i, y, 20, 240);
        afterShow.push_back([k, v = tempos[i]] { k->SetValue(v); });
        Caption(parent, 190 + 120 * i, y + 38, QString::number(tempos[i]), 11, false, NoteColour);
    }
    y += 58;
    Caption(parent, 20, y + 8, QStringLiteral("loop knob, 0 .. 20"), 12, false);
    for (int i = 0; i < 3; ++i) {
        TScrollComponent* k = Knob(parent, 190 + 120 * i, y, 0, 20);
        // The three loop knobs show 0, 10 and 20.
        afterShow.push_back([k, i] { k->SetValue(i * 10); });
        Caption(parent, 190 + 120 * i, y + 38, QString::number(i * 10), 11, false, NoteColour);
    }
    y += 58;
    Caption(parent, 20, y + 8, QStringLiteral("slider without picture"), 12, false);
    // Unlike Knob, this slider gets no LoadBitmap call, which is what the note beside it shows.
    auto* bare = new TScrollComponent(parent);
    bare->setGeometry(190, y, ML::At("TempoScroller").Width, ML::At("TempoScroller").Height);
    bare->SetScrollKind(gkHorizontalRound);
    bare->SetColor(QColor(172, 172, 172));
    afterShow.push_back([bare] { bare->SetValue(64); });
    Caption(parent, 310, y + 8, QStringLiteral("(its thumb is empty)"), 12, false, NoteColour);
    return y + 50;
}

// ---- the seven-segment display, enlarged ----------------------------------------

int LedTable(QWidget* parent, int top)
{
    Caption(parent, 20, top, QStringLiteral("Seven-segment display (4 x)"), 16);
    struct TCase {
        const char* Title;
        int Digits;
        TNumberBase Base;
        int Number;
    };
    const TCase cases[] = {{"7", 3, nb_zero, 7},        {"127", 3, nb_zero, 127},
                           {"-5", 3, nb_zero, -5},      {"FF (hex)", 3, nb_hex, 255},
                           {"0 + 1", 3, nb_one, 0},     {"03E8 (hex)", 5, nb_hex, 1000},
                           {"12345", 5, nb_zero, 12345}};
    int x = 20;
    int y = top + 30;
    for (const TCase& c : cases) {
        // Each case gets its own image, 7 pixels per digit plus 2 wide and 11 high, drawn from (1,
        // 1). Three digits give 23 x 11, and five give 37 x 11.
        const int w = 7 * c.Digits + 2;
        QImage img(w, 11, QImage::Format_RGB32);
        img.fill(QColor(60, 62, 66));
        {
            QPainter p(&img);
            DrawLEDNumber(p, 1, 1, QColor(0, 255, 255), Qt::black, c.Digits, c.Base, c.Number);
        }
        auto* label = new QLabel(parent);
        // scaled uses fast transformation by default and ignores the aspect ratio, so each pixel
        // becomes a 4 x 4 block. A 23 x 11 image becomes 92 x 44.
        label->setPixmap(QPixmap::fromImage(img.scaled(w * 4, 44)));
        label->move(x, y);
        label->adjustSize();
        Caption(parent, x, y + 50, QString::fromLatin1(c.Title), 12, false);
        // With x starting at 20, a three-digit case moves the next one to 20 + 92 + 24 = 136. Once
        // x passes 900, the row wraps to x = 20, 80 pixels lower.
        x += w * 4 + 24;
        if (x > 900) {
            x = 20;
            y += 80;
        }
    }
    return y + 80;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tikarem-gallery"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Every control of Tikarem in every state."));
    parser.addHelpOption();
    QCommandLineOption png(QStringLiteral("png"),
                           QStringLiteral("Save the gallery as a PNG file instead of showing it."),
                           QStringLiteral("FILE"));
    parser.addOption(png);
    parser.process(app);
    // Without the linked pictures every preview would be empty, so the program stops with status 1
    // before building anything.
    if (!TP::IsAvailable(TP::BackgroundMain)) {
        std::fprintf(stderr, "tikarem-gallery: the program's pictures are not linked in\n");
        return 1;
    }

    // The page has no parent. In window mode the scroll area takes it over; in --png mode it is
    // only grabbed.
    auto* page = new QWidget;
    page->setWindowTitle(QStringLiteral("Tikarem controls"));
    page->setWindowIcon(QIcon(TP::ResourcePath(TP::Icon)));
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, GalleryGround);
    page->setPalette(pal);

    // The two windows side by side, the tables below them.
    const int windowsTop = 42;
    // The help window starts 30 pixels right of the main window, whose left edge is at 20.
    const int helpLeft = 20 + ML::ClientWidth + 30;
    // afterShow collects the steps that put states on the controls, and main runs them once the
    // page is up.
    std::vector<std::function<void()>> afterShow;
    Caption(page, 20, 14, QStringLiteral("Main window"), 16);
    MainWindowPreview(page, afterShow)->move(20, windowsTop);
    Caption(page, helpLeft, 14, QStringLiteral("Help window"), 16);
    HelpWindowPreview(page)->move(helpLeft, windowsTop);
    Caption(page, helpLeft, 440,
            QStringLiteral("The main window as it looks for a song:\n"
                           "Start held down, lamp 5 lit, marker on slot 1,\n"
                           "page, key and loop modules shown."),
            12, false, NoteColour);

    // Each table returns the y below itself; the next one starts 10 pixels further down.
    int y = windowsTop + ML::ClientHeight + 24;
    y = ButtonTable(page, y, afterShow);
    y = ScrollerTable(page, y + 10, afterShow);
    y = LedTable(page, y + 10);
    page->resize(1030, y + 10);

    if (parser.isSet(png)) {
        // Laid out and painted without appearing on any screen.
        page->setAttribute(Qt::WA_DontShowOnScreen, true);
        page->show();
        // The first processEvents finishes showing the page before the states are applied. The
        // second lets the controls repaint in their new states before the page is grabbed.
        QApplication::processEvents();
        for (auto& step : afterShow)
            step();
        QApplication::processEvents();
        const QString file = parser.value(png);
        const QImage shot = page->grab().toImage();
        if (!shot.save(file, "PNG")) {
            std::fprintf(stderr, "tikarem-gallery: cannot write %s\n", qPrintable(file));
            return 1;
        }
        return 0;
    }
    // The scroll area is 1060 pixels wide, 30 more than the page, which leaves room for its
    // vertical scroll bar.
    QScrollArea area;
    area.setWidget(page);
    area.setWindowTitle(page->windowTitle());
    area.setWindowIcon(page->windowIcon());
    area.resize(1060, 900);
    area.show();
    QApplication::processEvents();
    // The states are put on the controls once they are on screen; from then
    // on every control answers the mouse as in the program.
    for (auto& step : afterShow)
        step();
    return QApplication::exec();
}
