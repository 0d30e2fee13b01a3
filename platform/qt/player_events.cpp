#include "player_events.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

TPlayerEvent::TPlayerEvent(uint32_t message, int32_t code, int32_t value)
    : QEvent(EventType()), Message(message), Code(code), Value(value)
{
}

QEvent::Type TPlayerEvent::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

TQtPlayerNotify::TQtPlayerNotify(QObject* target) : target_(target)
{
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(wake_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Drain(); });
    }
}

TQtPlayerNotify::~TQtPlayerNotify()
{
    notifier_.reset();
    if (wake_ >= 0)
        ::close(wake_);
}

void TQtPlayerNotify::PostMessage(uint32_t message, int32_t code, int32_t value)
{
    if (QThread::currentThread() == target_->thread() || wake_ < 0) {
        Drain(); // what the timing thread posted before comes first
        QCoreApplication::postEvent(target_, new TPlayerEvent(message, code, value));
        return;
    }
    if (!ring_.Push({message, code, value})) {
        lost_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // One wake-up for as many notifications as come before the window
    // drains them.
    if (!wakePending_.exchange(true, std::memory_order_acq_rel)) {
        const uint64_t one = 1;
        const ssize_t written = ::write(wake_, &one, sizeof one);
        (void)written; // a full counter has a wake-up in it already
    }
}

void TQtPlayerNotify::Drain()
{
    if (wake_ >= 0) {
        uint64_t count = 0;
        const ssize_t read = ::read(wake_, &count, sizeof count);
        (void)read; // nothing to read: woken by a post from this thread
    }
    // Cleared before the ring is read: a notification pushed from here on
    // wakes the window again.
    wakePending_.store(false, std::memory_order_release);
    TItem item;
    while (ring_.Pop(item))
        QCoreApplication::postEvent(target_, new TPlayerEvent(item.Message, item.Code, item.Value));
}
