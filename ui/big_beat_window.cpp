/*
 * Draws the big beat view entirely in paintEvent from a few fields that the setters change.
 * SetExample resets the bar, Beat and Off light and darken one lamp, and SetTempo changes the
 * bottom line; each calls update() only when there is something to redraw. Every size is worked
 * out from the window's current width and height, so the view scales as the window is resized.
 * Keys switch full screen on and off or close the window, and going full screen saves the normal
 * geometry so it can be restored.
 */
#include "big_beat_window.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include <algorithm>

#include "lamp.h"

namespace {

const QColor Caption(214, 214, 214);
const QColor Engraved(150, 150, 150);

} // namespace

TBigBeatWindow::TBigBeatWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Tikarem beat"));
    setMinimumSize(320, 200);
    resize(900, 560);
}

void TBigBeatWindow::SetExample(const QString& caption, int32_t beatsPerBar)
{
    caption_ = caption;
    // Clamping keeps beatsPerBar_ at 1 or more, which the modulo in Beat and the lamp width
    // division in paintEvent both rely on. A new example starts with no beat shown and no lamp
    // lit.
    beatsPerBar_ = std::clamp(beatsPerBar, 1, 16);
    beat_ = 0;
    lit_ = -1;
    update();
}

void TBigBeatWindow::SetTempo(int32_t tempo)
{
    if (tempo_ == tempo)
        return;
    tempo_ = tempo;
    update();
}

void TBigBeatWindow::Beat(int32_t lampNo, bool accented, bool muted)
{
    if (lampNo < 1)
        return;
    // Lamp numbers count on through the bars, so they are folded into one bar: with 4 beats, lamp
    // 5 lights lamp index 0 and shows beat 1. Lamp 0 or below is ignored.
    lit_ = (lampNo - 1) % beatsPerBar_;
    beat_ = lit_ + 1;
    litColor_ = muted ? TLamp::Amber : accented ? TLamp::Red : TLamp::Blue;
    update();
}

void TBigBeatWindow::Off()
{
    if (lit_ < 0)
        return;
    lit_ = -1;
    update();
}

void TBigBeatWindow::keyPressEvent(QKeyEvent* event)
{
    // Order matters here. Escape while in full screen only leaves full screen; Escape or B close
    // the window only outside full screen.
    if (event->key() == Qt::Key_F11 && !fullScreen_)
        FullScreen(true);
    else if ((event->key() == Qt::Key_F11 || event->key() == Qt::Key_Escape) && fullScreen_)
        FullScreen(false);
    else if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_B)
        close();
    else
        QWidget::keyPressEvent(event);
}

void TBigBeatWindow::FullScreen(bool on)
{
    // The screen's whole area is also asked for directly: without a window
    // manager (a bare X server, a kiosk) the state alone changes nothing.
    fullScreen_ = on;
    if (on) {
        // The geometry is saved before going full screen so that leaving full screen can put the
        // window back where it was.
        normalGeometry_ = geometry();
        showFullScreen();
        if (QScreen* s = screen())
            setGeometry(s->geometry());
    } else {
        showNormal();
        if (normalGeometry_.isValid())
            setGeometry(normalGeometry_);
    }
}

void TBigBeatWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width(), h = height();
    QLinearGradient panel(0, 0, 0, h);
    panel.setColorAt(0, QColor(62, 64, 68));
    panel.setColorAt(1, QColor(34, 36, 39));
    painter.fillRect(rect(), panel);

    // The margin grows with the shorter side: at 900 by 560 it is 560/30 = 18 pixels, and below
    // 240 pixels it stays at 8.
    const int margin = std::max(8, std::min(w, h) / 30);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);

    // The caption along the top.
    font.setPixelSize(std::max(12, h / 16));
    painter.setFont(font);
    painter.setPen(Caption);
    const QRect top(margin, margin, w - 2 * margin, h / 10);
    painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(caption_, Qt::ElideRight, top.width()));

    // The beat number: as tall as half the window, in the lamp's colour.
    const QRect number(margin, h / 10 + margin, w - 2 * margin, h / 2);
    font.setPixelSize(std::max(24, number.height()));
    painter.setFont(font);
    // The number is a dim grey dash before any beat, the lamp's colour lightened while a lamp is
    // lit, and engraved grey once Off has darkened it.
    painter.setPen(beat_ == 0 ? QColor(80, 80, 80) : lit_ >= 0 ? litColor_.lighter(115) : Engraved);
    painter.drawText(number, Qt::AlignCenter, beat_ == 0 ? QStringLiteral("–") : QString::number(beat_));

    // The bar's lamps, in a recessed strip as on the panel.
    const int lampsTop = number.bottom() + margin;
    const int lampsHeight = std::max(16, h / 8);
    const QRect strip(margin, lampsTop, w - 2 * margin, lampsHeight);
    painter.fillRect(strip.adjusted(-4, -4, 4, 4), QColor(22, 22, 24));
    // At 900 pixels wide with 4 beats, the strip is 864 pixels, the gap is 864/48 = 18, and each
    // lamp is (864 - 54)/4 = 202 pixels. Integer division can leave a few pixels spare at the
    // right end.
    const int gap = std::max(4, strip.width() / (beatsPerBar_ * 12));
    const int lampWidth = (strip.width() - gap * (beatsPerBar_ - 1)) / beatsPerBar_;
    for (int i = 0; i < beatsPerBar_; ++i) {
        const QRect lamp(strip.left() + i * (lampWidth + gap), strip.top(), lampWidth, strip.height());
        painter.fillRect(lamp, i == lit_ ? litColor_ : TLamp::Dark);
    }

    // The tempo at the bottom right.
    font.setPixelSize(std::max(12, h / 12));
    painter.setFont(font);
    painter.setPen(Caption);
    const QRect bottom(margin, strip.bottom() + margin, w - 2 * margin, h - strip.bottom() - 2 * margin);
    painter.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter,
                     tempo_ > 0 ? QStringLiteral("%1 BPM").arg(tempo_) : QString());
}
