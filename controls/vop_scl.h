// The skinned controls that the program's windows are built from:
//
//  - TBitBtnComponent, a custom-drawn push button that tracks press, drag and
//    release, and TBitMapBtn, the picture button that draws each state as one
//    frame of a picture strip and can act as a toggle button;
//  - TScrollComponent, the knob/scroller control in three kinds (horizontal
//    bar, vertical bar, horizontal slider) with an optional seven-segment
//    number display on the bars;
//  - DrawLEDNumber, the seven-segment number routine of that display.
//
// Properties follow one pattern: `Name()` reads, `SetName(value)` stores and
// repaints as the property requires. Events are plain callables that the
// owner assigns (`OnClick`, `OnMouseUp`, ...); an empty one is not called.
// Every control also emits `ParentMessage` on each release of the left or
// right button (2000 for the base button and the scroller, 2010 for the
// picture button); the program does not act on it.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QPainter;

// ---------------------------------------------------------------------------
// Shared event types

// Buttons and keys held during a mouse event.
enum TShiftFlag : unsigned {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
    ssDouble = 1u << 6,
};
using TShiftState = unsigned;

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle, mbExtra1, mbExtra2 };

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TMouseEvent =
    std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;

// Message numbers of the parent notification.
inline constexpr int BitBtnParentMessage = 2000;    // base button and scroller
inline constexpr int BitMapBtnParentMessage = 2010; // picture button

// ---------------------------------------------------------------------------
// Buttons

// Drawing state of a button: normal, disabled, held down, checked, flat.
enum TBitBtnKind : std::uint8_t { bkUpBtn, bkDesabledBtn, bkDownBtn, bkCheckedBtn, bkFlatBtn };

// Custom-drawn push button. It tracks press, drag and release, keeps its idle
// state in State and draws through PaintState, which draws nothing here.
class TBitBtnComponent : public QWidget {
    Q_OBJECT
public:
    explicit TBitBtnComponent(QWidget* parent = nullptr);
    ~TBitBtnComponent() override;

    // Background behind the drawing; the button-face colour at creation.
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    // A disabled button receives no mouse input and looks the same.
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    // Sets State of the base button (no effect on the look of a picture button).
    TBitBtnKind BitBtnKind() const { return FBitBtnKind; }
    void SetBitBtnKind(TBitBtnKind kind);
    // True makes a picture button a toggle button.
    bool CheckedKind() const { return FCheckedKind; }
    void SetCheckedKind(bool checked);
    // Font colour while the pointer is outside (applied at once) and inside.
    QColor ColorLeave() const { return FColorLeave; }
    void SetColorLeave(const QColor& color);
    QColor ColorEnter() const { return FColorEnter; }
    void SetColorEnter(const QColor& color) { FColorEnter = color; }
    QColor FontColor() const;

    // The idle state (drawn while the button is not held down).
    TBitBtnKind State() const { return FState; }
    // True from a press of any button until the next release.
    bool Pressed() const { return FPressed; }
    // The state currently on screen.
    TBitBtnKind ShownState() const { return FShown; }
    // Draws the button in the given state at once.
    void DrawState(TBitBtnKind kind);

    // Left button pressed on the button and released inside its client
    // rectangle (right and bottom edges excluded); called before the
    // button's own release handling, while the held-down look still shows.
    TNotifyEvent OnClick;

signals:
    void ParentMessage(int message, int wParam, int lParam);

protected:
    // Draws the button in a state; the base draws nothing.
    virtual void PaintState(QPainter& painter, TBitBtnKind kind);
    // The idle state after a release inside the button.
    virtual TBitBtnKind StateAfterRelease(TBitBtnKind state) const;
    // What BitBtnKind does besides storing the kind.
    virtual void ApplyBitBtnKind(TBitBtnKind kind);
    virtual void NotifyParent();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    TBitBtnKind FState = bkUpBtn;

private:
    void HandlePress(QMouseEvent* event, bool doubleClick);
    // A button hidden or disabled while held gets no release: it lets go.
    void CancelPress();
    bool IsInside(int x, int y) const;
    void SetFontColor(const QColor& color);

    QColor FColor;
    TBitBtnKind FBitBtnKind = bkUpBtn;
    bool FCheckedKind = false;
    QColor FColorLeave;
    QColor FColorEnter;
    bool FPressed = false;
    bool FClickArmed = false;
    TBitBtnKind FShown = bkUpBtn;
};

// Picture button. Each state is one frame of a picture strip:
//  - Bitmap (while BitName is empty), two frames: normal, then held down
//    (also shown for the checked state);
//  - the named picture BitName, four frames: normal, (unused), held down,
//    checked.
// A missing named picture falls back to Bitmap; with no picture at all the
// button shows its background colour.
class TBitMapBtn : public TBitBtnComponent {
    Q_OBJECT
public:
    explicit TBitMapBtn(QWidget* parent = nullptr);
    ~TBitMapBtn() override;

    static constexpr int MaxBitNameLength = 30;

    // Name of a picture resource that replaces Bitmap (at most 30 characters;
    // a longer name is cut).
    QString BitName() const { return FBitName; }
    void SetBitName(const QString& name);

