#include <gtest/gtest.h>

#include <vector>

#include "engine/midi_message.h"

namespace {

struct SizeCase {
    uint32_t status;
    int size;
};

TEST(ShortMessage, SizeFollowsTheStatus)
{
    const SizeCase cases[] = {
        {0x00, 0}, {0x10, 0}, {0x13, 0}, {0x7F, 0},            // pseudo-events, data bytes
        {0x80, 3}, {0x8F, 3}, {0x90, 3}, {0x99, 3}, {0xA0, 3}, // notes, key pressure
        {0xB0, 3}, {0xBF, 3}, {0xE0, 3}, {0xEF, 3},            // controllers, pitch bend
        {0xC0, 2}, {0xC9, 2}, {0xCF, 2}, {0xD0, 2}, {0xDF, 2}, // program, channel pressure
        {0xF0, 0}, {0xF7, 0},                                  // system exclusive
        {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF4, 1}, {0xF5, 1}, {0xF6, 1},
        {0xF8, 1}, {0xFA, 1}, {0xFC, 1}, {0xFE, 1}, {0xFF, 1}, // real-time
    };
    for (const SizeCase& c : cases) {
        // The data bytes never change the size.
        EXPECT_EQ(ShortMessageSize(c.status), c.size) << std::hex << c.status;
        EXPECT_EQ(ShortMessageSize(c.status | 0x7F7F00u), c.size) << std::hex << c.status;
    }
}

TEST(ShortMessage, PackKeepsTheBytesOfItsSizeOnly)
{
    uint8_t bytes[3] = {9, 9, 9};
    ASSERT_EQ(PackShortMessage(0x7F3C90u, bytes), 3); // note on, key 60, velocity 127
    EXPECT_EQ(bytes[0], 0x90);
    EXPECT_EQ(bytes[1], 0x3C);
    EXPECT_EQ(bytes[2], 0x7F);

    ASSERT_EQ(PackShortMessage(0x551AC3u, bytes), 2); // program change: the third byte is noise
    EXPECT_EQ(bytes[0], 0xC3);
    EXPECT_EQ(bytes[1], 0x1A);
    EXPECT_EQ(bytes[2], 0);

    ASSERT_EQ(PackShortMessage(0x1234F8u, bytes), 1); // clock
    EXPECT_EQ(bytes[0], 0xF8);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0);
}

TEST(ShortMessage, PackRefusesWhatNoDeviceWouldTake)
{
    uint8_t bytes[3];
    EXPECT_EQ(PackShortMessage(0x7F3C13u, bytes), 0); // blink pseudo-event
    EXPECT_EQ(PackShortMessage(0x7F3CF0u, bytes), 0); // system exclusive start
    EXPECT_EQ(PackShortMessage(0x7FC490u, bytes), 0); // key 196: 60 shifted past 255 by a base key
    EXPECT_EQ(PackShortMessage(0x803C90u, bytes), 0); // velocity 128
    EXPECT_EQ(PackShortMessage(0x0080C0u, bytes), 0); // program 128
    // A data byte beyond the message's size does not matter.
    EXPECT_EQ(PackShortMessage(0xFF05C0u, bytes), 2);
}

} // namespace

namespace {

// The wire order of every output's Reset: each channel silenced (all notes
// off, then all sound off), and only then every channel's controllers reset.
TEST(ShortMessage, ResetSequenceSilencesEachChannelThenResetsControllers)
{
    const auto sequence = ResetSequence();
    std::vector<uint32_t> messages;
    for (const TChannelControl& control : sequence)
        messages.push_back(control.Message());
    ASSERT_EQ(messages.size(), 48u);
    EXPECT_EQ(messages[0], 0x7BB0u);  // all notes off, channel 1
    EXPECT_EQ(messages[1], 0x78B0u);  // all sound off, channel 1
    EXPECT_EQ(messages[31], 0x78BFu); // all sound off, channel 16
    EXPECT_EQ(messages[32], 0x79B0u); // reset controllers, channel 1
    EXPECT_EQ(messages[47], 0x79BFu);
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(messages[i] & 0x0F, i / 2) << i;
    for (std::size_t i = 32; i < 48; ++i)
        EXPECT_EQ(messages[i], 0x79B0u + (i - 32)) << i;
}

} // namespace
