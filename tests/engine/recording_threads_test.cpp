#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/recording_output.h"

namespace {

// The timing thread and the window thread send at the same time: nothing is
// lost, and the time stamps stay in order.
TEST(OutputThreads, TwoThreadsSendingToTheRecordingOutput)
{
    std::atomic<int64_t> clock{0};
    TRecordingOutput out([&clock] { return clock.fetch_add(1); }, 1 << 15);
    ASSERT_TRUE(out.Open());
    constexpr uint32_t PerThread = 5000;
    auto sender = [&out](uint32_t channel) {
        for (uint32_t i = 0; i < PerThread; ++i) {
            const uint32_t key = i % 128;
            out.SendShort(0x90u | channel | key << 8 | 100u << 16);
            out.SendShort(0x80u | channel | key << 8);
        }
    };
    std::thread timing(sender, 0u);
    std::thread window(sender, 1u);
    timing.join();
    window.join();

    const auto records = out.Records();
    ASSERT_EQ(records.size(), 1 + 4 * PerThread);
    for (std::size_t i = 1; i < records.size(); ++i)
        ASSERT_LT(records[i - 1].Time, records[i].Time);
    EXPECT_TRUE(out.SoundingNotes().empty());
}

} // namespace
