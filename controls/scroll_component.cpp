#include "vop_scl.h"

#include "named_picture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace {

QPoint EventPoint(const QMouseEvent* event)
{
    const QPointF p = event->position();
    return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= ssShift;
    if (modifiers & Qt::AltModifier)
        shift |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        shift |= ssCtrl;
    if (buttons & Qt::LeftButton)
        shift |= ssLeft;
    if (buttons & Qt::RightButton)
        shift |= ssRight;
    if (buttons & Qt::MiddleButton)
        shift |= ssMiddle;
    return shift;
}

TMouseButton MouseButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return mbLeft;
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    case Qt::BackButton:
        return mbExtra1;
    default:
        return mbExtra2;
    }
}

// Exactly the left button alone or exactly the right button alone, and no
// modifier key.
bool IsPlainDrag(const QMouseEvent* event)
{
    const Qt::MouseButtons buttons = event->buttons();
    const Qt::KeyboardModifiers keys =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return (buttons == Qt::LeftButton || buttons == Qt::RightButton) && keys == Qt::NoModifier;
}

std::int32_t ClampToRange(double v, std::int32_t low, std::int32_t high)
{
    if (!(v >= low))
        return low;
    if (v > high)
        return high;
    return static_cast<std::int32_t>(v);
}

const QColor SegmentAqua(0, 255, 255);

} // namespace

TScrollComponent::TScrollComponent(QWidget* parent) : QWidget(parent)
{
    resize(40, 40);
    setAttribute(Qt::WA_OpaquePaintEvent);
    FColor = palette().color(QPalette::Base);
}

TScrollComponent::~TScrollComponent() = default;

// ---------------------------------------------------------------------------
// Properties

void TScrollComponent::SetColor(const QColor& color)
{
    FColor = color;
    update();
}

void TScrollComponent::SetScrollKind(TScrollKind kind)
{
    if (kind == FScrollKind)
        return;
    FScrollKind = kind;
    // The slider kind has no number display, and keeps none afterwards.
    if (kind == gkHorizontalRound)
        FLEDVisible = false;
    update();
}

void TScrollComponent::SetMaxValue(std::int32_t value)
{
    if (value == FMaxValue)
        return;
    FMaxValue = std::max(value, FMinValue);
    FDigitCount = FMaxValue > 999 ? 5 : 3;
    if (FValue > FMaxValue)
        FValue = FMaxValue;
    update();
}

void TScrollComponent::SetMinValue(std::int32_t value)
{
    if (value == FMinValue)
        return;
    FMinValue = std::min(value, FMaxValue);
    FValue = FMinValue;
    update();
}

void TScrollComponent::SetNilValue(std::int32_t value)
{
    if (value == FNilValue)
        return;
    FNilValue = value;
    update();
}

void TScrollComponent::SetLEDVisible(bool visible)
{
    if (FScrollKind == gkHorizontalRound || visible == FLEDVisible)
        return;
    FLEDVisible = visible;
    update();
}

void TScrollComponent::SetBitmap(const QPixmap& picture)
{
    FBitmap = picture;
    if (!FBitmap.isNull()) {
        const QSize size = PictureSize(FBitmap);
        resize(std::max(width(), 2 * size.width()), size.height());
    }
    update();
}

void TScrollComponent::LoadBitmap(const QPixmap& picture)
{
    FBitmap = picture;
    update();
}

void TScrollComponent::SetNumBase(TNumberBase base)
{
    FNumBase = base;
    update();
}

void TScrollComponent::SetValue(std::int32_t v)
{
    FValue = v;
    if (isVisible())
        repaint();
}

// ---------------------------------------------------------------------------
// Geometry

