#include "player_events.h"

#include <QCoreApplication>

TPlayerEvent::TPlayerEvent(uint32_t message, int32_t code, int32_t value)
    : QEvent(EventType()), Message(message), Code(code), Value(value)
{
}

QEvent::Type TPlayerEvent::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void TQtPlayerNotify::PostMessage(uint32_t message, int32_t code, int32_t value)
{
    QCoreApplication::postEvent(target_, new TPlayerEvent(message, code, value));
}
