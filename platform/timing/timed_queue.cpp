#include "timed_queue.h"

TTimedQueue::TTimedQueue(std::size_t capacity) : slots_(capacity > 0 ? capacity : 1) {}

bool TTimedQueue::Add(const TTimedMessage& message)
{
    if (count_ == slots_.size())
        return false;
    // Messages mostly come in due order, so the place is found from the back.
    std::size_t i = count_;
    while (i > 0 && At(i - 1).DueNs > message.DueNs) {
        At(i) = At(i - 1);
        --i;
    }
    At(i) = message;
    ++count_;
    return true;
}
