// The sequence lock that hands the JACK callback's view of its frames to
// the timing thread: a reader never gets half of one write and half of
// another, however often the writer writes (also under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "timing/seq_snapshot.h"

namespace {

struct TValue {
    int64_t A = 0;
    int64_t B = 0;
    double C = 0;
    int32_t D = 0;
};

TEST(SeqSnapshot, ReadersSeeOnlyWholeWrites)
{
    TSeqSnapshot<TValue> snapshot;
    TValue value;
    EXPECT_FALSE(snapshot.Load(value)); // nothing written yet
    EXPECT_EQ(value.A, 0);

    constexpr int64_t Writes = 200'000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int64_t i = 1; i <= Writes; ++i)
            snapshot.Store({i, -3 * i, static_cast<double>(i) / 4, static_cast<int32_t>(i % 1000)});
        done.store(true);
    });
    int64_t reads = 0;
    int64_t last = 0;
    while (!done.load() || reads == 0) {
        if (!snapshot.Load(value))
            continue;
        ++reads;
        ASSERT_EQ(value.B, -3 * value.A);
        ASSERT_EQ(value.C, static_cast<double>(value.A) / 4);
        ASSERT_EQ(value.D, value.A % 1000);
        ASSERT_GE(value.A, last); // never an older write after a newer one
        last = value.A;
    }
    writer.join();
    ASSERT_TRUE(snapshot.Load(value));
    EXPECT_EQ(value.A, Writes);
}

} // namespace