int TScrollComponent::ComputeTrackLength() const
{
    switch (FScrollKind) {
    case gkHorizontalBar:
        if (FLEDVisible)
            return width() - (FDigitCount > 3 ? 52 : 38);
        return width() - 11;
    case gkVerticalBar:
        return height() - (FLEDVisible ? 30 : 19);
    case gkHorizontalRound:
        return width() - (FBitmap.isNull() ? 11 : PictureSize(FBitmap).width());
    }
    return 0;
}

int TScrollComponent::TrackLength() const { return ComputeTrackLength(); }

void TScrollComponent::UpdateTrack()
{
    FTrackLength = ComputeTrackLength();
    if (FScrollKind != gkHorizontalRound)
        FTickCount = FTrackLength / 8;
}

int TScrollComponent::ThumbOffset(std::int32_t v) const
{
    const double range = static_cast<double>(FMaxValue) - FMinValue;
    // No range or no travel: the thumb stays at the start of the track.
    if (FTrackLength < 1 || range <= 0)
        return 0;
    const double along = FScrollKind == gkVerticalBar ? static_cast<double>(FMaxValue) - v
                                                      : static_cast<double>(v) - FMinValue;
    // A value far outside the range is drawn far off the track, not beyond int.
    const double p = std::clamp(FTrackLength / range * along, -1.0e6, 1.0e6);
    return static_cast<int>(std::trunc(p));
}

std::int32_t TScrollComponent::ValueAtOffset(int x, int y) const
{
    int offset = 0;
    switch (FScrollKind) {
    case gkHorizontalBar:
        offset = x - (FLEDVisible ? (FDigitCount > 3 ? 42 : 28) : 5);
        break;
    case gkHorizontalRound:
        offset = x - (FBitmap.isNull() ? 5 : PictureSize(FBitmap).width() / 2);
        break;
    case gkVerticalBar:
        offset = y - (FLEDVisible ? 22 : 4);
        break;
    }
    if (FMaxValue == FMinValue)
        return FMinValue;
    const int track = ComputeTrackLength();
    if (track < 1)
        return FValue; // no travel: the pointer cannot choose a value
    const double range = static_cast<double>(FMaxValue) - FMinValue;
    double v = 0;
    if (FScrollKind == gkVerticalBar)
        v = static_cast<double>(FMaxValue) - std::trunc(offset * range / track);
    else
        v = std::trunc(FMinValue + offset * range / track);
    return ClampToRange(v, FMinValue, FMaxValue);
}

