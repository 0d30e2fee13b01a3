// The event types the skinned controls share: the buttons and keys held
// during a mouse event, the mouse button, the callables the owner assigns
// (`OnClick`, `OnMouseUp`, ...; an empty one is not called) and the message
// numbers of the parent notification; and how a Qt mouse event reads in
// those terms.
#pragma once

#include <QPoint>

#include <cstdint>
#include <functional>

class QMouseEvent;
class QObject;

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

// The pixel a mouse event points at, in the control's coordinates: its
// position rounded down.
QPoint EventPoint(const QMouseEvent* event);

// The keys and buttons held during a mouse event.
TShiftState ShiftStateOf(const QMouseEvent* event);

// The button that a press or release event is about.
TMouseButton MouseButtonOf(const QMouseEvent* event);
