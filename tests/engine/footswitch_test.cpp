/*
 * Checks TFootswitch, which turns packed MIDI short messages into actions for two roles,
 * Start/Stop and tap tempo, each bound to an optional TMidiTrigger. Feed returns the action one
 * message causes. After Learn, the next press becomes the trigger of a role instead of firing. The
 * text helpers store and show triggers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/footswitch.h"

namespace {

// Status goes in the low byte, the first data byte above it and the second above that: Msg(0x99,
// 36, 100) is 0x642499.
uint32_t Msg(uint8_t status, uint8_t data1, uint8_t data2)
{
    return status | (static_cast<uint32_t>(data1) << 8) | (static_cast<uint32_t>(data2) << 16);
}

// Channels count from 0 here: 9 is the channel shown as 10, so key 36 on it comes with status 0x99
// (note-on) or 0x89 (note-off).
constexpr TMidiTrigger KickOnTen{TMidiTrigger::TKind::Note, 9, 36};
constexpr TMidiTrigger SustainOnOne{TMidiTrigger::TKind::Controller, 0, 64};

using A = TFootswitchAction;

struct FeedCase {
    const char* what;
    std::vector<uint32_t> messages;
    std::vector<A> actions; // one per message
};

// Start/Stop on the kick note of channel 10, tap tempo on the sustain pedal
// of channel 1; each case starts from fresh state.
TEST(Footswitch, MatchesNotesAndControllers)
{
    // Note triggers fire at every note-on with non-zero velocity. Controllers fire only when
    // rising to 64 or more from below: 127, 127, 0, 64 fires at the first 127 and at 64.
    const FeedCase cases[] = {
        {"note-on fires at every press",
         {Msg(0x99, 36, 100), Msg(0x89, 36, 0), Msg(0x99, 36, 1)},
         {A::StartStop, A::None, A::StartStop}},
        {"velocity 0 note-on is a release", {Msg(0x99, 36, 0)}, {A::None}},
        {"other key, other channel",
         {Msg(0x99, 37, 100), Msg(0x90, 36, 100), Msg(0x9A, 36, 100)},
         {A::None, A::None, A::None}},
        {"key pressure and program change of the same numbers",
         {Msg(0xA9, 36, 100), Msg(0xC9, 36, 0), Msg(0xF8, 0, 0)},
         {A::None, A::None, A::None}},
        {"controller at 64 and above, once per press",
         {Msg(0xB0, 64, 127), Msg(0xB0, 64, 127), Msg(0xB0, 64, 0), Msg(0xB0, 64, 64)},
         {A::TapTempo, A::None, A::None, A::TapTempo}},
        {"controller below 64 never fires",
         {Msg(0xB0, 64, 63), Msg(0xB0, 64, 1), Msg(0xB0, 64, 63)},
         {A::None, A::None, A::None}},
        {"controller of another channel or number",
         {Msg(0xB1, 64, 127), Msg(0xB0, 65, 127)},
         {A::None, A::None}},
        {"controller rising step by step fires when it crosses 64",
         {Msg(0xB0, 64, 20), Msg(0xB0, 64, 50), Msg(0xB0, 64, 70), Msg(0xB0, 64, 90)},
         {A::None, A::None, A::TapTempo, A::None}},
    };
    for (const FeedCase& c : cases) {
        TFootswitch pedal;
        pedal.SetTrigger(TFootswitch::StartStopRole, KickOnTen);
        pedal.SetTrigger(TFootswitch::TapTempoRole, SustainOnOne);
        ASSERT_EQ(c.messages.size(), c.actions.size()) << c.what;
        for (std::size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_EQ(pedal.Feed(c.messages[i]), c.actions[i]) << c.what << ", message " << i;
    }
}

TEST(Footswitch, WithoutTriggersNothingFires)
{
    TFootswitch pedal;
    for (uint32_t message : {Msg(0x90, 60, 100), Msg(0xB0, 64, 127), Msg(0x99, 36, 127)})
        EXPECT_EQ(pedal.Feed(message), A::None);
}

TEST(Footswitch, LearnTakesTheNextPressOnly)
{
    TFootswitch pedal;
    pedal.SetTrigger(TFootswitch::StartStopRole, KickOnTen);
    pedal.Learn(TFootswitch::TapTempoRole);
    // Releases, low controller values and other messages are passed over.
    EXPECT_EQ(pedal.Feed(Msg(0x80, 60, 0)), A::None);
    EXPECT_EQ(pedal.Feed(Msg(0x90, 60, 0)), A::None);
    EXPECT_EQ(pedal.Feed(Msg(0xB2, 4, 63)), A::None);
    EXPECT_EQ(pedal.Feed(Msg(0xE0, 0, 64)), A::None);
    EXPECT_TRUE(pedal.Learning());
    EXPECT_EQ(pedal.Trigger(TFootswitch::StartStopRole), KickOnTen);

    // Controller 4 on channel index 2 at value 100 is a press, so it becomes the TapTempo trigger
    // and Feed reports Learned, not an action.
    EXPECT_EQ(pedal.Feed(Msg(0xB2, 4, 100)), A::Learned);
    EXPECT_EQ(pedal.LastLearned(), TFootswitch::TapTempoRole);
    EXPECT_FALSE(pedal.Learning());
    const TMidiTrigger foot{TMidiTrigger::TKind::Controller, 2, 4};
    EXPECT_EQ(pedal.Trigger(TFootswitch::TapTempoRole), foot);
    // The pedal is still down from the learning press: no tap until it is
    // released and pressed again.
    EXPECT_EQ(pedal.Feed(Msg(0xB2, 4, 127)), A::None);
    EXPECT_EQ(pedal.Feed(Msg(0xB2, 4, 0)), A::None);
    EXPECT_EQ(pedal.Feed(Msg(0xB2, 4, 127)), A::TapTempo);
}

TEST(Footswitch, CancelledLearnKeepsTheOldTrigger)
{
    TFootswitch pedal;
    pedal.SetTrigger(TFootswitch::StartStopRole, KickOnTen);
    pedal.Learn(TFootswitch::StartStopRole);
    // After cancelling, the next note-on is an ordinary unmatched message, and nothing is learned.
    pedal.CancelLearn();
    EXPECT_EQ(pedal.Feed(Msg(0x90, 60, 100)), A::None);
    EXPECT_EQ(pedal.Trigger(TFootswitch::StartStopRole), KickOnTen);
    EXPECT_EQ(pedal.Feed(Msg(0x99, 36, 100)), A::StartStop);
}

TEST(Footswitch, APedalLearnedForOneRoleLeavesTheOther)
{
    TFootswitch pedal;
    pedal.SetTrigger(TFootswitch::StartStopRole, KickOnTen);
    pedal.Learn(TFootswitch::TapTempoRole);
    // While learning, the Start/Stop pedal is taken, and does not start.
    EXPECT_EQ(pedal.Feed(Msg(0x99, 36, 90)), A::Learned);
    EXPECT_FALSE(pedal.Trigger(TFootswitch::StartStopRole));
    // Note triggers need no release between presses, so the very next note-on already taps.
    EXPECT_EQ(pedal.Feed(Msg(0x99, 36, 90)), A::TapTempo);
}

TEST(Footswitch, TextFormRoundTripsAndRefusesDamage)
{
    // Text is kind, one-based channel and number, and every trigger must come back equal, the
    // extremes included.
    for (const TMidiTrigger& trigger :
         {KickOnTen, SustainOnOne, TMidiTrigger{TMidiTrigger::TKind::Note, 15, 127},
          TMidiTrigger{TMidiTrigger::TKind::Controller, 0, 0}})
        EXPECT_EQ(MidiTriggerFromText(MidiTriggerText(trigger)), trigger) << MidiTriggerText(trigger);
    EXPECT_EQ(MidiTriggerText(KickOnTen), "note 10 36");
    EXPECT_EQ(MidiTriggerText(SustainOnOne), "cc 1 64");
    EXPECT_EQ(MidiTriggerText(std::nullopt), "");
    // Refused: missing fields, channels outside 1 to 16, numbers outside 0 to 127, unknown kinds,
    // trailing text, words for numbers and bytes that are not text.
    for (const char* damaged : {"", "note", "note 10", "note 0 36", "note 17 36", "cc 1 128", "cc 1 -1",
                                "pad 1 36", "note 10 36 x", "note ten 36", "\xff\xfe"})
        EXPECT_FALSE(MidiTriggerFromText(damaged)) << damaged;
    EXPECT_EQ(MidiTriggerDisplay(KickOnTen), "note 36, channel 10");
    EXPECT_EQ(MidiTriggerDisplay(SustainOnOne), "controller 64, channel 1");
}

} // namespace
