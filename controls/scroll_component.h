// TScrollComponent, the knob/scroller control in three kinds (horizontal
// bar, vertical bar, horizontal slider) with an optional seven-segment
// number display on the bars.
//
// Properties follow one pattern: `Name()` reads, `SetName(value)` stores and
// repaints as the property requires. On each release of the left or right
// button the control emits `ParentMessage` (BitBtnParentMessage); the
// program does not act on it.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdint>

#include "control_events.h"
#include "led_number.h"

enum TScrollKind : std::uint8_t { gkHorizontalBar, gkVerticalBar, gkHorizontalRound };

// Holds one integer between MinValue and MaxValue and lets the user set it
// with the mouse: a press on the track makes the thumb jump to the pointer,
// a drag with the left or right button alone moves it, and on the number
// display of the bar kinds the left button steps down and the right button
// up, repeating with growing speed while held.
//
// When MaxValue equals MinValue the thumb stays at the start of the track
// and the pointer gives that one value. When the control is too small for
// its kind (a track shorter than 1 pixel) the thumb stays at the start and
// the pointer leaves the value alone; the number display still steps.
class TScrollComponent : public QWidget {
    Q_OBJECT
public:
    explicit TScrollComponent(QWidget* parent = nullptr);
    ~TScrollComponent() override;

    static constexpr int FirstRepeatInterval = 260; // ms after the press
    static constexpr int RepeatInterval = 60;       // ms between later steps

    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    bool Visible() const { return isVisible(); }
    void SetVisible(bool visible) { setVisible(visible); }

    TScrollKind ScrollKind() const { return scrollKind_; }
    void SetScrollKind(TScrollKind kind);
    std::int32_t MaxValue() const { return maxValue_; }
    void SetMaxValue(std::int32_t value);
    std::int32_t MinValue() const { return minValue_; }
    void SetMinValue(std::int32_t value);
    // The display shows 0 (1 with nb_one) for this value.
    std::int32_t NilValue() const { return nilValue_; }
    void SetNilValue(std::int32_t value);
    bool LEDVisible() const { return ledVisible_; }
    void SetLEDVisible(bool visible);
    // Fill the background with the button-face colour instead of Color
    // (takes effect at the next paint).
    bool BtnColor() const { return btnColor_; }
    void SetBtnColor(bool btnColor) { btnColor_ = btnColor; }
    // Thumb picture of the slider kind. Assigning it at run time widens the
    // control to twice the picture's width if it is narrower and gives it
    // the picture's height.
    const QPixmap& Bitmap() const { return bitmap_; }
    void SetBitmap(const QPixmap& picture);
    // Takes a picture as a stored window description does: no size change.
    void LoadBitmap(const QPixmap& picture);
    TNumberBase NumBase() const { return numBase_; }
    void SetNumBase(TNumberBase base);

    std::int32_t GetValue() const { return value_; }
    // Shows v at once and stores it, without clamping: a value outside the
    // range is kept and its thumb drawn off the end of the track.
    void SetValue(std::int32_t v);

    // Travel of the thumb in pixels and the number of tick gaps, as the
    // current size, kind, display and picture give them.
    int TrackLength() const;
    int TickCount() const { return tickCount_; }
    int DigitCount() const { return digitCount_; }
    int RepeatStep() const { return repeatStep_; }
    bool Stepping() const { return stepping_; }
    bool RepeatTimerActive() const { return repeatTimerId_ != 0; }
    int RepeatTimerId() const { return repeatTimerId_; }
    int RepeatTimerInterval() const { return repeatTimerInterval_; }

    // The value that a pointer at (x, y) in client coordinates selects.
    std::int32_t ValueAtOffset(int x, int y) const;
    // The off-screen picture of background and thumb for the value v, at
    // the device pixel ratio of the control's screen.
    QImage ComposePicture(std::int32_t v);

    // Fired by the slider kind when the pointer moves with exactly the left
    // or exactly the right button held and no modifier key, after the value
    // has followed the pointer.
    TMouseMoveEvent OnMouseMove;
    // Fired on the release of any button, before the control's own handling.
    TMouseEvent OnMouseUp;

signals:
    void ParentMessage(int message, int wParam, int lParam);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // Recomputes TrackLength and TickCount from the current geometry.
    void UpdateTrack();
    void DrawBackground(QPainter& painter, int width, int height);
    // One tick of the repeat timer.
    void RepeatTick();

private:
    int ComputeTrackLength() const;
    int ThumbOffset(std::int32_t v) const;
    bool OnNumberDisplay(int x, int y) const;
    void HandlePress(QMouseEvent* event);
    void StartRepeatTimer(int interval);
    void StopRepeatTimer();
    void EndStepping();
    QColor FillColor() const;

    QColor color_;
    TScrollKind scrollKind_ = gkHorizontalBar;
    std::int32_t maxValue_ = 127;
    std::int32_t minValue_ = 0;
    std::int32_t nilValue_ = 255;
    bool ledVisible_ = true;
    bool btnColor_ = false;
    QPixmap bitmap_;
    TNumberBase numBase_ = nb_zero;

    std::int32_t value_ = 0;
    int trackLength_ = 10;
    int tickCount_ = 1;
    int digitCount_ = 3;
    int repeatStep_ = 1;
    bool stepping_ = false;
    int repeatTimerId_ = 0;
    int repeatTimerInterval_ = 0;
};
