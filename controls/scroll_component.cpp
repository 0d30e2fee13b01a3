#include "scroll_component.h"

#include "qt/named_picture.h"
#include "resources/tikarem_pictures.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace {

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

// ---------------------------------------------------------------------------
// Geometry, one per kind and display

namespace TP = TikaremPictures;

// Where the parts of the control lie. "Along" is x for the horizontal kinds
// and y for the vertical bar, "across" the other coordinate.
struct TTrackGeometry {
    const char* Frame = nullptr; // the number display's frame, drawn at (0, 0); none without display
    const char* Thumb = nullptr; // the thumb picture; none: the slider's Bitmap
    int Thickness = 0;           // across: the composed picture of a bar; 0 for the whole control
    int GrooveStart = 0;         // along: where the groove area begins, on the frame's last pixel
    int ThumbBase = 0;           // along: the thumb at the start of its travel
    int ThumbAcross = 0;         // across: the thumb's edge
    int TrackReserve = 0;        // along: the control's length minus the thumb's travel
    int PointerOrigin = 0;       // along: the pointer position that selects the start of the travel
    int DisplayEnd = 0;          // along: a press before this is on the number display
    int DisplayTop = 0;          // the number box's top edge
};

// A picture's size along the track of a kind, or across it.
constexpr int SizeOf(TScrollKind kind, const char* picture, bool along)
{
    const TP::TPictureInfo* info = TP::FindPicture(picture);
    return (kind == gkVerticalBar) == along ? info->FrameHeight : info->FrameWidth;
}
constexpr int Along(TScrollKind kind, const char* picture) { return SizeOf(kind, picture, true); }
constexpr int Across(TScrollKind kind, const char* picture) { return SizeOf(kind, picture, false); }

// A bar without the number display: as thick as its display's frame, the
// thumb centred across it and two pixels from the start.
constexpr TTrackGeometry Bare(TScrollKind kind, const char* frame, const char* thumb, int reserve,
                              int pointer)
{
    const int thickness = Across(kind, frame);
    return {.Thumb = thumb,
            .Thickness = thickness,
            .ThumbBase = 2,
            .ThumbAcross = (thickness - Across(kind, thumb)) / 2,
            .TrackReserve = reserve,
            .PointerOrigin = pointer};
}

// A bar with the number display in a frame at its start: the groove begins on
// the frame's last pixel, the thumb travels from one pixel past the frame to
// two pixels before the end, the number box sits centred in the frame.
constexpr TTrackGeometry WithDisplay(TScrollKind kind, const char* frame, const char* thumb,
                                     int pointerPastFrame, int hitPastFrame)
{
    const int d = Along(kind, frame);
    const int thickness = Across(kind, frame);
    const int thumbBase = d + 1;
    return {.Frame = frame,
            .Thumb = thumb,
            .Thickness = thickness,
            .GrooveStart = d - 1,
            .ThumbBase = thumbBase,
            .ThumbAcross = (thickness - Across(kind, thumb)) / 2,
            .TrackReserve = thumbBase + Along(kind, thumb) + 2,
            .PointerOrigin = d + pointerPastFrame,
            .DisplayEnd = d + hitPastFrame,
            .DisplayTop = (TP::FindPicture(frame)->FrameHeight - LEDNumberHeight) / 2};
}

constexpr int HorizontalThumb = Along(gkHorizontalBar, TP::KnopfH);
constexpr int VerticalThumb = Along(gkVerticalBar, TP::KnopfV);

// Without the display the horizontal bar's thumb travels its width less the
// thumb's, the vertical bar's 8 pixels less than that. With it, a press on
// the horizontal bar's track counts from 4 pixels past the frame, and the
// display takes presses up to 4 pixels before the frame's end.
constexpr TTrackGeometry HorizontalBare =
    Bare(gkHorizontalBar, TP::ScrollerHLED, TP::KnopfH, HorizontalThumb, HorizontalThumb / 2);
constexpr TTrackGeometry HorizontalThreeDigits =
    WithDisplay(gkHorizontalBar, TP::ScrollerHLED, TP::KnopfH, 4, -4);
constexpr TTrackGeometry HorizontalFiveDigits =
    WithDisplay(gkHorizontalBar, TP::ScrollerH5LED, TP::KnopfH, 4, -4);
constexpr TTrackGeometry VerticalBare =
    Bare(gkVerticalBar, TP::ScrollerVLED, TP::KnopfV, VerticalThumb + 8, 4);
