#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "midi_output.h"
#include "recording_output.h"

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

// The built-in synthesizer and an unknown port take sends from two threads,
// whether or not they opened.
TEST(OutputThreads, TwoThreadsSendingToTheRealOutputs)
{
    for (int32_t device : {BuiltInSynthDevice, 1000}) {
        std::unique_ptr<TMidiOutput> out = CreateMidiOutput(device);
        ASSERT_NE(out, nullptr);
        const bool opened = out->Open();
        auto sender = [&out](uint32_t channel) {
            for (uint32_t i = 0; i < 500; ++i) {
                out->SendShort(0x90u | channel | 60u << 8 | 100u << 16);
                out->SendShort(0x80u | channel | 60u << 8);
            }
        };
        std::thread timing(sender, 0u);
        std::thread window(sender, 1u);
        timing.join();
        window.join();
        EXPECT_EQ(out->Reset(), opened);
        EXPECT_TRUE(out->Close());
        EXPECT_FALSE(out->IsOpen());
    }
}

} // namespace
