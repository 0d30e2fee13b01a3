/*
 * Implements the base button's press tracking. A press draws the held-down state, a move while
 * pressed switches between held-down and the idle state depending on where the pointer is, and a
 * left release inside fires OnClick. A release of the left or right button then advances the idle
 * state through StateAfterRelease and notifies the parent. state_ holds the idle state and shown_
 * what paintEvent draws; only DrawState changes shown_. Subclasses supply the drawing, the release
 * rule and the parent message through the virtual hooks.
 */
#include "bit_btn_component.h"

#include "util/Vop_tool.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>

TBitBtnComponent::TBitBtnComponent(QWidget* parent) : QWidget(parent)
{
    resize(22, 20);
    setAutoFillBackground(true);
    // SetColor must run before the font colours are read, since it replaces the palette. Both
    // hover colours start as the current text colour, so hovering changes nothing until they are
    // set.
    SetColor(palette().color(QPalette::Button));
    colorLeave_ = FontColor();
    colorEnter_ = colorLeave_;
}

TBitBtnComponent::~TBitBtnComponent() = default;

void TBitBtnComponent::SetColor(const QColor& color)
{
    color_ = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    update();
}

void TBitBtnComponent::SetBitBtnKind(TBitBtnKind kind)
{
    if (kind == bitBtnKind_)
        return;
    bitBtnKind_ = kind;
    ApplyBitBtnKind(kind);
}

void TBitBtnComponent::ApplyBitBtnKind(TBitBtnKind kind)
{
    state_ = kind;
    // While the button is held, the held-down look stays on screen and only the idle state
    // changes; the release draws it.
    DrawState(pressed_ ? shown_ : state_);
    update();
}

void TBitBtnComponent::SetCheckedKind(bool checked)
{
    if (checked == checkedKind_)
        return;
    checkedKind_ = checked;
    update();
}

void TBitBtnComponent::SetColorLeave(const QColor& color)
{
    colorLeave_ = color;
    SetFontColor(color);
}

QColor TBitBtnComponent::FontColor() const { return palette().color(QPalette::WindowText); }

void TBitBtnComponent::SetFontColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::ButtonText, color);
    setPalette(pal);
}

void TBitBtnComponent::DrawState(TBitBtnKind kind)
{
    shown_ = kind;
    // repaint draws at once, even inside a mouse handler. A hidden button only records shown_,
    // which the next paintEvent uses.
    if (isVisible())
        repaint();
}

void TBitBtnComponent::PaintState(QPainter& /*painter*/, TBitBtnKind /*kind*/) {}

TBitBtnKind TBitBtnComponent::StateAfterRelease(TBitBtnKind state) const
{
    // Toggles: bkUpBtn becomes bkCheckedBtn and back; disabled, down and flat stay as they are.
    if (state == bkUpBtn)
        return bkCheckedBtn;
    if (state == bkCheckedBtn)
        return bkUpBtn;
    return state;
}

void TBitBtnComponent::NotifyParent()
{
    emit ParentMessage(BitBtnParentMessage, 0, static_cast<int>(state_));
}

void TBitBtnComponent::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    PaintState(painter, shown_);
}

bool TBitBtnComponent::IsInside(int x, int y) const { return InRect(TRect{0, 0, width(), height()}, x, y); }

void TBitBtnComponent::HandlePress(QMouseEvent* event, bool doubleClick)
{
    pressed_ = true;
    const Qt::MouseButton button = event->button();
    if (button == Qt::LeftButton || button == Qt::RightButton)
        DrawState(bkDownBtn);
    // The click belongs to a single press of the left button; the second
    // press of a double click does not start another one.
    if (button == Qt::LeftButton)
        clickArmed_ = !doubleClick;
    event->accept();
}

void TBitBtnComponent::mousePressEvent(QMouseEvent* event) { HandlePress(event, false); }

void TBitBtnComponent::mouseDoubleClickEvent(QMouseEvent* event) { HandlePress(event, true); }

void TBitBtnComponent::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed_) {
        const QPoint p = EventPoint(event);
        DrawState(IsInside(p.x(), p.y()) ? bkDownBtn : state_);
    }
    event->accept();
}

void TBitBtnComponent::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = EventPoint(event);
    const Qt::MouseButton button = event->button();
    event->accept();

    if (button == Qt::LeftButton && clickArmed_) {
        clickArmed_ = false;
        // The right and bottom edges are excluded: on a 22-pixel-wide button x = 21 counts, x = 22
        // does not.
        const bool inClient = p.x() >= 0 && p.y() >= 0 && p.x() < width() && p.y() < height();
        if (inClient && OnClick) {
            // The handler may close the window that owns this button.
            QPointer<TBitBtnComponent> self(this);
            // OnClick runs while pressed_ is still true. If it destroys the button, the QPointer
            // turns null and the handler returns before touching any member.
            OnClick(this);
            if (self.isNull())
                return;
        }
    }

    pressed_ = false;
    if (button == Qt::LeftButton || button == Qt::RightButton) {
        // A release outside keeps the idle state and only takes the held-down look away.
        if (IsInside(p.x(), p.y()))
            state_ = StateAfterRelease(state_);
        DrawState(state_);
        NotifyParent();
    } else {
        // Another button's release changes nothing, but a held-down look
        // that followed the pointer during the press goes away.
        DrawState(state_);
    }
}

void TBitBtnComponent::CancelPress()
{
    // Disarmed even when nothing is pressed: a left press followed by a right release leaves
    // clickArmed_ set with pressed_ cleared.
    clickArmed_ = false;
    if (!pressed_)
        return;
    pressed_ = false;
    DrawState(state_);
}

void TBitBtnComponent::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        CancelPress();
    QWidget::changeEvent(event);
}

void TBitBtnComponent::hideEvent(QHideEvent* event)
{
    CancelPress();
    QWidget::hideEvent(event);
}

void TBitBtnComponent::enterEvent(QEnterEvent* event)
{
    SetFontColor(colorEnter_);
    QWidget::enterEvent(event);
}

void TBitBtnComponent::leaveEvent(QEvent* event)
{
    SetFontColor(colorLeave_);
    QWidget::leaveEvent(event);
}
