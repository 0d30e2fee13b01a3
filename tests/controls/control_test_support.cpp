/*
 * Helpers shared by the control tests. EnsureApplication must run before any widget is created; it
 * makes a single QApplication that later calls reuse. Press, Move and Release wrap SendMouse,
 * which delivers the event at once, so its effects can be checked as soon as the call returns.
 * SolidPicture and StripPicture build pictures whose frames lie side by side, and ImageArt turns
 * an image area into text. A TTestPictures object installs a fixed named-picture source while it
 * exists.
 */
#include "control_test_support.h"

#include "qt/named_picture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>

void EnsureApplication()
{
    // These are static because QApplication holds on to argc and argv, so both must outlive it.
    static int argc = 1;
    static char name[] = "controls_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr)
        new QApplication(argc, argv); // lives until the process ends
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers keys)
{
    const QPointF local(pos);
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, keys);
    QCoreApplication::sendEvent(widget, &event);
}

void Press(QWidget* widget, QPoint pos, Qt::MouseButton button)
{
    // A press reports the pressed button as both the event's button and the held buttons. A
    // release reports the button with no buttons held, and a move reports no button but passes the
    // held set through.
    SendMouse(widget, QEvent::MouseButtonPress, pos, button, button);
}

void Move(QWidget* widget, QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys)
{
    SendMouse(widget, QEvent::MouseMove, pos, Qt::NoButton, buttons, keys);
}

void Release(QWidget* widget, QPoint pos, Qt::MouseButton button)
{
    SendMouse(widget, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

QPixmap SolidPicture(int width, int height, const QColor& color)
{
    QPixmap picture(width, height);
    picture.fill(color);
    return picture;
}

QPixmap StripPicture(int frameWidth, int height, const std::initializer_list<QColor>& colors)
{
    // The image is the frame width times the number of colours. For example, 40 and two colours
    // give an 80 x 20 image whose frame i starts at x = 40 * i.
    QImage image(frameWidth * static_cast<int>(colors.size()), height, QImage::Format_RGB32);
    QPainter painter(&image);
    int i = 0;
    for (const QColor& color : colors)
        painter.fillRect(QRect(frameWidth * i++, 0, frameWidth, height), color);
    painter.end();
    return QPixmap::fromImage(image);
}

std::string ImageArt(const QImage& image, const QRect& region, const std::map<QRgb, char>& legend)
{
    std::string art;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            // Setting the alpha byte to opaque lets the legend's keys match any pixel of that
            // colour. A colour not in the legend prints as '?', and each row of the inclusive area
            // ends with a newline.
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            const auto it = legend.find(pixel);
            art += it == legend.end() ? '?' : it->second;
        }
        art += '\n';
    }
    return art;
}

// The colours of the named pictures are kept as constants so that tests can compare sampled pixels
// against them.
const QColor TTestPictures::HLED(200, 0, 0);
const QColor TTestPictures::H5LED(0, 200, 0);
const QColor TTestPictures::VLED(0, 0, 200);
const QColor TTestPictures::KnopfH(200, 200, 0);
const QColor TTestPictures::KnopfV(200, 0, 200);

TTestPictures::TTestPictures(bool withPictures)
{
    // Only the fixed names below resolve to a picture; any other name gives an empty pixmap. With
    // withPictures false, every name gives an empty pixmap.
    SetNamedPictureSource([withPictures](const QString& name) -> QPixmap {
        if (!withPictures)
            return QPixmap();
        if (name == QLatin1String("Scroller_HLED"))
            return SolidPicture(24, 19, HLED);
        if (name == QLatin1String("Scroller_H5LED"))
            return SolidPicture(38, 19, H5LED);
        if (name == QLatin1String("Scroller_VLED"))
            return SolidPicture(23, 16, VLED);
        if (name == QLatin1String("Knopf_h"))
            return SolidPicture(11, 17, KnopfH);
        if (name == QLatin1String("Knopf_v"))
            return SolidPicture(17, 11, KnopfV);
        if (name == QLatin1String("Strip4"))
            return StripPicture(10, 10, {Qt::red, Qt::green, Qt::blue, Qt::yellow});
        return QPixmap();
    });
}

// An empty source function is installed in place of the test pictures, so they do not leak into
// later tests.
TTestPictures::~TTestPictures() { SetNamedPictureSource({}); }