    // Assigning a picture at run time: the button takes a copy, fires
    // OnChange, and when the picture is not empty becomes half its width
    // wide and its height high. Every later change fires OnChange as well.
    const QPixmap& Bitmap() const { return FBitmap; }
    void SetBitmap(const QPixmap& picture);
    // Takes a picture as a stored window description does: no size change,
    // and no OnChange unless SetBitmap has attached the button before.
    void LoadBitmap(const QPixmap& picture);

    bool Visible() const { return isVisible(); }
    void SetVisible(bool visible) { setVisible(visible); }

    // The frame of the current picture source drawn for a state, and the
    // number of frames of that source (2 for Bitmap, 4 for a named picture).
    int FrameIndex(TBitBtnKind kind) const;
    int FrameCount() const;

    TNotifyEvent OnChange;

protected:
    void PaintState(QPainter& painter, TBitBtnKind kind) override;
    TBitBtnKind StateAfterRelease(TBitBtnKind state) const override;
    void ApplyBitBtnKind(TBitBtnKind kind) override;
    void NotifyParent() override;

private:
    void PictureChanged();
    QPixmap NamedPicture() const;

    QString FBitName;
    QPixmap FBitmap;
    bool FChangeAttached = false;
};

// ---------------------------------------------------------------------------
// Seven-segment number display

// How the number display writes the value.
enum TNumberBase : std::uint8_t { nb_none, nb_zero, nb_one, nb_hex };

// The text that DrawLEDNumber shows for a number.
std::string LEDNumberText(TNumberBase mode, int digitCount, std::int32_t number);

// Writes `number` as seven-segment digits of 5 x 9 pixels in a filled box
// whose top-left corner is (x, y) and which is 7 x digitCount - 2 pixels wide
// and 9 high. Characters are drawn from the last to the first, 7 pixels apart.
// Leaves the painter's pen in the segment colour and its brush in the box colour.
void DrawLEDNumber(QPainter& canvas, int x, int y, const QColor& segmentColor, const QColor& boxColor,
                   int digitCount, TNumberBase mode, std::int32_t number);

// A one-pixel line from (x1, y1) up to, not including, (x2, y2), in `color`.
void DrawPixelLine(QPainter& canvas, int x1, int y1, int x2, int y2, const QColor& color);

// ---------------------------------------------------------------------------
// Knob and scroller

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

    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    bool Visible() const { return isVisible(); }
    void SetVisible(bool visible) { setVisible(visible); }

    TScrollKind ScrollKind() const { return FScrollKind; }
    void SetScrollKind(TScrollKind kind);
    std::int32_t MaxValue() const { return FMaxValue; }
    void SetMaxValue(std::int32_t value);
    std::int32_t MinValue() const { return FMinValue; }
    void SetMinValue(std::int32_t value);
    // The display shows 0 (1 with nb_one) for this value.
    std::int32_t NilValue() const { return FNilValue; }
    void SetNilValue(std::int32_t value);
    bool LEDVisible() const { return FLEDVisible; }
    void SetLEDVisible(bool visible);
    // Fill the background with the button-face colour instead of Color
    // (takes effect at the next paint).
    bool BtnColor() const { return FBtnColor; }
    void SetBtnColor(bool btnColor) { FBtnColor = btnColor; }
    // Thumb picture of the slider kind. Assigning it at run time widens the
    // control to twice the picture's width if it is narrower and gives it
    // the picture's height.
    const QPixmap& Bitmap() const { return FBitmap; }
    void SetBitmap(const QPixmap& picture);
    // Takes a picture as a stored window description does: no size change.
    void LoadBitmap(const QPixmap& picture);
    TNumberBase NumBase() const { return FNumBase; }
    void SetNumBase(TNumberBase base);

    std::int32_t GetValue() const { return FValue; }
    // Shows v at once and stores it, without clamping: a value outside the
    // range is kept and its thumb drawn off the end of the track.
    void SetValue(std::int32_t v);

    // Travel of the thumb in pixels and the number of tick gaps, as the
    // current size, kind, display and picture give them.
    int TrackLength() const;
    int TickCount() const { return FTickCount; }
    int DigitCount() const { return FDigitCount; }
    int RepeatStep() const { return FRepeatStep; }
    bool Stepping() const { return FStepping; }
    bool RepeatTimerActive() const { return FRepeatTimerId != 0; }
    int RepeatTimerId() const { return FRepeatTimerId; }
    int RepeatTimerInterval() const { return FRepeatTimerInterval; }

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

    QColor FColor;
    TScrollKind FScrollKind = gkHorizontalBar;
    std::int32_t FMaxValue = 127;
    std::int32_t FMinValue = 0;
    std::int32_t FNilValue = 255;
    bool FLEDVisible = true;
    bool FBtnColor = false;
    QPixmap FBitmap;
    TNumberBase FNumBase = nb_zero;

    std::int32_t FValue = 0;
    int FTrackLength = 10;
    int FTickCount = 1;
    int FDigitCount = 3;
    int FRepeatStep = 1;
    bool FStepping = false;
    int FRepeatTimerId = 0;
    int FRepeatTimerInterval = 0;
};