bool TScrollComponent::OnNumberDisplay(int x, int y) const
{
    if (!FLEDVisible)
        return false;
    switch (FScrollKind) {
    case gkHorizontalBar:
        return x < (FDigitCount > 3 ? 34 : 20);
    case gkVerticalBar:
        return y < 18;
    case gkHorizontalRound:
        break;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Painting

// The system colours of the active group: a disabled control is drawn the
// same way as an enabled one.
QColor TScrollComponent::FillColor() const
{
    return FBtnColor ? palette().color(QPalette::Active, QPalette::Button) : FColor;
}

void TScrollComponent::DrawBackground(QPainter& painter, int W, int H)
{
    const QColor shadow = palette().color(QPalette::Active, QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Active, QPalette::Light);
    const QColor black(0, 0, 0);
    painter.setRenderHint(QPainter::Antialiasing, false);

    switch (FScrollKind) {
    case gkHorizontalBar: {
        painter.fillRect(QRect(0, 0, W, 19), FillColor());
        int L = 0;
        if (FLEDVisible) {
            const bool five = FDigitCount > 3;
            painter.drawPixmap(
                0, 0,
                LoadNamedPicture(five ? QStringLiteral("Scroller_H5LED") : QStringLiteral("Scroller_HLED")));
            L = five ? 37 : 23;
        }
        DrawPixelLine(painter, L + 4, 9, W - 4, 9, black);
        DrawPixelLine(painter, L, 19, L, 0, shadow);
        DrawPixelLine(painter, L, 0, W, 0, shadow);
        for (int i = 0; i <= FTickCount; ++i)
            DrawPixelLine(painter, L + 7 + 8 * i, 16, L + 7 + 8 * i, 18, shadow);
        DrawPixelLine(painter, L + 4, 8, W - 4, 8, shadow);
        DrawPixelLine(painter, W - 1, 1, W - 1, 18, highlight);
        DrawPixelLine(painter, W - 1, 18, 1, 18, highlight);
        for (int i = 0; i <= FTickCount; ++i)
            DrawPixelLine(painter, L + 8 + 8 * i, 16, L + 8 + 8 * i, 18, highlight);
        DrawPixelLine(painter, L + 4, 10, W - 4, 10, highlight);
        break;
    }
    case gkVerticalBar: {
        painter.fillRect(QRect(0, 0, 23, H), FillColor());
        int T = 0;
        if (FLEDVisible) {
            painter.drawPixmap(0, 0, LoadNamedPicture(QStringLiteral("Scroller_VLED")));
            T = 15;
        }
        DrawPixelLine(painter, 11, T + 4, 11, H - 4, black);
        DrawPixelLine(painter, 0, H, 0, T, shadow);
        DrawPixelLine(painter, 0, T, 23, T, shadow);
        for (int i = 0; i <= FTickCount; ++i)
            DrawPixelLine(painter, 1, T + 7 + 8 * i, 3, T + 7 + 8 * i, shadow);
        DrawPixelLine(painter, 10, T + 4, 10, H - 4, shadow);
        DrawPixelLine(painter, 22, T, 22, H - 1, highlight);
        DrawPixelLine(painter, 22, H - 1, 1, H - 1, highlight);
        for (int i = 0; i <= FTickCount; ++i)
            DrawPixelLine(painter, 1, T + 8 + 8 * i, 3, T + 8 + 8 * i, highlight);
        DrawPixelLine(painter, 12, T + 4, 12, H - 4, highlight);
        break;
    }
    case gkHorizontalRound:
        painter.fillRect(QRect(0, 0, W, H), FillColor());
        painter.fillRect(QRect(0, H / 2 - 2, W, 4), black);
        break;
    }
}

QImage TScrollComponent::ComposePicture(std::int32_t v)
{
    UpdateTrack();
    const int W = width();
    const int H = height();
    QSize size(W, H);
    if (FScrollKind == gkHorizontalBar)
        size.setHeight(19);
    else if (FScrollKind == gkVerticalBar)
        size.setWidth(23);
    if (size.isEmpty())
        return QImage();

    // Composed at the screen's resolution, so that pictures drawn for dense
    // screens keep their detail.
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatioF());
    QImage picture(size * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    DrawBackground(painter, W, H);

    switch (FScrollKind) {
    case gkHorizontalBar: {
        const int base = FLEDVisible ? (FDigitCount > 3 ? 39 : 25) : 2;
        painter.drawPixmap(base + ThumbOffset(v), 1, LoadNamedPicture(QStringLiteral("Knopf_h")));
        break;
    }
    case gkVerticalBar: {
        const int base = FLEDVisible ? 17 : 2;
        painter.drawPixmap(3, base + ThumbOffset(v), LoadNamedPicture(QStringLiteral("Knopf_v")));
        break;
    }
    case gkHorizontalRound:
        if (!FBitmap.isNull())
            painter.drawPixmap(ThumbOffset(v), 0, FBitmap);
        else
            painter.drawPixmap(ThumbOffset(v) + 2, 1, LoadNamedPicture(QStringLiteral("Knopf_r")));
        break;
    }
    return picture;
}

void TScrollComponent::paintEvent(QPaintEvent* /*event*/)
{
    // Background and thumb are composed off screen and drawn in one step;
    // the number display is drawn directly afterwards.
    const QImage picture = ComposePicture(FValue);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect(), FColor);
    if (!picture.isNull())
        painter.drawImage(0, 0, picture);
    if (FLEDVisible && FScrollKind != gkHorizontalRound) {
        const int top = FScrollKind == gkHorizontalBar ? 5 : 3;
        DrawLEDNumber(painter, 1, top, SegmentAqua, QColor(0, 0, 0), FDigitCount, FNumBase,
                      FValue == FNilValue ? 0 : FValue);
    }
}

// ---------------------------------------------------------------------------
// Mouse and timer

void TScrollComponent::HandlePress(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    event->accept();
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    const QPoint p = EventPoint(event);
    if (OnNumberDisplay(p.x(), p.y())) {
        FStepping = true;
        const std::int64_t value = FValue;
        if (button == Qt::LeftButton) {
            if (value - 1 >= FMinValue) {
                SetValue(FValue - 1);
                FRepeatStep = -1;
                StartRepeatTimer(FirstRepeatInterval);
            }
        } else if (value + 1 <= FMaxValue) {
            SetValue(FValue + 1);
            FRepeatStep = 1;
            StartRepeatTimer(FirstRepeatInterval);
        }
        return;
    }
    const std::int32_t v = ValueAtOffset(p.x(), p.y());
    if (v != FValue)
        SetValue(v);
}

void TScrollComponent::mousePressEvent(QMouseEvent* event) { HandlePress(event); }

void TScrollComponent::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a press like the first.
    HandlePress(event);
}

