// The player's notifications on the Qt side. The window receives each one
// as a TPlayerEvent, on the window thread, one at a time, in the order they
// were posted. Posting never waits and, from another thread than the
// window's (the timing thread), never allocates: the notification goes into
// a fixed ring, and the window is woken through an eventfd (a write of eight
// bytes) only when the ring was empty; woken, it drains the ring into posted
// events. From the window's own thread a notification is posted at once,
// after whatever waits in the ring.
#pragma once

#include <QEvent>

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/player_notify.h"
#include "timing/lock_free_ring.h"

class QSocketNotifier;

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
    // dropped by Qt. Made on the target's thread.
    explicit TQtPlayerNotify(QObject* target);
    ~TQtPlayerNotify() override;
    TQtPlayerNotify(const TQtPlayerNotify&) = delete;
    TQtPlayerNotify& operator=(const TQtPlayerNotify&) = delete;

    void PostMessage(uint32_t message, int32_t code, int32_t value) override;
    // Notifications lost to a full ring.
    int64_t Lost() const { return lost_.load(std::memory_order_relaxed); }

private:
    struct TItem {
        uint32_t Message = 0;
        int32_t Code = 0;
        int32_t Value = 0;
    };
    void Drain();

    QObject* target_;
    int wake_ = -1; // eventfd
    std::unique_ptr<QSocketNotifier> notifier_;
    TMpscRing<TItem, 1024> ring_;
    std::atomic<bool> wakePending_{false};
    std::atomic<int64_t> lost_{0};
};