// The pointer selects the thumb's middle; the display reaches 2 pixels below its frame.
constexpr TTrackGeometry VerticalWithDisplay =
    WithDisplay(gkVerticalBar, TP::ScrollerVLED, TP::KnopfV, 1 + VerticalThumb / 2, 2);

// The slider's thumb when it has no Bitmap: the named picture KnopfR, which
// the program does not have, in a place this wide.
constexpr int EmptySliderThumbWidth = 11;

TTrackGeometry GeometryOf(const TScrollComponent& control)
{
    switch (control.ScrollKind()) {
    case gkHorizontalBar:
        if (!control.LEDVisible())
            return HorizontalBare;
        return control.DigitCount() > 3 ? HorizontalFiveDigits : HorizontalThreeDigits;
    case gkVerticalBar:
        return control.LEDVisible() ? VerticalWithDisplay : VerticalBare;
    case gkHorizontalRound:
        break;
    }
    // The slider: the thumb travels the control's width less its own, and
    // the pointer selects its middle.
    if (control.Bitmap().isNull())
        return {.Thumb = TP::KnopfR,
                .ThumbBase = 2,
                .ThumbAcross = 1,
                .TrackReserve = EmptySliderThumbWidth,
                .PointerOrigin = EmptySliderThumbWidth / 2};
    const int thumbWidth = PictureSize(control.Bitmap()).width();
    return {.TrackReserve = thumbWidth, .PointerOrigin = thumbWidth / 2};
}

} // namespace

TScrollComponent::TScrollComponent(QWidget* parent) : QWidget(parent)
{
    resize(40, 40);
    setAttribute(Qt::WA_OpaquePaintEvent);
    color_ = palette().color(QPalette::Base);
}

TScrollComponent::~TScrollComponent() = default;

// ---------------------------------------------------------------------------
// Properties

void TScrollComponent::SetColor(const QColor& color)
{
    color_ = color;
    update();
}

void TScrollComponent::SetScrollKind(TScrollKind kind)
{
    if (kind == scrollKind_)
        return;
    scrollKind_ = kind;
    // The slider kind has no number display, and keeps none afterwards.
    if (kind == gkHorizontalRound)
        ledVisible_ = false;
    update();
}

void TScrollComponent::SetMaxValue(std::int32_t value)
{
    if (value == maxValue_)
        return;
    maxValue_ = std::max(value, minValue_);
    digitCount_ = maxValue_ > 999 ? 5 : 3;
    if (value_ > maxValue_)
        value_ = maxValue_;
    update();
}

void TScrollComponent::SetMinValue(std::int32_t value)
{
    if (value == minValue_)
        return;
    minValue_ = std::min(value, maxValue_);
    value_ = minValue_;
    update();
}

void TScrollComponent::SetNilValue(std::int32_t value)
{
    if (value == nilValue_)
        return;
    nilValue_ = value;
    update();
}

void TScrollComponent::SetLEDVisible(bool visible)
{
    if (scrollKind_ == gkHorizontalRound || visible == ledVisible_)
        return;
    ledVisible_ = visible;
    update();
}

void TScrollComponent::SetBitmap(const QPixmap& picture)
{
    bitmap_ = picture;
    if (!bitmap_.isNull()) {
        const QSize size = PictureSize(bitmap_);
        resize(std::max(width(), 2 * size.width()), size.height());
    }
    update();
}

void TScrollComponent::LoadBitmap(const QPixmap& picture)
{
    bitmap_ = picture;
    update();
}

void TScrollComponent::SetNumBase(TNumberBase base)
{
    numBase_ = base;
    update();
}

void TScrollComponent::SetValue(std::int32_t v)
{
    value_ = v;
    if (isVisible())
        repaint();
}

// ---------------------------------------------------------------------------
// Geometry

int TScrollComponent::ComputeTrackLength() const
{
    const int length = scrollKind_ == gkVerticalBar ? height() : width();
    return length - GeometryOf(*this).TrackReserve;
}

int TScrollComponent::TrackLength() const { return ComputeTrackLength(); }

void TScrollComponent::UpdateTrack()
{
    trackLength_ = ComputeTrackLength();
    if (scrollKind_ != gkHorizontalRound)
        tickCount_ = trackLength_ / 8;
}

int TScrollComponent::ThumbOffset(std::int32_t v) const
{
    const double range = static_cast<double>(maxValue_) - minValue_;
    // No range or no travel: the thumb stays at the start of the track.
    if (trackLength_ < 1 || range <= 0)
        return 0;
    const double along = scrollKind_ == gkVerticalBar ? static_cast<double>(maxValue_) - v
                                                      : static_cast<double>(v) - minValue_;
    // A value far outside the range is drawn far off the track, not beyond int.
    const double p = std::clamp(trackLength_ / range * along, -1.0e6, 1.0e6);
    return static_cast<int>(std::trunc(p));
}

