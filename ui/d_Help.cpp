/*
 * Builds the frameless help dialog: a background picture, blue caption labels, two flat text
 * buttons and a bitmap close button, all placed at fixed pixel positions. The manual and home-page
 * buttons each call Open with a path built from DocDir, or from ExeDir when DocDir is empty. Open
 * runs the replaceable OpenDocument and passes any non-empty reason to ShowMessage. The pictures
 * are loaded on the first showEvent. Left or middle presses that reach the dialog hand the window
 * to the system to move.
 */
#include "d_Help.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QUrl>
#include <QWindow>

#include "qt/named_picture.h"
#include "resources/tikarem_pictures.h"
#include "util/Vop_tool.h"

namespace {

const QColor TextBlue(79, 72, 255);
const QColor Cream(255, 251, 240);

// The sans-serif hint lets Qt pick a substitute when the named family is not installed.
QFont SansFont(int pixelSize, bool bold, bool underline = false)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

// A centred caption in blue, bold or plain. It lets presses through to the dialog so that they
// drag it.
QLabel* StaticText(QWidget* parent, const QString& text, QRect box, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(box);
    label->setFont(SansFont(13, bold));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, TextBlue);
    label->setPalette(palette);
    return label;
}

// A flat text button: no frame, no glyph, bold and underlined text.
QPushButton* TextButton(QWidget* parent, const QString& text, QRect box, const QColor& color)
{
    auto* button = new QPushButton(text, parent);
    button->setGeometry(box);
    button->setFlat(true);
    button->setFont(SansFont(13, true, true));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    // The colour appears twice in the sheet; arg replaces every %1, so the text and the hover
    // border share the given colour.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }"
                                         "QPushButton:hover { border: 1px solid %1; }")
                              .arg(color.name()));
    return button;
}

} // namespace

THelpDlg::THelpDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Hilfe"));
    setFixedSize(350, 377);
    setModal(true);
    setFont(SansFont(11, false));
    move(277, 186);

    Image1 = new QLabel(this);
    Image1->setGeometry(0, 0, 349, 377);
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents); // presses drag the window

    ShortName = StaticText(this, QStringLiteral("TKM"), QRect(144, 208, 31, 16), true);
    MakerName = StaticText(this, QStringLiteral("The Tikarem developers"), QRect(64, 223, 214, 16), false);
    Street = StaticText(this, QStringLiteral("Free software"), QRect(112, 239, 94, 16), false);
    Town = StaticText(this, QStringLiteral("MIT licence"), QRect(104, 255, 112, 16), false);
    HomepageButton = TextButton(this, QStringLiteral("About Tikarem"), QRect(62, 272, 201, 20), TextBlue);
    HelpButton =
        TextButton(this, QStringLiteral("Handbuch als PDF Datei öffnen"), QRect(16, 304, 313, 20), Cream);

    CloseBttn = new TBitMapBtn(this);
    CloseBttn->setGeometry(294, 326, 40, 40);
    // The close button's background takes the dialog palette's button colour; entering and leaving
    // both keep black.
    CloseBttn->SetColor(palette().color(QPalette::Button));
    CloseBttn->SetColorEnter(Qt::black);
    CloseBttn->SetColorLeave(Qt::black);
    CloseBttn->setCursor(Qt::PointingHandCursor);

    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
    connect(HomepageButton, &QPushButton::clicked, this, [this] { HomepageButtonClick(); });
    // TBitMapBtn reports clicks through its OnClick callback rather than a Qt signal.
    CloseBttn->OnClick = [this](QObject*) { CloseBttnClick(); };
    // Checks that the path is a regular file before asking the desktop, so a missing file gets its
    // own reason.
    OpenDocument = [](const std::string& path) -> std::string {
        const QString file = QString::fromStdString(path);
        if (!QFileInfo(file).isFile())
            return "the file is not there";
        // False where the desktop has no program to hand it to.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
            return "no program to show it was found";
        return {};
    };
    ShowMessage = [this](const QString& text) {
        QMessageBox::warning(this, QStringLiteral("Tikarem"), text);
    };
}

void THelpDlg::Open(const QString& what, const std::string& path)
{
    // An empty reason means success and nothing is shown. Otherwise the message names the
    // document, the reason and the path, e.g. "The manual cannot be opened: the file is not
    // there."
    const std::string why = OpenDocument(path);
    if (why.empty())
        return;
    ShowMessage(QStringLiteral("%1 cannot be opened: %2.\n\nIt is the file %3")
                    .arg(what, QString::fromStdString(why), QString::fromStdString(path)));
}

std::string THelpDlg::ManualPath() const
{
    // With DocDir empty and ExeDir /opt/tkm, this gives /opt/tkm, then PathSeparator, then
    // Manual.pdf.
    return (DocDir.empty() ? ExeDir : DocDir) + PathSeparator + "Manual.pdf";
}

std::string THelpDlg::HomePagePath() const
{
    return (DocDir.empty() ? ExeDir : DocDir) + PathSeparator + "about.html";
}

void THelpDlg::HelpButtonClick() { Open(QStringLiteral("The manual"), ManualPath()); }

void THelpDlg::HomepageButtonClick() { Open(QStringLiteral("The home page"), HomePagePath()); }

void THelpDlg::CloseBttnClick() { close(); }

void THelpDlg::showEvent(QShowEvent* event)
{
    // The pictures are decoded at the first showing, not while the program
    // starts: most sessions never open this window.
    if (Image1->pixmap().isNull()) {
        Image1->setPixmap(LoadNamedPicture(QString::fromLatin1(TikaremPictures::BackgroundHelp)));
        CloseBttn->LoadBitmap(LoadNamedPicture(QString::fromLatin1(TikaremPictures::BtnHelpClose)));
    }
    QDialog::showEvent(event);
}

void THelpDlg::mousePressEvent(QMouseEvent* event)
{
    // Right presses are ignored. windowHandle can be null before the dialog has a native window,
    // hence the check.
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)
        if (QWindow* handle = windowHandle())
            handle->startSystemMove();
}
