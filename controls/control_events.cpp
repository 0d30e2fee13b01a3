/*
 * Translates Qt mouse events into the controls' own terms: the pointer pixel, the held keys and
 * buttons as TShiftFlag bits, and the event's button as TMouseButton.
 */
#include "control_events.h"

#include <QMouseEvent>

#include <cmath>

QPoint EventPoint(const QMouseEvent* event)
{
    const QPointF p = event->position();
    // Flooring, not truncating, maps a position of -0.5 to pixel -1, so a point just left of or
    // above the control is not pixel 0.
    return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

TShiftState ShiftStateOf(const QMouseEvent* event)
{
    struct TKey {
        Qt::KeyboardModifier Key;
        TShiftFlag Flag;
    };
    struct TButton {
        Qt::MouseButton Button;
        TShiftFlag Flag;
    };
    static constexpr TKey Keys[] = {
        {Qt::ShiftModifier, ssShift}, {Qt::AltModifier, ssAlt}, {Qt::ControlModifier, ssCtrl}};
    static constexpr TButton Buttons[] = {
        {Qt::LeftButton, ssLeft}, {Qt::RightButton, ssRight}, {Qt::MiddleButton, ssMiddle}};
    // ssDouble is never set here.
    TShiftState shift = 0;
    for (const TKey& k : Keys)
        if (event->modifiers() & k.Key)
            shift |= k.Flag;
    for (const TButton& b : Buttons)
        if (event->buttons() & b.Button)
            shift |= b.Flag;
    return shift;
}

TMouseButton MouseButtonOf(const QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::LeftButton:
        return mbLeft;
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    case Qt::BackButton:
        return mbExtra1;
    default:
        // Any other button, NoButton included, reads as mbExtra2.
        return mbExtra2;
    }
}