std::int32_t TScrollComponent::ValueAtOffset(int x, int y) const
{
    const int offset = (scrollKind_ == gkVerticalBar ? y : x) - GeometryOf(*this).PointerOrigin;
    if (maxValue_ == minValue_)
        return minValue_;
    const int track = ComputeTrackLength();
    if (track < 1)
        return value_; // no travel: the pointer cannot choose a value
    const double range = static_cast<double>(maxValue_) - minValue_;
    double v = 0;
    if (scrollKind_ == gkVerticalBar)
        v = static_cast<double>(maxValue_) - std::trunc(offset * range / track);
    else
        v = std::trunc(minValue_ + offset * range / track);
    return ClampToRange(v, minValue_, maxValue_);
}

bool TScrollComponent::OnNumberDisplay(int x, int y) const
{
    const TTrackGeometry g = GeometryOf(*this);
    return g.Frame != nullptr && (scrollKind_ == gkVerticalBar ? y : x) < g.DisplayEnd;
}

// ---------------------------------------------------------------------------
// Painting

// The system colours of the active group: a disabled control is drawn the
// same way as an enabled one.
QColor TScrollComponent::FillColor() const
{
    return btnColor_ ? palette().color(QPalette::Active, QPalette::Button) : color_;
}

void TScrollComponent::DrawBackground(QPainter& painter, int w, int h)
{
    const QColor shadow = palette().color(QPalette::Active, QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Active, QPalette::Light);
    const QColor black(0, 0, 0);
    painter.setRenderHint(QPainter::Antialiasing, false);

    if (scrollKind_ == gkHorizontalRound) {
        painter.fillRect(QRect(0, 0, w, h), FillColor());
        painter.fillRect(QRect(0, h / 2 - 2, w, 4), black);
        return;
    }

    // A bar: its fill and the display's frame, then the groove along its
    // middle and the ticks along its bottom or left edge.
    const TTrackGeometry g = GeometryOf(*this);
    const bool vertical = scrollKind_ == gkVerticalBar;
    painter.fillRect(vertical ? QRect(0, 0, g.Thickness, h) : QRect(0, 0, w, g.Thickness), FillColor());
    if (g.Frame != nullptr)
        painter.drawPixmap(0, 0, LoadNamedPicture(QString::fromLatin1(g.Frame)));
    const int start = g.GrooveStart;
    const int mid = g.Thickness / 2;
    const int edge = g.Thickness - 1;
    if (!vertical) {
        DrawPixelLine(painter, start + 4, mid, w - 4, mid, black);
        DrawPixelLine(painter, start, g.Thickness, start, 0, shadow);
        DrawPixelLine(painter, start, 0, w, 0, shadow);
        for (int i = 0; i <= tickCount_; ++i)
            DrawPixelLine(painter, start + 7 + 8 * i, edge - 2, start + 7 + 8 * i, edge, shadow);
        DrawPixelLine(painter, start + 4, mid - 1, w - 4, mid - 1, shadow);
        DrawPixelLine(painter, w - 1, 1, w - 1, edge, highlight);
        DrawPixelLine(painter, w - 1, edge, 1, edge, highlight);
        for (int i = 0; i <= tickCount_; ++i)
            DrawPixelLine(painter, start + 8 + 8 * i, edge - 2, start + 8 + 8 * i, edge, highlight);
        DrawPixelLine(painter, start + 4, mid + 1, w - 4, mid + 1, highlight);
        return;
    }
    DrawPixelLine(painter, mid, start + 4, mid, h - 4, black);
    DrawPixelLine(painter, 0, h, 0, start, shadow);
    DrawPixelLine(painter, 0, start, g.Thickness, start, shadow);
    for (int i = 0; i <= tickCount_; ++i)
        DrawPixelLine(painter, 1, start + 7 + 8 * i, 3, start + 7 + 8 * i, shadow);
    DrawPixelLine(painter, mid - 1, start + 4, mid - 1, h - 4, shadow);
    DrawPixelLine(painter, edge, start, edge, h - 1, highlight);
    DrawPixelLine(painter, edge, h - 1, 1, h - 1, highlight);
    for (int i = 0; i <= tickCount_; ++i)
        DrawPixelLine(painter, 1, start + 8 + 8 * i, 3, start + 8 + 8 * i, highlight);
    DrawPixelLine(painter, mid + 1, start + 4, mid + 1, h - 4, highlight);
}

