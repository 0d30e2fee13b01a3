/*
 * Two fixed-size stores of timed messages. TCycleQueue keeps its messages sorted by due time and
 * refuses an add when full. TMessageRing is a lock-free ring for one pushing thread and one
 * popping thread.
 */
#include "cycle_queue.h"

// A capacity of zero becomes one slot.
TCycleQueue::TCycleQueue(std::size_t capacity) : slots_(capacity > 0 ? capacity : 1) {}

bool TCycleQueue::Add(const TTimedMessage& message)
{
    if (count_ == slots_.size())
        return false;
    // Messages mostly come in due order, so the place is found from the back.
    std::size_t i = count_;
    // Only strictly later messages move back, so equal due times keep their order of arrival.
    while (i > 0 && At(i - 1).DueNs > message.DueNs) {
        At(i) = At(i - 1);
        --i;
    }
    At(i) = message;
    ++count_;
    return true;
}

namespace {

// For example, 5 gives 8, so mask_ 7 maps the ever-growing indices onto slots.
std::size_t PowerOfTwoAtLeast(std::size_t n)
{
    std::size_t size = 1;
    while (size < n)
        size *= 2;
    return size;
}

} // namespace

TMessageRing::TMessageRing(std::size_t capacity)
    : slots_(PowerOfTwoAtLeast(capacity)), mask_(slots_.size() - 1)
{
}

bool TMessageRing::Push(const TTimedMessage& message)
{
    const std::size_t head = head_.load(std::memory_order_relaxed);
    // The indices only grow. Their difference is the count, even after size_t wraps.
    if (head - tail_.load(std::memory_order_acquire) == slots_.size())
        return false;
    slots_[head & mask_] = message;
    // The release store makes the slot's contents visible before Pop can see the new head.
    head_.store(head + 1, std::memory_order_release);
    return true;
}

bool TMessageRing::Pop(TTimedMessage& message)
{
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire))
        return false;
    message = slots_[tail & mask_];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}
