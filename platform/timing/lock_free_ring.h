// The fixed lock-free rings that threads hand the real-time threads their
// messages through (and back): the timing thread's messages to the built-in
// synthesizer and to a JACK port, the window's messages sent at once, the
// player's notifications to the window. They never lock or allocate.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

// A fixed-size single-producer single-consumer ring.
template <class T, std::size_t Capacity>
class TSpscRing {
    static_assert((Capacity & (Capacity - 1)) == 0, "a power of two");

public:
    // Producer: false when the ring is full.
    bool Push(const T& item)
    {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == Capacity)
            return false;
        items_[tail & (Capacity - 1)] = item;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    // Consumer: false when the ring is empty.
    bool Pop(T& item)
    {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire))
            return false;
        item = items_[head & (Capacity - 1)];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }
    // Consumer, while no producer pushes: empties the ring.
    void Clear() { head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release); }

private:
    std::array<T, Capacity> items_{};
    // head_: the next item to pop, moved by the consumer only; tail_: the
    // next free cell, moved by the producer only.
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

// A fixed-size multi-producer single-consumer ring (bounded, lock-free: each
// cell carries the turn it is at).
template <class T, std::size_t Capacity>
class TMpscRing {
    static_assert((Capacity & (Capacity - 1)) == 0, "a power of two");

public:
    TMpscRing()
    {
        for (std::size_t i = 0; i < Capacity; ++i)
            cells_[i].Turn.store(i, std::memory_order_relaxed);
    }
    // Any producer: false when the ring is full.
    bool Push(const T& item)
    {
        std::size_t tail = tail_.load(std::memory_order_relaxed);
        for (;;) {
            TCell& cell = cells_[tail & (Capacity - 1)];
            const std::size_t turn = cell.Turn.load(std::memory_order_acquire);
            const auto lag = static_cast<std::ptrdiff_t>(turn - tail);
            if (lag == 0) {
                if (tail_.compare_exchange_weak(tail, tail + 1, std::memory_order_relaxed)) {
                    cell.Item = item;
                    cell.Turn.store(tail + 1, std::memory_order_release);
                    return true;
                }
            } else if (lag < 0) {
                return false;
            } else {
                tail = tail_.load(std::memory_order_relaxed);
            }
        }
    }
    // The one consumer: false when the ring is empty.
    bool Pop(T& item)
    {
        TCell& cell = cells_[head_ & (Capacity - 1)];
        if (cell.Turn.load(std::memory_order_acquire) != head_ + 1)
            return false;
        item = cell.Item;
        cell.Turn.store(head_ + Capacity, std::memory_order_release);
        ++head_;
        return true;
    }

private:
    struct TCell {
        std::atomic<std::size_t> Turn{0};
        T Item{};
    };
    std::array<TCell, Capacity> cells_{};
    alignas(64) std::atomic<std::size_t> tail_{0};
    alignas(64) std::size_t head_ = 0;
};