void TScrollComponent::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!IsPlainDrag(event))
        return;
    const QPoint p = EventPoint(event);
    if (!FStepping) {
        const std::int32_t v = ValueAtOffset(p.x(), p.y());
        if (v != FValue)
            SetValue(v);
    }
    if (FScrollKind == gkHorizontalRound && OnMouseMove)
        OnMouseMove(this, ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void TScrollComponent::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = EventPoint(event);
    const Qt::MouseButton button = event->button();
    event->accept();
    if (OnMouseUp) {
        QPointer<TScrollComponent> self(this);
        OnMouseUp(this, MouseButtonOf(button), ShiftStateOf(event->modifiers(), event->buttons()), p.x(),
                  p.y());
        if (self.isNull())
            return;
    }
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    EndStepping();
    emit ParentMessage(BitBtnParentMessage, 0, FValue);
}

void TScrollComponent::StartRepeatTimer(int interval)
{
    StopRepeatTimer();
    FRepeatTimerId = startTimer(interval, Qt::PreciseTimer);
    FRepeatTimerInterval = interval;
}

void TScrollComponent::StopRepeatTimer()
{
    if (FRepeatTimerId != 0)
        killTimer(FRepeatTimerId);
    FRepeatTimerId = 0;
    FRepeatTimerInterval = 0;
}

void TScrollComponent::EndStepping()
{
    if (FStepping)
        StopRepeatTimer();
    FStepping = false;
}

void TScrollComponent::RepeatTick()
{
    StopRepeatTimer();
    const double next = static_cast<double>(FValue) + FRepeatStep;
    SetValue(ClampToRange(next, FMinValue, FMaxValue));
    // The step grows by 2 in magnitude (1, 3, 5, ...); it is held well
    // below overflow, where it has long passed any range anyway.
    if (std::abs(FRepeatStep) < (1 << 29))
        FRepeatStep += FRepeatStep < 0 ? -2 : 2;
    StartRepeatTimer(RepeatInterval);
}

void TScrollComponent::timerEvent(QTimerEvent* event)
{
    if (FRepeatTimerId != 0 && event->timerId() == FRepeatTimerId) {
        RepeatTick();
        return;
    }
    QWidget::timerEvent(event);
}

void TScrollComponent::changeEvent(QEvent* event)
{
    // A control that is switched off while a button is held on its display
    // gets no release, so the stepping ends here.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        EndStepping();
    QWidget::changeEvent(event);
}

void TScrollComponent::hideEvent(QHideEvent* event)
{
    EndStepping();
    QWidget::hideEvent(event);
}
