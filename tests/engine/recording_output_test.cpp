/*
 * Checks TRecordingOutput, a MIDI output that records what is done to it. Each Open, Reset, Close
 * and message sent while open becomes a TRecord stamped by the clock passed to the constructor.
 * With a listener, records go to it and are not kept. Messages sent while closed are only counted
 * as lost. It also tracks which (channel, key) notes are left sounding, and can be told to fail
 * Open, Reset or Close.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/recording_output.h"

namespace {

using Kind = TRecordingOutput::TKind;
using Notes = std::vector<std::pair<int, int>>;

// Shifts bind tighter than |, so status, key << 8 and value << 16 combine without extra
// parentheses.
constexpr uint32_t Msg(uint32_t status, uint32_t key, uint32_t value)
{
    return status | key << 8 | value << 16;
}

TEST(RecordingOutput, RecordsMessagesWithTheClocksTime)
{
    int64_t now = 0;
    // The clock reads now by reference, so each assignment below sets the time the next record
    // gets.
    TRecordingOutput out([&now] { return now; });
    ASSERT_TRUE(out.Open());
    now = 5;
    out.SendShort(Msg(0x90, 60, 100));
    now = 255;
    out.SendShort(Msg(0xB9, 7, 90));
    now = 300;
    EXPECT_TRUE(out.Reset());
    EXPECT_TRUE(out.Close());

    const std::vector<TRecordingOutput::TRecord> expected = {
        {0, Kind::Open, 0},
        {5, Kind::Message, Msg(0x90, 60, 100)},
        {255, Kind::Message, Msg(0xB9, 7, 90)},
        {300, Kind::Reset, 0},
        {300, Kind::Close, 0},
    };
    EXPECT_EQ(out.Records(), expected);
    // Messages keeps only the Message records; Status, Data1 and Data2 pull the packed bytes back
    // out.
    const auto messages = out.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].Status(), 0xB9);
    EXPECT_EQ(messages[1].Data1(), 7);
    EXPECT_EQ(messages[1].Data2(), 90);
    EXPECT_EQ(out.OpenCount(), 1u);
    EXPECT_EQ(out.ResetCount(), 1u);
    EXPECT_EQ(out.CloseCount(), 1u);
}

TEST(RecordingOutput, ClosedOutputLosesMessages)
{
    TRecordingOutput out;
    out.SendShort(Msg(0x90, 60, 100)); // never opened
    EXPECT_FALSE(out.Reset());
    ASSERT_TRUE(out.Open());
    // A second Open succeeds without a second record or count.
    EXPECT_TRUE(out.Open()); // opening twice records one open
    out.SendShort(Msg(0x90, 62, 100));
    EXPECT_TRUE(out.Close());
    out.SendShort(Msg(0x90, 64, 100)); // after close
    EXPECT_TRUE(out.Close());          // closing a closed output is harmless

    // The message before opening and the one after closing are the lost ones; 62 was recorded and
    // still sounds, since no note-off followed.
    EXPECT_EQ(out.LostCount(), 2u);
    EXPECT_EQ(out.OpenCount(), 1u);
    EXPECT_EQ(out.CloseCount(), 1u);
    ASSERT_EQ(out.Messages().size(), 1u);
    EXPECT_EQ(out.Messages()[0].Message, Msg(0x90, 62, 100));
    EXPECT_EQ(out.SoundingNotes(), (Notes{{0, 62}}));
}

TEST(RecordingOutput, FailuresOnRequest)
{
    TRecordingOutput out;
    // The flags go in the order Open, Reset, Close, as these two calls show; a failed Open leaves
    // the output closed and uncounted.
    out.SetFailures(true, false, false);
    EXPECT_FALSE(out.Open());
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(out.OpenCount(), 0u);

    out.SetFailures(false, true, true);
    ASSERT_TRUE(out.Open());
    EXPECT_FALSE(out.Reset());
    EXPECT_FALSE(out.Close());
    // Close reports failure yet still closes.
    EXPECT_FALSE(out.IsOpen()); // closed either way
    EXPECT_EQ(out.ResetCount(), 0u);
}

struct SoundingCase {
    const char* name;
    std::vector<uint32_t> messages;
    Notes sounding;
};

TEST(RecordingOutput, SoundingNotes)
{
    // Velocity 0 is a note-off, and only an off with the same channel and key ends a note, once
    // however often it began. Controllers 120 and 123 end every note of their own channel only.
    // The list is sorted by channel, then key.
    const SoundingCase cases[] = {
        {"note on sounds", {Msg(0x90, 60, 1)}, {{0, 60}}},
        {"note off ends it", {Msg(0x90, 60, 100), Msg(0x80, 60, 64)}, {}},
        {"velocity 0 ends it", {Msg(0x90, 60, 100), Msg(0x90, 60, 0)}, {}},
        {"velocity 0 starts nothing", {Msg(0x90, 60, 0)}, {}},
        {"off on another channel does not end it", {Msg(0x90, 60, 100), Msg(0x81, 60, 0)}, {{0, 60}}},
        {"off of another key does not end it", {Msg(0x99, 36, 100), Msg(0x89, 38, 0)}, {{9, 36}}},
        {"sorted by channel then key",
         {Msg(0x9F, 1, 9), Msg(0x90, 72, 9), Msg(0x90, 48, 9), Msg(0x93, 0, 9), Msg(0x93, 127, 9)},
         {{0, 48}, {0, 72}, {3, 0}, {3, 127}, {15, 1}}},
        {"all notes off clears its channel only",
         {Msg(0x90, 60, 100), Msg(0x91, 60, 100), Msg(0x92, 61, 100), Msg(0xB1, 123, 0)},
         {{0, 60}, {2, 61}}},
        {"all sound off clears its channel", {Msg(0x90, 60, 100), Msg(0x90, 64, 100), Msg(0xB0, 120, 0)}, {}},
        {"other controllers change nothing",
         {Msg(0x90, 60, 100), Msg(0xB0, 121, 0), Msg(0xB0, 64, 127)},
         {{0, 60}}},
        {"note on twice needs one off", {Msg(0x90, 60, 100), Msg(0x90, 60, 90), Msg(0x80, 60, 0)}, {}},
        {"a key above 127 sounds nowhere", {Msg(0x90, 200, 100)}, {}},
        {"key pressure and programs are no notes", {Msg(0xA0, 60, 100), Msg(0xC0, 60, 0)}, {}},
        {"system messages are no notes", {Msg(0xF2, 60, 100), Msg(0xF8, 0, 0)}, {}},
    };
    for (const SoundingCase& c : cases) {
        TRecordingOutput out;
        ASSERT_TRUE(out.Open());
        for (uint32_t message : c.messages)
            out.SendShort(message);
        EXPECT_EQ(out.SoundingNotes(), c.sounding) << c.name;
        for (const auto& [channel, key] : c.sounding)
            EXPECT_TRUE(out.IsSounding(channel, key)) << c.name;
    }
}

TEST(RecordingOutput, ResetAndClearEndEveryNote)
{
    TRecordingOutput out;
    ASSERT_TRUE(out.Open());
    out.SendShort(Msg(0x90, 60, 100));
    out.SendShort(Msg(0x9A, 40, 100));
    ASSERT_EQ(out.SoundingNotes().size(), 2u);
    // Reset ends notes on every channel, here channels 0 and 10.
    EXPECT_TRUE(out.Reset());
    EXPECT_TRUE(out.SoundingNotes().empty());

    out.SendShort(Msg(0x90, 61, 100));
    EXPECT_TRUE(out.Close());
    // A close without a reset leaves the note hanging on a real device.
    EXPECT_TRUE(out.IsSounding(0, 61));
    // Clear empties records, counts and sounding notes.
    out.Clear();
    EXPECT_TRUE(out.SoundingNotes().empty());
    EXPECT_TRUE(out.Records().empty());
    EXPECT_EQ(out.CloseCount(), 0u);
    // Channels above 15 and keys above 127 are out of range and answer false.
    EXPECT_FALSE(out.IsSounding(16, 0));
    EXPECT_FALSE(out.IsSounding(0, 128));
}

TEST(RecordingOutput, RecordsBeyondTheReservedCapacity)
{
    // Only 4 records are reserved, yet all 100 messages must be kept, in order.
    TRecordingOutput out({}, 4);
    ASSERT_TRUE(out.Open());
    for (uint32_t i = 0; i < 100; ++i)
        out.SendShort(Msg(0xB0, 1, i));
    const auto messages = out.Messages();
    ASSERT_EQ(messages.size(), 100u);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(messages[i].Data2(), i);
}

TEST(RecordingOutput, AListenerGetsEveryRecordAndNothingIsKept)
{
    int64_t now = 7;
    std::vector<TRecordingOutput::TRecord> heard;
    TRecordingOutput out([&now] { return now; },
                         [&heard](const TRecordingOutput::TRecord& record) { heard.push_back(record); });
    out.SendShort(Msg(0x90, 1, 1)); // closed: lost, not heard
    ASSERT_TRUE(out.Open());
    out.SendShort(Msg(0x90, 60, 100));
    now = 9;
    EXPECT_TRUE(out.Reset());
    out.SendShort(Msg(0x91, 62, 100));
    EXPECT_TRUE(out.Close());
    const std::vector<TRecordingOutput::TRecord> expected = {
        {7, Kind::Open, 0},  {7, Kind::Message, Msg(0x90, 60, 100)},
        {9, Kind::Reset, 0}, {9, Kind::Message, Msg(0x91, 62, 100)},
        {9, Kind::Close, 0},
    };
    EXPECT_EQ(heard, expected);
    // With a listener nothing is kept, yet counts and sounding notes still follow: Reset ended 60,
    // leaving 62 on channel 1.
    EXPECT_TRUE(out.Records().empty());
    EXPECT_TRUE(out.Messages().empty());
    EXPECT_EQ(out.LostCount(), 1u);
    EXPECT_EQ(out.ResetCount(), 1u);
    EXPECT_EQ(out.SoundingNotes(), (Notes{{1, 62}}));
}

} // namespace