QImage TScrollComponent::ComposePicture(std::int32_t v)
{
    UpdateTrack();
    const TTrackGeometry g = GeometryOf(*this);
    const bool vertical = scrollKind_ == gkVerticalBar;
    const int w = width();
    const int h = height();
    QSize size(w, h);
    if (g.Thickness > 0)
        (vertical ? size.rwidth() : size.rheight()) = g.Thickness;
    if (size.isEmpty())
        return QImage();

    // Composed at the screen's resolution, so that pictures drawn for dense
    // screens keep their detail.
    const qreal ratio = std::max<qreal>(1.0, devicePixelRatioF());
    QImage picture(size * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    DrawBackground(painter, w, h);

    const int along = g.ThumbBase + ThumbOffset(v);
    const QPoint at = vertical ? QPoint(g.ThumbAcross, along) : QPoint(along, g.ThumbAcross);
    if (g.Thumb == nullptr)
        painter.drawPixmap(at, bitmap_);
    else
        painter.drawPixmap(at, LoadNamedPicture(QString::fromLatin1(g.Thumb)));
    return picture;
}

void TScrollComponent::paintEvent(QPaintEvent* /*event*/)
{
    // Background and thumb are composed off screen and drawn in one step;
    // the number display is drawn directly afterwards.
    const QImage picture = ComposePicture(value_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect(), color_);
    if (!picture.isNull())
        painter.drawImage(0, 0, picture);
    const TTrackGeometry g = GeometryOf(*this);
    if (g.Frame != nullptr)
        DrawLEDNumber(painter, 1, g.DisplayTop, SegmentAqua, QColor(0, 0, 0), digitCount_, numBase_,
                      value_ == nilValue_ ? 0 : value_);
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
        stepping_ = true;
        const std::int64_t value = value_;
        if (button == Qt::LeftButton) {
            if (value - 1 >= minValue_) {
                SetValue(value_ - 1);
                repeatStep_ = -1;
                StartRepeatTimer(FirstRepeatInterval);
            }
        } else if (value + 1 <= maxValue_) {
            SetValue(value_ + 1);
            repeatStep_ = 1;
            StartRepeatTimer(FirstRepeatInterval);
        }
        return;
    }
    const std::int32_t v = ValueAtOffset(p.x(), p.y());
    if (v != value_)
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
    if (!stepping_) {
        const std::int32_t v = ValueAtOffset(p.x(), p.y());
        if (v != value_)
            SetValue(v);
    }
    if (scrollKind_ == gkHorizontalRound && OnMouseMove)
        OnMouseMove(this, ShiftStateOf(event), p.x(), p.y());
}

void TScrollComponent::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = EventPoint(event);
    const Qt::MouseButton button = event->button();
    event->accept();
    if (OnMouseUp) {
        QPointer<TScrollComponent> self(this);
        OnMouseUp(this, MouseButtonOf(event), ShiftStateOf(event), p.x(), p.y());
        if (self.isNull())
            return;
    }
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    EndStepping();
    emit ParentMessage(BitBtnParentMessage, 0, value_);
}

void TScrollComponent::StartRepeatTimer(int interval)
{
    StopRepeatTimer();
    repeatTimerId_ = startTimer(interval, Qt::PreciseTimer);
    repeatTimerInterval_ = interval;
}

void TScrollComponent::StopRepeatTimer()
{
    if (repeatTimerId_ != 0)
        killTimer(repeatTimerId_);
    repeatTimerId_ = 0;
    repeatTimerInterval_ = 0;
}

void TScrollComponent::EndStepping()
{
    if (stepping_)
        StopRepeatTimer();
    stepping_ = false;
}

void TScrollComponent::RepeatTick()
{
    StopRepeatTimer();
    const double next = static_cast<double>(value_) + repeatStep_;
    SetValue(ClampToRange(next, minValue_, maxValue_));
    // The step grows by 2 in magnitude (1, 3, 5, ...); it is held well
    // below overflow, where it has long passed any range anyway.
    if (std::abs(repeatStep_) < (1 << 29))
        repeatStep_ += repeatStep_ < 0 ? -2 : 2;
    StartRepeatTimer(RepeatInterval);
}

void TScrollComponent::timerEvent(QTimerEvent* event)
{
    if (repeatTimerId_ != 0 && event->timerId() == repeatTimerId_) {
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
