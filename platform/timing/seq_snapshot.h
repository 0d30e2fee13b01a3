// A value that one thread writes now and then and others read whole, without
// a lock on either side: a sequence lock. The writer never waits; a reader
// that met a write half done reads again. For a real-time callback that
// hands a few numbers to the timing thread (frame_timeline.h).
//
// Every word is an atomic of its own, stored with release and loaded with
// acquire, so that a reader that saw any word of a newer write also sees the
// sequence that write began with: no fences (ThreadSanitizer checks them
// poorly), and no word is read while another thread writes it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

template <class T>
class TSeqSnapshot {
    static_assert(std::is_trivially_copyable_v<T>, "copied word by word");
    static constexpr std::size_t Words = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);

public:
    // The one writer: never waits.
    void Store(const T& value)
    {
        std::array<uint64_t, Words> words{};
        std::memcpy(words.data(), &value, sizeof(T));
        const uint64_t sequence = sequence_.load(std::memory_order_relaxed);
        sequence_.store(sequence + 1, std::memory_order_relaxed); // odd: a write is under way
        for (std::size_t i = 0; i < Words; ++i)
            words_[i].store(words[i], std::memory_order_release);
        sequence_.store(sequence + 2, std::memory_order_release);
    }

    // Any reader: the last value stored whole; false, and `value` as it was,
    // before the first Store.
    bool Load(T& value) const
    {
        std::array<uint64_t, Words> words{};
        for (int tries = 1;; ++tries) {
            // A writer held up half way (preempted) is let run.
            if (tries % 64 == 0)
                std::this_thread::yield();
            const uint64_t before = sequence_.load(std::memory_order_acquire);
            if (before == 0)
                return false;
            if ((before & 1) != 0)
                continue; // the writer is at it: it finishes without waiting for anyone
            for (std::size_t i = 0; i < Words; ++i)
                words[i] = words_[i].load(std::memory_order_acquire);
            if (sequence_.load(std::memory_order_relaxed) == before)
                break;
        }
        std::memcpy(static_cast<void*>(&value), words.data(), sizeof(T));
        return true;
    }

private:
    std::atomic<uint64_t> sequence_{0};
    std::array<std::atomic<uint64_t>, Words> words_{};
};
