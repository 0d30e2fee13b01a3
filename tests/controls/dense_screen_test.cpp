// The knob/scroller on a screen of device pixel ratio 2: the thumb and frame
// pictures drawn for such screens keep their full detail.
#include "control_test_support.h"
#include "controls/scroll_component.h"
#include "qt/named_picture.h"

#include <QImage>
#include <QPainter>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace {

// Every test of this program runs on a screen scaled by 2.
const bool DenseScreen = [] {
    qputenv("QT_SCALE_FACTOR", "2");
    return true;
}();

// A picture for dense screens: `width` x `height` layout pixels, its device
// pixels in vertical stripes one device pixel wide, red and blue.
QPixmap StripedPicture(int width, int height)
{
    QImage image(2 * width, 2 * height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, x % 2 == 0 ? QColor(Qt::red) : QColor(Qt::blue));
    QPixmap picture = QPixmap::fromImage(image);
    picture.setDevicePixelRatio(2.0);
    return picture;
}

} // namespace

TEST(DenseScreen, ThumbKeepsItsDevicePixels)
{
    ASSERT_TRUE(DenseScreen);
    EnsureApplication();
    SetNamedPictureSource([](const QString& name) {
        return name == QLatin1String("Knopf_h") ? StripedPicture(11, 17) : QPixmap();
    });
    TScrollComponent bar;
    bar.resize(100, 19);
    bar.SetLEDVisible(false);
    bar.show();
    ASSERT_EQ(bar.devicePixelRatioF(), 2.0);

    const QImage shown = bar.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(200, 38));
    // The thumb lies at x = 2, y = 1 (layout pixels) for the value 0.
    for (int dx = 0; dx < 22; ++dx) {
        const QColor expected = dx % 2 == 0 ? QColor(Qt::red) : QColor(Qt::blue);
        EXPECT_EQ(shown.pixelColor(4 + dx, 2 + 10), expected) << "device column " << 4 + dx;
    }

    // The round slider's own picture likewise.
    TScrollComponent slider;
    slider.SetScrollKind(gkHorizontalRound);
    slider.resize(101, 34);
    slider.SetBitmap(StripedPicture(34, 34));
    slider.show();
    const QImage knob = slider.grab().toImage();
    for (int dx = 0; dx < 68; ++dx)
        EXPECT_EQ(knob.pixelColor(dx, 20), dx % 2 == 0 ? QColor(Qt::red) : QColor(Qt::blue)) << dx;
    SetNamedPictureSource({});
}
