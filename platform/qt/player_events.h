// The player's notifications on the Qt side: each post becomes a
// TPlayerEvent posted to the window, which Qt delivers on the window thread
// one at a time, in the order they were posted. Posting never waits, so the
// timing thread may post.
#pragma once

#include <QEvent>

#include "player_notify.h"

class TPlayerEvent : public QEvent {
public:
    TPlayerEvent(uint32_t message, int32_t code, int32_t value);
    static QEvent::Type EventType();

    uint32_t Message;
    int32_t Code;
    int32_t Value;
};

class TQtPlayerNotify final : public TPlayerNotify {
public:
    // `target` receives the events; events for a target that is gone are
    // dropped by Qt.
    explicit TQtPlayerNotify(QObject* target) : target_(target) {}
    void PostMessage(uint32_t message, int32_t code, int32_t value) override;

private:
    QObject* target_;
};
