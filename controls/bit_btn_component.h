// TBitBtnComponent, a custom-drawn push button that tracks press, drag and
// release; the base of the picture button.
//
// Properties follow one pattern: `Name()` reads, `SetName(value)` stores and
// repaints as the property requires. On each release of the left or right
// button the button emits `ParentMessage` (BitBtnParentMessage); the program
// does not act on it.
#pragma once

#include <QColor>
#include <QWidget>

#include <cstdint>

#include "control_events.h"

class QPainter;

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
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    // A disabled button receives no mouse input and looks the same.
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    // Sets State of the base button (no effect on the look of a picture button).
    TBitBtnKind BitBtnKind() const { return bitBtnKind_; }
    void SetBitBtnKind(TBitBtnKind kind);
    // True makes a picture button a toggle button.
    bool CheckedKind() const { return checkedKind_; }
    void SetCheckedKind(bool checked);
    // Font colour while the pointer is outside (applied at once) and inside.
    QColor ColorLeave() const { return colorLeave_; }
    void SetColorLeave(const QColor& color);
    QColor ColorEnter() const { return colorEnter_; }
    void SetColorEnter(const QColor& color) { colorEnter_ = color; }
    QColor FontColor() const;

    // The idle state (drawn while the button is not held down).
    TBitBtnKind State() const { return state_; }
    // True from a press of any button until the next release.
    bool Pressed() const { return pressed_; }
    // The state currently on screen.
    TBitBtnKind ShownState() const { return shown_; }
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

    TBitBtnKind state_ = bkUpBtn;

private:
    void HandlePress(QMouseEvent* event, bool doubleClick);
    // A button hidden or disabled while held gets no release: it lets go.
    void CancelPress();
    bool IsInside(int x, int y) const;
    void SetFontColor(const QColor& color);

    QColor color_;
    TBitBtnKind bitBtnKind_ = bkUpBtn;
    bool checkedKind_ = false;
    QColor colorLeave_;
    QColor colorEnter_;
    bool pressed_ = false;
    bool clickArmed_ = false;
    TBitBtnKind shown_ = bkUpBtn;
};
