// The player's algorithms on virtual time: what is sent and posted, and when.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/play_setup.h"
#include "engine/recording_output.h"
#include "player_harness.h"
#include "tests/support/beep_counter.h"
#include "util/Vop_tool.h"

using Lines = std::vector<std::string>;

namespace {

// Checks the player's timing arithmetic and its log line format, then what TVop_Player sends and
// posts on virtual time, and when. Most tests build a TPlayerHarness, load one example of (tick,
// status, key, value) events, start it, run the virtual timers and compare the logged lines. The
// times in those lines count in milliseconds from the start of virtual time, and a play's first
// timer fires 1 ms after Start. Small TTimerService and TPlayerNotify wrappers refuse arms, delay
// one arm or throw, to show how the timer chain ends or goes on. The last group recomputes every
// due time to the nanosecond across long plays, tempo changes and a stall.
const std::string DataDir = std::string(TIKAREM_TEST_DATA) + "/data/";

} // namespace

// A tick is a 96th of a quarter, so ticks last ticks × 60 s / (96 × tempo), rounded halves up. For
// example, 24 ticks at 97 give 1,440,000,000,000 / 9,312 = 154,639,175.26 ns, hence 154,639,175.
TEST(TicksToNs, ExactToTheNearestNanosecond)
{
    struct Case {
        int64_t ticks;
        int32_t tempo;
        int64_t expected;
    };
    // The two cases at tempo 1,250,000,000 and one above it probe the rounding edge. 60e9 / (96 ×
    // 1,250,000,000) is exactly 0.5 ns and rounds up to 1, while one more on the tempo drops the
    // quotient just below a half, to 0.
    const Case cases[] = {
        {96, 120, 500'000'000},                // a quarter note at 120
        {24, 97, 154'639'175},                 // a sixteenth at 97: 154,639,175.26 ns
        {96, 97, 618'556'701},                 // a quarter at 97: 618,556,701.03 ns
        {32, 240, 83'333'333},                 // a triplet eighth at 240: 83,333,333.33 ns
        {1, 3, 208'333'333},                   // 208,333,333.33 ns
        {1, 6, 104'166'667},                   // 104,166,666.67 ns
        {1, 16, 39'062'500},                   // exact
        {1, 1'250'000'001, 0},                 // 0.49999... ns
        {1, 1'250'000'000, 1},                 // half a nanosecond: up
        {96 * 97 * 60, 97, 3'600'000'000'000}, // an hour of quarters at 97
        {0, 120, 0},
        {-96, 120, 0},
        {96, 0, 0},
        {96, -5, 0},
        // Far beyond the longest timer delay, without an overflow on the way.
        {INT64_MAX, 1, MaxTimerDelayNs},
        {int64_t{1} << 40, 1, MaxTimerDelayNs},
    };
    // The tick count and tempo in each failure message name the case. The MsPerTick loop after
    // this one compares doubles with EXPECT_EQ, so the player must give the very same double as
    // 625.0 / tempo, 60,000 ms / 96 being 625.
    for (const auto& c : cases)
        EXPECT_EQ(TicksToNs(c.ticks, c.tempo), c.expected) << c.ticks << " ticks at " << c.tempo;
    // A tick lasts 60000 ms / 96 ticks / tempo, to the last bit.
    for (int32_t tempo : {1, 7, 90, 120, 255, 100000})
        EXPECT_EQ(MsPerTick(tempo), 625.0 / tempo) << tempo;
}

// A Midi event prints the low three bytes of its message as status, key and value: 0xFF7F99 prints
// as 153 127 255. A Notify event prints its code and value only when its message is PM_PLAYER;
// otherwise it prints 'wrong message' and the message. Times are nanoseconds shown as
// milliseconds, so even INT64_MAX must print without overflowing.
TEST(PlayEvents, OneLineFormatForMessagesAndNotifications)
{
    struct Case {
        TPlayEvent event;
        std::string line;
    };
    const Case cases[] = {
        {{0, TPlayEvent::TKind::Midi, 0x7BB0, 0, 0}, "0.000 MIDI 176 123 0"},
        {{125'001'000'000, TPlayEvent::TKind::Midi, 0xFF7F99, 0, 0}, "125001.000 MIDI 153 127 255"},
        {{501'000'000, TPlayEvent::TKind::Notify, PM_PLAYER, PN_BLINK, 196609}, "501.000 NOTIFY 1002 196609"},
        {{2'000'000, TPlayEvent::TKind::Notify, PM_PLAYER, PN_LOOP, -1}, "2.000 NOTIFY 1005 -1"},
        {{3'000'000, TPlayEvent::TKind::Notify, 77, PN_END, 0}, "3.000 NOTIFY wrong message 77"},
        // Three decimals of a millisecond, the microseconds rounded halves up.
        {{619'556'701, TPlayEvent::TKind::Midi, 0x2A99, 0, 0}, "619.557 MIDI 153 42 0"},
        {{1'000'499, TPlayEvent::TKind::Midi, 0x2A99, 0, 0}, "1.000 MIDI 153 42 0"},
        {{1'000'500, TPlayEvent::TKind::Midi, 0x2A99, 0, 0}, "1.001 MIDI 153 42 0"},
        {{999'999'500, TPlayEvent::TKind::Midi, 0x2A99, 0, 0}, "1000.000 MIDI 153 42 0"},
        {{INT64_MAX, TPlayEvent::TKind::Notify, PM_PLAYER, PN_END, 0}, "9223372036854.776 NOTIFY 1004 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPlayEvent(c.event), c.line);
}

// At tempo 60 a tick lasts 625 / 60 ms, so 24 ticks take 250 ms. Both notes of tick 0 go out at 1
// ms and the note-off 250 ms later, and the end notification (1004) shares the last event's time.
// Start leaves exactly one timer armed, and the finished chain leaves none.
TEST(Player, SendsEventsOfOneTickTogetherAndTimesTheGap)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 60, 100), Ev(0, 144, 64, 100), Ev(24, 128, 60, 0)}, 60);
    h.StartAll();
    EXPECT_EQ(h.Timers.PendingCount(), 1);
    h.Timers.RunAll();
    EXPECT_EQ(h.Log.Lines(), (Lines{"0.000 MIDI 176 123 0", "1.000 MIDI 144 60 100", "1.000 MIDI 144 64 100",
                                    "251.000 MIDI 128 60 0", "251.000 NOTIFY 1004 0"}));
    EXPECT_EQ(h.Timers.PendingCount(), 0);
}

// Only note-ons and note-offs (0x80 to 0x9F) outside channel 10 (0x99, 0x89) move; controllers,
// aftertouch and pitch bend keep their key. A shifted key outside 1 to 127 leaves the key as it
// was: 126 + 2 keeps 126 and 4 - 5 keeps 4. Likewise 60 - 60 keeps 60, while 60 - 59 gives 1.
TEST(Player, TransposesNotesOutsideTheDrumChannelWithinRange)
{
    struct Case {
        int transpose;
        int status;
        int key;
        int sentKey;
    };
    const Case cases[] = {
        {2, 144, 60, 62},
        {2, 128, 60, 62},
        {2, 145, 60, 62},
        {2, 159, 60, 62},
        {2, 153, 36, 36},
        {2, 137, 36, 36},
        {2, 176, 60, 60},
        {2, 160, 60, 60},
        {2, 224, 60, 60},
        {2, 144, 126, 126},
        {2, 144, 125, 127},
        {-5, 144, 4, 4},
        {-5, 144, 6, 1},
        {0, 144, 60, 60},
        {-60, 144, 60, 60},
        {-59, 144, 60, 1},
        // Far out of range: the key stays, without an overflow on the way.
        {INT_MAX, 144, 60, 60},
        {INT_MIN, 144, 60, 60},
    };
    // A fresh harness for each case, so the first played line is always the case's one event at 1
    // ms, after the all-notes-off that PlayedLines drops.
    for (const auto& c : cases) {
        TPlayerHarness h;
        h.LoadEvents({Ev(0, c.status, c.key, 99)});
        h.Player.SetTranspose(c.transpose);
        h.StartAll();
        h.Timers.RunAll();
        const std::string expected =
            "1.000 MIDI " + std::to_string(c.status) + " " + std::to_string(c.sentKey) + " 99";
        EXPECT_EQ(h.PlayedLines().at(0), expected) << "transpose " << c.transpose;
        // The list keeps its key.
        EXPECT_EQ(h.Player.PlayList()[0]->Key, c.key);
    }
}

// Start's fourth argument is the base key, and 60 leaves keys as they are (second case). Only 144
// and 128, the notes of channel 1, get key - 60 + base key, taken modulo 256. Base 0 turns key 10
// into -50, sent as 206. INT_MAX is 255 modulo 256 and INT_MIN is 0, so they behave like bases 255
// and 0.
TEST(Player, BaseKeyMovesOnlyNotesOfChannelOne)
{
    struct Case {
        int baseKey;
        Lines expected;
    };
    const Case cases[] = {
        {62,
         {"1.000 MIDI 144 62 100", "1.000 MIDI 128 62 0", "1.000 MIDI 145 60 100", "1.000 MIDI 153 36 100",
          "1.000 MIDI 176 60 7", "1.000 MIDI 144 12 100"}},
        {60,
         {"1.000 MIDI 144 60 100", "1.000 MIDI 128 60 0", "1.000 MIDI 145 60 100", "1.000 MIDI 153 36 100",
          "1.000 MIDI 176 60 7", "1.000 MIDI 144 10 100"}},
        // Computed in 8 bits: 10 - 60 + 0 wraps to 206.
        {0,
         {"1.000 MIDI 144 0 100", "1.000 MIDI 128 0 0", "1.000 MIDI 145 60 100", "1.000 MIDI 153 36 100",
          "1.000 MIDI 176 60 7", "1.000 MIDI 144 206 100"}},
        // Extreme base keys wrap the same way, modulo 256.
        {INT_MAX,
         {"1.000 MIDI 144 255 100", "1.000 MIDI 128 255 0", "1.000 MIDI 145 60 100", "1.000 MIDI 153 36 100",
          "1.000 MIDI 176 60 7", "1.000 MIDI 144 205 100"}},
        {INT_MIN,
         {"1.000 MIDI 144 0 100", "1.000 MIDI 128 0 0", "1.000 MIDI 145 60 100", "1.000 MIDI 153 36 100",
          "1.000 MIDI 176 60 7", "1.000 MIDI 144 206 100"}},
    };
    for (const auto& c : cases) {
        TPlayerHarness h;
        h.LoadEvents({Ev(0, 144, 60, 100), Ev(0, 128, 60, 0), Ev(0, 145, 60, 100), Ev(0, 153, 36, 100),
                      Ev(0, 176, 60, 7), Ev(0, 144, 10, 100)});
        // First event 0 with span 5 covers all six events, the span counting the events after the
        // first.
        h.Player.Start(0, 0, 5, c.baseKey);
        h.Timers.RunAll();
        Lines expected = c.expected;
        expected.push_back("1.000 NOTIFY 1004 0");
        EXPECT_EQ(h.PlayedLines(), expected) << "base key " << c.baseKey;
    }
}

// Status 17 marks the loop start and 18 the loop end. At tempo 120 a tick lasts 625 / 120 ms, so
// the 384 ticks up to the loop end take 2000 ms. With two passes the player jumps back twice,
// posting 1005 with the passes still to come counting this one (2, then 1). The third arrival at
// the loop end has none left and plays on 96 ticks to the note-off at 6001 + 500 ms.
TEST(Player, LoopPassesCountDownThenPlayOnToTheEnd)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 17), Ev(0, 144, 60, 100), Ev(384, 18), Ev(480, 128, 60, 0)});
    h.Player.SetLoopCount(2);
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(),
              (Lines{"1.000 MIDI 144 60 100", "2001.000 NOTIFY 1005 2", "2001.000 MIDI 144 60 100",
                     "4001.000 NOTIFY 1005 1", "4001.000 MIDI 144 60 100", "6501.000 MIDI 128 60 0",
                     "6501.000 NOTIFY 1004 0"}));
    // LoopsLeft is the counter the passes use up; LoopCount, the setting, stays for the next
    // Start.
    EXPECT_EQ(h.Player.LoopsLeft(), 0);
    EXPECT_EQ(h.Player.LoopCount, 2);
}

// The jump lands at the loop start marker itself, so the events after it on tick 0 (key 60) play
// again and the one before it (key 50) does not. At the loop end, the rest of tick 96 (key 70) is
// skipped on the jump. It plays only when the loop end is passed for good, at 1001 ms.
TEST(Player, LoopJumpPlaysTheRestOfTheLoopStartTickAndSkipsTheRestOfTheLoopEndTick)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 50, 1), Ev(0, 17), Ev(0, 144, 60, 1), Ev(96, 18), Ev(96, 144, 70, 1),
                  Ev(192, 128, 60, 0)});
    h.Player.SetLoopCount(1);
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(), (Lines{"1.000 MIDI 144 50 1", "1.000 MIDI 144 60 1", "501.000 NOTIFY 1005 1",
                                      "501.000 MIDI 144 60 1", "1001.000 MIDI 144 70 1",
                                      "1501.000 MIDI 128 60 0", "1501.000 NOTIFY 1004 0"}));
}

// Without a loop start the jump goes back to the second event, so only key 51 is replayed. With
// nothing after the loop end, the play ends at the loop end's tick, 1001 ms.
TEST(Player, LoopEndWithoutLoopStartJumpsBehindTheFirstEvent)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 50, 1), Ev(0, 144, 51, 1), Ev(96, 18)});
    h.Player.SetLoopCount(1);
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(), (Lines{"1.000 MIDI 144 50 1", "1.000 MIDI 144 51 1", "501.000 NOTIFY 1005 1",
                                      "501.000 MIDI 144 51 1", "1001.000 NOTIFY 1004 0"}));
}

// With repeat on, the end of the list joins its start at the same moment: the note-off at tick 96
// and the next round's note-on at tick 0 share 501 ms. Each round therefore lasts exactly the 96
// ticks up to the last event.
TEST(Player, EndlessRepeatsWithoutGapUntilStop)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 60, 100), Ev(96, 128, 60, 0)});
    h.Player.SetEndless(true);
    h.StartAll();
    h.Timers.RunUntilMs(1600);
    EXPECT_EQ(h.PlayedLines(),
              (Lines{"1.000 MIDI 144 60 100", "501.000 MIDI 128 60 0", "501.000 MIDI 144 60 100",
                     "1001.000 MIDI 128 60 0", "1001.000 MIDI 144 60 100", "1501.000 MIDI 128 60 0",
                     "1501.000 MIDI 144 60 100"}));
    // Stop kills the armed timer, so running virtual time on to 100 s adds no line afterwards.
    h.Player.Stop();
    EXPECT_EQ(h.Timers.PendingCount(), 0);
    EXPECT_FALSE(h.Player.Endless);
    EXPECT_TRUE(h.Player.EndlessCopy()); // Stop clears the field only
    const auto before = h.Log.Lines().size();
    h.Timers.RunUntilMs(100000);
    EXPECT_EQ(h.Log.Lines().size(), before);
}

// With repeat on but no loop passes, reaching the loop end turns repeat off for this play only.
// The play then goes past the marker to the note-off at tick 192 (1001 ms) and ends instead of
// wrapping.
TEST(Player, LoopEndWithNoPassesLeftSwitchesRepeatOff)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 60, 100), Ev(96, 18), Ev(192, 128, 60, 0)});
    h.Player.SetEndless(true);
    h.Player.SetLoopCount(0);
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(),
              (Lines{"1.000 MIDI 144 60 100", "1001.000 MIDI 128 60 0", "1001.000 NOTIFY 1004 0"}));
    EXPECT_TRUE(h.Player.Endless); // the callback clears the copy only
    EXPECT_FALSE(h.Player.EndlessCopy());

    // The next Start takes repeat from the field again.
    h.Log.Clear();
    // Start copies Endless into the play's own copy again, so this play would repeat.
    h.StartAll();
    EXPECT_TRUE(h.Player.EndlessCopy());
}

// Loop and repeat together: one jump back at 501 ms, then the loop end with no passes left
// switches repeat off. The play ends after tick 192, 1000 ms after the jump, at 1501 ms.
TEST(Player, SongWithLoopAndRepeatEndsAfterTheLastPass)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 17), Ev(0, 144, 60, 100), Ev(96, 18), Ev(192, 128, 60, 0)});
    h.Player.SetEndless(true);
    h.Player.SetLoopCount(1);
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(),
              (Lines{"1.000 MIDI 144 60 100", "501.000 NOTIFY 1005 1", "501.000 MIDI 144 60 100",
                     "1501.000 MIDI 128 60 0", "1501.000 NOTIFY 1004 0"}));
}

// Status 16 carries a tempo in its key. When followed, it posts 1003 with that tempo, and the next
// gap runs at 625 / 90 ms a tick, so 90 ticks take exactly 625 ms. When not followed, it posts
// nothing and the gap stays at tempo 120.
TEST(Player, TempoEventsChangeTheSpeedOnlyWhenFollowing)
{
    for (bool follow : {false, true}) {
        TPlayerHarness h;
        h.LoadEvents({Ev(0, 16, 90), Ev(0, 144, 60, 100), Ev(90, 128, 60, 0)});
        h.Player.SetFollowTempo(follow);
        h.StartAll();
        h.Timers.RunAll();
        if (follow) {
            EXPECT_EQ(h.PlayedLines(), (Lines{"1.000 NOTIFY 1003 90", "1.000 MIDI 144 60 100",
                                              "626.000 MIDI 128 60 0", "626.000 NOTIFY 1004 0"}));
            EXPECT_DOUBLE_EQ(h.Player.MsPerTick(), 625.0 / 90);
        } else {
            // 90 ticks at tempo 120: 468.75 ms.
            EXPECT_EQ(h.PlayedLines(),
                      (Lines{"1.000 MIDI 144 60 100", "469.750 MIDI 128 60 0", "469.750 NOTIFY 1004 0"}));
            EXPECT_DOUBLE_EQ(h.Player.MsPerTick(), 625.0 / 120);
        }
    }
}

// The gaps after the tempo event run at 2.5 ms a tick from the 1 ms start: tick 1 at 3.5 ms, tick
// 4 at 3.5 + 7.5 = 11 ms, and tick 9 at 11 + 12.5 = 23.5 ms.
TEST(Player, GapsFollowingATempoEventAreExact)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 16, 250), Ev(1, 144, 60, 1), Ev(4, 144, 61, 1), Ev(9, 144, 62, 1)});
    h.Player.SetFollowTempo(true);
    h.StartAll();
    h.Timers.RunAll();
    // 2.5 ms per tick: 1 tick 2.5 ms, 3 ticks 7.5 ms, 5 ticks 12.5 ms.
    EXPECT_EQ(h.PlayedLines(), (Lines{"1.000 NOTIFY 1003 250", "3.500 MIDI 144 60 1", "11.000 MIDI 144 61 1",
                                      "23.500 MIDI 144 62 1", "23.500 NOTIFY 1004 0"}));
}

// A tempo event of 0 posts no 1003 and leaves the speed at 120, so 96 ticks still take 500 ms.
// SetTempo then turns anything below 1 into 1, which gives 625 ms a tick.
TEST(Player, TempoZeroHasNoSpeedAndIsPassedOver)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 16, 0), Ev(96, 144, 60, 1)});
    h.Player.SetFollowTempo(true);
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(), (Lines{"501.000 MIDI 144 60 1", "501.000 NOTIFY 1004 0"}));

    h.Player.SetTempo(0);
    EXPECT_EQ(h.Player.Tempo, 1);
    EXPECT_DOUBLE_EQ(h.Player.MsPerTick(), 625.0);
    h.Player.SetTempo(-7);
    EXPECT_EQ(h.Player.Tempo, 1);
    h.Player.SetTempo(100);
    EXPECT_EQ(h.Player.Tempo, 100);
    EXPECT_DOUBLE_EQ(h.Player.MsPerTick(), 6.25);
}

// At tempo 1 a tick is 625 ms, so 200 ticks wait 125,000 ms, more than a 16-bit count of
// milliseconds (65,535) holds.
TEST(Player, GapsLongerThanSixteenBitsAreWaitedInFull)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 60, 1), Ev(200, 128, 60, 0)}, 1);
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(),
              (Lines{"1.000 MIDI 144 60 1", "125001.000 MIDI 128 60 0", "125001.000 NOTIFY 1004 0"}));
}

// Events alternate between tick 2,000,000,000 and tick 0. Each note-on comes a full capped gap
// after the tick 0 before it, and each note-off at tick 0 runs back in time and follows 1 ms
// later. The twelve capped gaps push the sum of times past INT64_MAX ns.
TEST(Player, TimesBeyondTheClocksRangeStayAtItsEnd)
{
    // At tempo 1 a gap of 2e9 ticks is the longest the timer takes (1e12 ms);
    // ten of them pass the 64-bit nanosecond clock.
    std::vector<TMIDIObject> events{Ev(0, 16, 1)};
    for (int i = 0; i < 12; ++i) {
        events.push_back(Ev(2'000'000'000, 144, 60, 1));
        events.push_back(Ev(0, 128, 60, 0));
    }
    TPlayerHarness h;
    h.LoadEvents(events);
    h.Player.SetFollowTempo(true);
    h.StartAll();
    h.Timers.RunAll();
    const auto lines = h.PlayedLines();
    // The tempo notification, twelve note pairs and the end: not one line is dropped when the
    // clock reaches its end.
    ASSERT_EQ(lines.size(), 1u + 24u + 1u);
    int64_t last = 0;
    for (const auto& line : lines) {
        // stoll reads only the whole milliseconds before the decimal point, which is enough to
        // check that the times never go back.
        const int64_t ms = std::stoll(line);
        EXPECT_GE(ms, last) << line;
        last = ms;
    }
    EXPECT_EQ(lines.back(), "9223372036854.776 NOTIFY 1004 0");
}

// Status 19 posts 1002 with key × 65536 + value: key 3 and value 1 give 196609, and key 16 and
// value 0 give 1048576. Statuses 5 and 120 are below 128.
TEST(Player, BlinkPostsLampAndAccent)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 19, 3, 1), Ev(0, 19, 16, 0), Ev(0, 5, 1, 1), Ev(0, 120, 1, 1)});
    h.StartAll();
    h.Timers.RunAll();
    // Statuses without a meaning do nothing.
    EXPECT_EQ(h.PlayedLines(),
              (Lines{"1.000 NOTIFY 1002 196609", "1.000 NOTIFY 1002 1048576", "1.000 NOTIFY 1004 0"}));
}

// The third event's tick 48 lies before the previous 96. Instead of a negative gap, it is sent 1
// ms after the previous event, at 502 ms, and the play ends there.
TEST(Player, EventBackInTimeFollowsOneMillisecondLater)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 60, 1), Ev(96, 144, 62, 1), Ev(48, 144, 64, 1)});
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(), (Lines{"1.000 MIDI 144 60 1", "501.000 MIDI 144 62 1", "502.000 MIDI 144 64 1",
                                      "502.000 NOTIFY 1004 0"}));
}

// All events sit on tick 0, so the list spans no time, and repeating it would wrap with no timer
// gap at all. It plays once and ends, and RunAll's result stays below its cap of 100.
TEST(Player, OneTickListWithRepeatPlaysOnceAndEnds)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 19, 1, 1), Ev(0, 144, 60, 1), Ev(0, 128, 60, 0)});
    h.Player.SetEndless(true);
    h.StartAll();
    EXPECT_LT(h.Timers.RunAll(100), 100);
    EXPECT_EQ(h.PlayedLines(), (Lines{"1.000 NOTIFY 1002 65537", "1.000 MIDI 144 60 1", "1.000 MIDI 128 60 0",
                                      "1.000 NOTIFY 1004 0"}));
}

// At 200 ms the note-off at tick 96 (501 ms) has not come yet. Stop kills the timer, resets and
// closes the output once and marks it closed, while TimerID keeps the id of the killed timer.
TEST(Player, StopDuringAPlayEndsItForGood)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 60, 100), Ev(96, 128, 60, 0), Ev(192, 19, 1, 0)});
    h.StartAll();
    h.Timers.RunUntilMs(200);
    TRecordingOutput* output = h.Output;
    h.Player.Stop();
    EXPECT_EQ(h.Timers.PendingCount(), 0);
    EXPECT_EQ(output->ResetCount(), 1u);
    EXPECT_EQ(output->CloseCount(), 1u);
    EXPECT_FALSE(h.Player.OutputOpen);
    EXPECT_NE(h.Player.TimerID(), 0u); // stays recorded
    // Running on to 10 s shows that nothing was left armed.
    h.Timers.RunUntilMs(10000);
    EXPECT_EQ(h.PlayedLines(), (Lines{"1.000 MIDI 144 60 100"}));

    // Stop again, in any state: nothing more is reset or closed.
    h.Player.Stop();
    EXPECT_EQ(output->CloseCount(), 1u);

    // A Start without a load plays silently, with its notifications.
    h.Log.Clear();
    // The output stays closed, so the messages are lost, but the notifications still go out. Start
    // comes at 10,000 ms and the first timer 1 ms on. The blink at tick 192 follows 1000 ms later,
    // its key 1 and value 0 giving 65536.
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.Log.Lines(), (Lines{"11001.000 NOTIFY 1002 65536", "11001.000 NOTIFY 1004 0"}));
}

// At 600 ms, between the note-off at 501 ms and the next note-on at 1001 ms, SetTranspose(3) sends
// controller 123 (all notes off) on all 16 channels, statuses 176 to 191, at that moment. The
// notes after it use the new shift: 60 + 3 = 63.
TEST(Player, SetTransposeSilencesEveryChannelOnceAPlayHasStarted)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 60, 100), Ev(96, 128, 60, 0), Ev(192, 144, 60, 100), Ev(288, 128, 60, 0)});
    h.Player.SetTranspose(1); // before the first Start: nothing is sent
    EXPECT_TRUE(h.Log.Lines().empty());
    h.StartAll();
    h.Timers.RunUntilMs(600);
    h.Player.SetTranspose(3);
    h.Timers.RunAll();
    Lines expected{"1.000 MIDI 144 61 100", "501.000 MIDI 128 61 0"};
    for (int channel = 0; channel < 16; ++channel)
        expected.push_back("600.000 MIDI " + std::to_string(176 + channel) + " 123 0");
    expected.insert(expected.end(),
                    {"1001.000 MIDI 144 63 100", "1501.000 MIDI 128 63 0", "1501.000 NOTIFY 1004 0"});
    EXPECT_EQ(h.PlayedLines(), expected);
    EXPECT_EQ(h.Player.Transpose, 3);
}

// By 700 ms one jump has been taken at 501 ms, posting 5. SetLoopCount(1) sets the passes to come
// to 1, so the loop end at 1001 ms jumps once more, posting 1. The loop end at 1501 ms then plays
// on to the note-off at tick 192, at 2001 ms.
TEST(Player, SetLoopCountDuringAPlaySetsThePassesToCome)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 17), Ev(0, 144, 60, 1), Ev(96, 18), Ev(192, 128, 60, 0)});
    h.Player.SetLoopCount(5);
    h.StartAll();
    h.Timers.RunUntilMs(700); // one pass taken, 4 to come
    h.Player.SetLoopCount(1);
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(), (Lines{"1.000 MIDI 144 60 1", "501.000 NOTIFY 1005 5", "501.000 MIDI 144 60 1",
                                      "1001.000 NOTIFY 1005 1", "1001.000 MIDI 144 60 1",
                                      "2001.000 MIDI 128 60 0", "2001.000 NOTIFY 1004 0"}));
}

// Start(example, first, span, key) copies events first to first + span into the play list. It arms
// nothing when the example or the first index does not exist, or when first + span passes the last
// of the three events. First 1 with span INT_MAX is such a case and must not overflow. A negative
// span, -1 or INT_MIN, copies nothing but still arms.
TEST(Player, StartWithIndicesThatDoNotFitArmsNothing)
{
    struct Case {
        int example, first, span;
        bool armed;
        int copied;
    };
    const Case cases[] = {
        {0, 0, 2, true, 3},   {0, 1, 1, true, 2},        {0, 2, 0, true, 1},       {0, 0, -1, true, 0},
        {1, 0, 2, false, 0},  {-1, 0, 2, false, 0},      {0, 3, -1, false, 0},     {0, 0, 3, false, 0},
        {0, -1, 1, false, 0}, {0, 1, INT_MAX, false, 0}, {0, 2, INT_MIN, true, 0},
    };
    for (const auto& c : cases) {
        TPlayerHarness h;
        h.LoadEvents({Ev(0, 144, 60, 1), Ev(96, 144, 62, 1), Ev(192, 144, 64, 1)});
        h.Player.Start(c.example, c.first, c.span, 60);
        const std::string which =
            std::to_string(c.example) + "," + std::to_string(c.first) + "," + std::to_string(c.span);
        EXPECT_EQ(h.Timers.PendingCount(), c.armed ? 1 : 0) << which;
        EXPECT_EQ(h.Player.PlayList().Count(), c.copied) << which;
        h.Timers.RunAll();
        if (!c.armed) {
            EXPECT_TRUE(h.Log.Lines().empty()) << which;
        }
        if (c.armed && c.copied == 0) { // an empty list: the callback does nothing
            EXPECT_EQ(h.Log.Lines(), (Lines{"0.000 MIDI 176 123 0"})) << which;
        }
    }
}

// With no example loaded, Start sends no all-notes-off and arms no timer, so TimerID stays 0.
TEST(Player, StartOnAnEmptySetArmsAndPostsNothing)
{
    TPlayerHarness h;
    h.Player.Start(0, 0, -1, 60);
    h.Player.Start(0, 0, 0, 60);
    EXPECT_EQ(h.Timers.PendingCount(), 0);
    h.Timers.RunAll();
    EXPECT_TRUE(h.Log.Lines().empty());
    EXPECT_EQ(h.Player.TimerID(), 0u);
}

// Starting again at 100 ms sends the all-notes-off at that time and replaces the old chain. One
// timer is pending, and the play restarts 1 ms later, at 101 ms.
TEST(Player, StartEndsARunningPlayFirst)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 60, 1), Ev(96, 128, 60, 0)});
    h.StartAll();
    h.Timers.RunUntilMs(100);
    h.StartAll();
    EXPECT_EQ(h.Timers.PendingCount(), 1);
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(),
              (Lines{"1.000 MIDI 144 60 1", "100.000 MIDI 176 123 0", "101.000 MIDI 144 60 1",
                     "601.000 MIDI 128 60 0", "601.000 NOTIFY 1004 0"}));
}

// A timer service that arms only so many timers, then refuses.
class TRefusingTimers final : public TTimerService {
public:
    TRefusingTimers(TVirtualTimerService& inner, int allowed) : inner_(inner), allowed_(allowed) {}
    // Returns 0 instead of a timer id once `allowed` arms are used up; until then the inner
    // virtual service arms as asked.
    uint32_t SetEventNs(int64_t delayNs, TTimerCallback callback, void* user) override
    {
        if (allowed_ <= 0)
            return 0;
        --allowed_;
        return inner_.SetEventNs(delayNs, callback, user);
    }
    void KillEvent(uint32_t id) override { inner_.KillEvent(id); }
    int64_t NowNs() const override { return inner_.NowNs(); }
    int64_t CurrentDueNs() const override { return inner_.CurrentDueNs(); }

private:
    TVirtualTimerService& inner_;
    // Arms still allowed, decreased by each arm that goes through.
    int allowed_;
};

// Start's own arm is the first. With 0 allowed the play ends at once, at 0 ms, after the
// all-notes-off. With 1 the first callback sends the note of tick 0, fails to arm the next and
// ends at 1 ms. With 2 the second note goes out at 501 ms and the end follows there. The log holds
// the all-notes-off, one note per allowed arm and PN_END.
TEST(Player, ATimerThatCannotBeArmedEndsThePlayWithPnEnd)
{
    for (int allowed : {0, 1, 2}) {
        TVirtualTimerService timers;
        TPlayEventLog log([&timers] { return timers.NowNs(); });
        TRefusingTimers refusing(timers, allowed);
        TVop_Player player(refusing, [&log](int32_t) {
            return std::make_unique<TRecordingOutput>(TRecordingOutput::TClock{}, log.Listener());
        });
        player.SetNotifyWindow(&log);
        auto example = std::make_unique<TExample>();
        for (int tick : {0, 96, 192, 288})
            example->Add(std::make_unique<TMIDIObject>(tick, 144, 60, 1));
        player.Examples.Add(std::move(example));
        player.SetTempo(120);
        player.OpenOutput();
        player.Start(0, 0, 3, 60);
        timers.RunAll();
        const std::string end =
            std::to_string(allowed == 0 ? 0 : 1 + 500 * (allowed - 1)) + ".000 NOTIFY 1004 0";
        const Lines lines = log.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), end) << allowed;
        EXPECT_EQ(static_cast<int>(lines.size()), 1 + allowed + 1) << allowed;
    }
}

// A notification target that fails on one notification code.
class TFailingNotify final : public TPlayerNotify {
public:
    TFailingNotify(TPlayerNotify& inner, int32_t failOn) : inner_(inner), failOn_(failOn) {}
    // Throws before forwarding, so the failing code never reaches the log. Other codes, including
    // the 1006 and 1004 posted after the failure, pass on.
    void PostMessage(uint32_t message, int32_t code, int32_t value) override
    {
        if (code == failOn_)
            throw std::runtime_error("the window is gone");
        inner_.PostMessage(message, code, value);
    }

private:
    TPlayerNotify& inner_;
    int32_t failOn_;
};

// Tick 96 holds a blink and then the note 0x013E90 (144, key 62, value 1). When the output throws
// on that note, or the notification target throws on the blink, the callback posts 1006 and then
// 1004 at that moment and arms nothing more. PlayError keeps the exception's message, or 'an
// unknown error' for anything that is not a std::exception, and the note-off at tick 192 is never
// sent.
TEST(Player, AnErrorInTheCallbackEndsThePlayAndTellsWhy)
{
    struct Case {
        const char* what;
        uint32_t failingMessage; // the output fails on this message, or
        int32_t failingCode;     // the notification target on this code
        bool standard;           // the failure is a std::exception
        std::string reason;
        Lines played;
    };
    const Case cases[] = {
        {"output",
         0x013E90,
         0,
         true,
         "the disk is full",
         {"1.000 MIDI 144 60 1", "501.000 NOTIFY 1002 65537", "501.000 NOTIFY 1006 0",
          "501.000 NOTIFY 1004 0"}},
        {"output, not a std::exception",
         0x013E90,
         0,
         false,
         "an unknown error",
         {"1.000 MIDI 144 60 1", "501.000 NOTIFY 1002 65537", "501.000 NOTIFY 1006 0",
          "501.000 NOTIFY 1004 0"}},
        {"notification target",
         0,
         PN_BLINK,
         true,
         "the window is gone",
         {"1.000 MIDI 144 60 1", "501.000 NOTIFY 1006 0", "501.000 NOTIFY 1004 0"}},
    };
    for (const auto& c : cases) {
        TPlayerHarness h;
        h.BeforeRecord = [&c](const TRecordingOutput::TRecord& record) {
            if (record.Kind != TRecordingOutput::TKind::Message || record.Message != c.failingMessage)
                return;
            if (c.standard)
                throw std::runtime_error(c.reason);
            // An int, not derived from std::exception, which the player reports as 'an unknown
            // error'.
            throw 42;
        };
        TFailingNotify failing(h.Log, c.failingCode);
        h.Player.SetNotifyWindow(&failing);
        h.LoadEvents({Ev(0, 144, 60, 1), Ev(96, 19, 1, 1), Ev(96, 144, 62, 1), Ev(192, 128, 60, 0)});
        h.StartAll();
        h.Timers.RunAll();
        EXPECT_EQ(h.PlayedLines(), c.played) << c.what;
        EXPECT_EQ(h.Player.PlayError(), c.reason) << c.what;
        EXPECT_EQ(h.Timers.PendingCount(), 0) << c.what;

        // The next play starts without an error.
        h.BeforeRecord = nullptr;
        h.Player.SetNotifyWindow(&h.Log);
        // The restart happens at 501 ms. With no failure the play runs 1 ms plus 192 ticks (1000
        // ms) and ends at 1502 ms, and Start has already cleared the error.
        h.StartAll();
        EXPECT_EQ(h.Player.PlayError(), "") << c.what;
        h.Timers.RunAll();
        EXPECT_EQ(h.PlayedLines().back(), "1502.000 NOTIFY 1004 0") << c.what;
    }
}

// FailOpen makes the output's Open fail, which the load reports with one beep. Every message then
// counts as lost on the closed output, the all-notes-off included, while notifications still reach
// the log at their usual times.
TEST(Player, AnOutputThatDoesNotOpenBeepsOnceAndPlaysSilently)
{
    TBeepCounter beeps;
    TPlayerHarness h;
    h.FailOpen = true;
    h.LoadEvents({Ev(0, 19, 1, 1), Ev(0, 144, 60, 1), Ev(96, 128, 60, 0)});
    EXPECT_EQ(beeps.Count(), 1);
    EXPECT_FALSE(h.Player.OutputOpen);
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.Log.Lines(), (Lines{"1.000 NOTIFY 1002 65537", "501.000 NOTIFY 1004 0"}));
    EXPECT_GT(h.Output->LostCount(), 0u);
    h.Player.Stop(); // a closed output is not closed again
    EXPECT_EQ(beeps.Count(), 1);
}

// Closing the output behind the player's back makes the Reset in Stop fail. That beeps once, and
// the player still counts the output as closed.
TEST(Player, ResetOrCloseFailuresBeepAndCountTheOutputClosed)
{
    TBeepCounter beeps;
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 60, 1)});
    h.Output->Close(); // now Reset fails
    h.Player.Stop();
    EXPECT_EQ(beeps.Count(), 1);
    EXPECT_FALSE(h.Player.OutputOpen);
}

// Stop both resets and closes the output, and each failing step beeps once. Either way the output
// ends up closed and counted so, and a second Stop beeps no more.
TEST(Player, ResetAndCloseFailuresBeepOnceEach)
{
    struct Case {
        bool failReset, failClose;
        int beeps;
    };
    const Case cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}, {true, true, 2}};
    TBeepCounter beeps;
    for (const auto& c : cases) {
        beeps.Reset();
        TVirtualTimerService timers;
        TRecordingOutput* output = nullptr;
        TVop_Player player(timers, [&output](int32_t) {
            auto made = std::make_unique<TRecordingOutput>();
            output = made.get();
            return made;
        });
        player.OpenOutput();
        ASSERT_TRUE(player.OutputOpen);
        output->SetFailures(false, c.failReset, c.failClose);
        player.Stop();
        EXPECT_EQ(beeps.Count(), c.beeps) << c.failReset << c.failClose;
        EXPECT_FALSE(player.OutputOpen);
        EXPECT_FALSE(output->IsOpen());
        player.Stop(); // counted as closed: not closed again
        EXPECT_EQ(beeps.Count(), c.beeps) << c.failReset << c.failClose;
    }
}

// EventCount and ExampleTempo answer 0 and 120 for an example index that does not exist. MsPerTick
// 6.25 is 625 / 100.
TEST(PlayerLoad, LoadsTheFileAndOpensTheOutput)
{
    TPlayerHarness h;
    h.Player.SetTempo(100);
    h.Player.LoadExampleFile(DataDir + "click.MDI");
    EXPECT_EQ(h.Player.Examples.Count(), 1);
    EXPECT_EQ(h.Player.EventCount(0), 14);
    EXPECT_EQ(h.Player.ExampleTempo(0), 100);
    EXPECT_EQ(h.Player.EventCount(1), 0);
    EXPECT_EQ(h.Player.EventCount(-1), 0);
    EXPECT_EQ(h.Player.ExampleTempo(-1), 120);
    EXPECT_TRUE(h.Player.OutputOpen);
    EXPECT_DOUBLE_EQ(h.Player.MsPerTick(), 6.25);

    // Every load closes the output and opens a new one.
    h.Player.LoadExampleFile(DataDir + "song.MDI");
    // ClosesOfAll counts the Close records of every output the harness made, so this 1 is the
    // first output closing when the second load replaces it.
    EXPECT_EQ(h.ClosesOfAll, 1);
    EXPECT_EQ(h.OutputsMade, 2);
    EXPECT_TRUE(h.Player.OutputOpen);
    EXPECT_EQ(h.Player.EventCount(0), 8);
    EXPECT_EQ(h.Player.ExampleTempo(0), 90);
    // FileTempo and FileHasLoop are static, so they need no player.
    EXPECT_EQ(TVop_Player::FileTempo(DataDir + "song.MDI"), 90);
    EXPECT_TRUE(TVop_Player::FileHasLoop(DataDir + "song.MDI"));
    EXPECT_FALSE(TVop_Player::FileHasLoop(DataDir + "click.MDI"));
}

// A failed load still empties the examples and closes the output but makes no new output, so
// OutputsMade stays at the first load's 1.
TEST(PlayerLoad, AMissingFileLeavesTheSetEmptyAndTheOutputClosed)
{
    TPlayerHarness h;
    h.Player.LoadExampleFile(DataDir + "click.MDI");
    h.Player.SetTempo(50);
    h.Player.LoadExampleFile(DataDir + "no such file.MDI");
    EXPECT_EQ(h.Player.Examples.Count(), 0);
    EXPECT_FALSE(h.Player.OutputOpen);
    EXPECT_EQ(h.OutputsMade, 1);
    EXPECT_DOUBLE_EQ(h.Player.MsPerTick(), 625.0 / 50); // the tempo set, not the file's
    h.Player.LoadExampleFile(DataDir);                  // a folder is no example file
    EXPECT_EQ(h.Player.Examples.Count(), 0);
}

// EConvertError escapes LoadExampleFile; the example read before the bad number stays, and the
// output stays closed.
TEST(PlayerLoad, AMalformedNumberRaisesAndKeepsWhatWasRead)
{
    TPlayerHarness h;
    h.Player.SetTempo(200);
    EXPECT_THROW(h.Player.LoadExampleFile(DataDir + "broken.MDI"), EConvertError);
    EXPECT_EQ(h.Player.Examples.Count(), 1);
    EXPECT_FALSE(h.Player.OutputOpen);
    EXPECT_DOUBLE_EQ(h.Player.MsPerTick(), 625.0 / 200);
}

TEST(PlayerLoad, TheSongFileFollowsItsTempoAndLoopsAsTheWindowSetsItUp)
{
    TPlayerHarness h;
    TPlaySetup setup;
    setup.FollowTempo = true;
    setup.LoopCount = 1;
    ASSERT_EQ(LoadAndStartPlay(h.Player, DataDir + "song.MDI", setup), TPlayStart::Started);
    EXPECT_EQ(h.Player.Tempo, 90);
    h.Timers.RunAll();
    // 96 ticks at tempo 90: 666.667 ms; three of them exactly 2000 ms.
    EXPECT_EQ(
        h.PlayedLines(),
        (Lines{"1.000 NOTIFY 1003 90", "1.000 MIDI 192 0 0", "1.000 MIDI 144 60 100", "667.667 MIDI 128 60 0",
               "667.667 NOTIFY 1005 1", "667.667 MIDI 144 60 100", "1334.333 MIDI 128 60 0",
               "1334.333 MIDI 144 64 100", "2001.000 MIDI 128 64 0", "2001.000 NOTIFY 1004 0"}));
}

// Each case adds `examples` one-note examples and then one empty example. StartPlay answers
// NoExample for an index outside the set and NoEvents for the empty example. Only a started play
// arms a timer and takes Endless from the setup.
TEST(PlaySetup, StartsOnlyAnExampleThatHasEvents)
{
    struct Case {
        int examples; // examples of one note each, then one empty example
        int example;
        TPlayStart outcome;
    };
    const Case cases[] = {
        {1, 0, TPlayStart::Started},  {2, 1, TPlayStart::Started},   {1, 1, TPlayStart::NoEvents},
        {0, 0, TPlayStart::NoEvents}, {1, 2, TPlayStart::NoExample}, {1, -1, TPlayStart::NoExample},
    };
    for (const auto& c : cases) {
        TPlayerHarness h;
        h.Player.Examples.DeleteAll();
        for (int i = 0; i < c.examples; ++i) {
            auto example = std::make_unique<TExample>();
            example->Add(std::make_unique<TMIDIObject>(0, 144, 60 + i, 1));
            h.Player.Examples.Add(std::move(example));
        }
        // The empty example is always last, at index `examples`.
        h.Player.Examples.Add(std::make_unique<TExample>());
        h.Player.OpenOutput();
        TPlaySetup setup;
        setup.Example = c.example;
        setup.Endless = true;
        EXPECT_EQ(StartPlay(h.Player, setup), c.outcome) << c.examples << " " << c.example;
        EXPECT_EQ(h.Timers.PendingCount(), c.outcome == TPlayStart::Started ? 1 : 0);
        EXPECT_EQ(h.Player.Endless, c.outcome == TPlayStart::Started); // nothing set unless started
        h.Timers.RunAll(10);
        if (c.outcome == TPlayStart::Started) {
            EXPECT_EQ(h.PlayedLines().front(), "1.000 MIDI 144 " + std::to_string(60 + c.example) + " 1");
        }
    }
}

// A TPlaySetup left at its default tempo starts at the example's own tempo event, 90, not at the
// 200 loaded.
TEST(PlaySetup, SetsWhatThePlayStartsWithAndTheExamplesOwnTempoByDefault)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 16, 90), Ev(0, 144, 60, 100), Ev(96, 128, 60, 0)}, 200);
    TPlaySetup setup;
    setup.FollowTempo = true;
    setup.LoopCount = 3;
    setup.Transpose = 2;
    ASSERT_EQ(StartPlay(h.Player, setup), TPlayStart::Started);
    EXPECT_EQ(h.Player.Tempo, 90);
    EXPECT_TRUE(h.Player.FollowTempo);
    EXPECT_EQ(h.Player.LoopCount, 3);
    EXPECT_EQ(h.Player.Transpose, 2);
    EXPECT_FALSE(h.Player.Endless);
    h.Timers.RunUntilMs(100);

    // Started again during the play: the same transposition silences nothing,
    // another one silences every channel first.
    setup.Tempo = 120;
    // Restarted at 100 ms with the same Transpose 2, no channel is silenced beyond Start's own
    // all-notes-off, which goes to channel 1 (176) only.
    StartPlay(h.Player, setup);
    EXPECT_EQ(h.Player.Tempo, 120);
    setup.Transpose = 3;
    // Transpose 3 differs, so every channel gets controller 123; counting channel 2's (177) shows
    // this happened once.
    StartPlay(h.Player, setup);
    h.Timers.RunAll();
    int silenced = 0;
    for (const auto& line : h.Log.Lines())
        silenced += line.find(" MIDI 177 123 0") != std::string::npos ? 1 : 0;
    EXPECT_EQ(silenced, 1);
    // Following, the example's tempo event (90) sets the pace again: 96 ticks
    // take 666.667 ms from the start at 100 ms.
    EXPECT_EQ(h.PlayedLines().back(), "767.667 NOTIFY 1004 0");
}

// ---------------------------------------------------------------------------
// Exact due times

namespace {

// Nanoseconds in a minute; a beat at tempo t lasts NsPerMinute / t.
constexpr int64_t NsPerMinute = 60'000'000'000;
constexpr int64_t FirstTimerNs = 1'000'000; // the first timer fires 1 ms after Start

// n beats at `tempo`, to the nearest nanosecond (halves up), counted in
// beats rather than ticks.
int64_t BeatsNs(int64_t beats, int64_t tempo) { return (2 * beats * NsPerMinute + tempo) / (2 * tempo); }

// One bar of 4/4 that repeats: a hi-hat every `gapTicks`, a lamp on every
// beat, the end of the bar marked.
std::vector<TMIDIObject> HiHatBar(int gapTicks)
{
    // The blink's key is the beat number 1 to 4, and its value 1 marks the downbeat. The status 20
    // marker at tick 384 keeps the bar 384 ticks long, so a repeat wraps after the whole bar
    // rather than at the last hi-hat.
    std::vector<TMIDIObject> events;
    for (int tick = 0; tick < 384; tick += gapTicks) {
        if (tick % 96 == 0)
            events.push_back(Ev(tick, StatusBlink, tick / 96 + 1, tick == 0 ? 1 : 0));
        events.push_back(Ev(tick, 0x99, 42, 80));
    }
    events.push_back(Ev(384, 20));
    return events;
}

// `lamps` picks the PN_BLINK notifications; otherwise the hi-hat note of HiHatBar (0x99, key 42,
// velocity 80) as one packed message. Either way the times come in play order.
std::vector<int64_t> TimesOf(const std::vector<TPlayEvent>& events, bool lamps)
{
    std::vector<int64_t> times;
    for (const TPlayEvent& e : events) {
        if (lamps && e.Kind == TPlayEvent::TKind::Notify && e.Code == PN_BLINK)
            times.push_back(e.Ns);
        if (!lamps && e.Kind == TPlayEvent::TKind::Midi && e.Message == 0x502A99)
            times.push_back(e.Ns);
    }
    return times;
}

// Where the beats fall when the tempo changes: from `beat` on (counted from
// the first), at `tempo`.
struct TTempoFrom {
    // Counted in whole beats from the first; DueNs never counts time before the first entry's
    // beat, so that entry starts at 0.
    int64_t Beat;
    int64_t Tempo;
};

// The exact time of the n-th of `perBeat` notes a beat, each tempo counted
// from the beat where it took effect.
int64_t DueNs(const std::vector<TTempoFrom>& tempos, int64_t n, int64_t perBeat)
{
    // Each tempo's stretch is rounded on its own, counted from where it began. For example, {{0,
    // 120}, {5, 97}} with n = 7 and perBeat 1 adds 5 beats at 120 (2,500,000,000 ns) and 2 beats
    // at 97 (1,237,113,402.06, so 1,237,113,402 ns) to 1,000,000, giving 3,738,113,402 ns.
    int64_t at = FirstTimerNs;
    for (std::size_t i = 0; i < tempos.size(); ++i) {
        const int64_t from = tempos[i].Beat * perBeat;
        const int64_t to = i + 1 < tempos.size() ? std::min(n, tempos[i + 1].Beat * perBeat) : n;
        // Reached once n lies before this tempo's start; any later tempo would start further on
        // still.
        if (to <= from)
            break;
        const int64_t per = tempos[i].Tempo * perBeat;
        // Adding per before dividing by 2 × per rounds to the nearest nanosecond, halves up.
        at += (2 * (to - from) * NsPerMinute + per) / (2 * per);
    }
    return at;
}

} // namespace

// Each case plays the hi-hat bar on repeat for an hour past the first timer. Every lamp and note
// is checked against a time computed from beat 0, so no rounding error may build up over the hour.
TEST(PlayerExactTime, EveryBeatAndNoteIsDueAtItsExactTimeAfterAnHour)
{
    struct Case {
        int32_t tempo;
        int gapTicks; // 24 sixteenths, 32 eighth triplets, 6 thirty-seconds
    };
    const Case cases[] = {{97, 24}, {132, 24}, {240, 24}, {240, 32}, {177, 96}, {37, 6}, {20, 48}, {199, 32}};
    constexpr int64_t HourNs = 3'600'000'000'000;
    for (const auto& c : cases) {
        TPlayerHarness h;
        h.LoadEvents(HiHatBar(c.gapTicks), c.tempo);
        h.Player.SetEndless(true);
        h.StartAll();
        h.Timers.RunUntil(FirstTimerNs + HourNs);
        const std::vector<TPlayEvent> events = h.Log.Events();
        const std::vector<int64_t> lamps = TimesOf(events, true);
        const std::vector<int64_t> notes = TimesOf(events, false);
        // An hour holds exactly 60 x tempo beats: the last one falls on the hour.
        ASSERT_EQ(static_cast<int64_t>(lamps.size()), 60 * c.tempo + 1) << c.tempo;
        EXPECT_EQ(lamps.back(), FirstTimerNs + HourNs) << c.tempo;
        for (std::size_t n = 0; n < lamps.size(); ++n)
            ASSERT_EQ(lamps[n], FirstTimerNs + BeatsNs(static_cast<int64_t>(n), c.tempo))
                << "beat " << n << " at " << c.tempo;
        // Notes per beat: 4 at 24 ticks, 3 at 32, 16 at 6, 2 at 48 and 1 at 96.
        const int64_t perBeat = 96 / c.gapTicks;
        // The note on the hour counts too: at tempo 37 with 16 notes a beat, 60 × 37 × 16 + 1 =
        // 35,521 notes.
        ASSERT_EQ(static_cast<int64_t>(notes.size()), 60 * c.tempo * perBeat + 1) << c.tempo;
        for (std::size_t k = 0; k < notes.size(); ++k)
            ASSERT_EQ(notes[k], DueNs({{0, c.tempo}}, static_cast<int64_t>(k), perBeat))
                << "note " << k << " at " << c.tempo << ", every " << c.gapTicks << " ticks";
    }
}

TEST(PlayerExactTime, ATempoChangeGoesOnFromTheTickWhereItTakesEffect)
{
    enum class TBy { Knob, TempoEvent, Trainer };
    struct Case {
        TBy by;
        std::vector<TTempoFrom> tempos; // what the beats must follow
        int64_t beats;                  // how many are played
    };
    const Case cases[] = {
        // The knob, turned between the sixteenth at 2376 ms and the lamp at
        // 2501 ms: the gap from the 2501 ms tick on follows the new tempo.
        {TBy::Knob, {{0, 120}, {5, 97}}, 5 + (200'000'000'000 - 2'501'000'000) * 97 / NsPerMinute + 1},
        // Followed tempo events on the first beat of the second bar and
        // in the middle of it; the play ends with the second bar.
        {TBy::TempoEvent, {{0, 120}, {4, 97}, {6, 177}}, 8},
        // The trainer: 120 for a bar, then 20 more after every bar up to 240.
        {TBy::Trainer, {{0, 120}, {4, 140}, {8, 160}, {12, 180}, {16, 200}, {20, 220}, {24, 240}}, 0},
    };
    constexpr int64_t RunNs = 200'000'000'000;
    for (const auto& c : cases) {
        const int by = static_cast<int>(c.by);
        TPlayerHarness h;
        std::vector<TMIDIObject> events = HiHatBar(24);
        // The bar, without its end marker, is copied 384 ticks on, and the tempo events at ticks
        // 384 (beat 4) and 576 (beat 6) are appended. stable_sort keeps each tempo event after the
        // lamp and note already on its tick.
        if (c.by == TBy::TempoEvent) {
            events.pop_back(); // two bars, the tempo events among them
            const std::vector<TMIDIObject> bar = events;
            for (const TMIDIObject& e : bar)
                events.push_back(Ev(e.Ticker + 384, e.Status, e.Key, e.Value));
            events.push_back(Ev(384, StatusTempo, 97));
            events.push_back(Ev(576, StatusTempo, 177));
            // The marker ends the second bar at tick 768, and without repeat the play ends there,
            // so only beats 0 to 7 light.
            events.push_back(Ev(768, 20));
            std::stable_sort(events.begin(), events.end(),
                             [](const TMIDIObject& x, const TMIDIObject& y) { return x.Ticker < y.Ticker; });
            h.Player.SetFollowTempo(true);
        }
        h.LoadEvents(events, 120);
        // The knob and trainer cases repeat until RunNs; only the tempo event case ends by itself.
        h.Player.SetEndless(c.by != TBy::TempoEvent);
        if (c.by == TBy::Trainer)
            h.Player.Practice.Trainer = {true, 120, 20, 1, 240};
        h.StartAll();
        // At 120, sixteenth 19 is due at 1 + 19 × 125 = 2376 ms, and that callback has already
        // armed the gap to beat 5 at 2501 ms. SetTempo at 2450 ms therefore leaves that gap at
        // 120, and beat 5 is the first beat counted at 97.
        if (c.by == TBy::Knob) {
            h.Timers.RunUntil(2'450'000'000);
            h.Player.SetTempo(97);
        }
        h.Timers.RunUntil(RunNs);
        const std::vector<int64_t> lamps = TimesOf(h.Log.Events(), true);
        const std::vector<int64_t> notes = TimesOf(h.Log.Events(), false);
        const TTempoFrom last = c.tempos.back();
        // With no fixed count, the beats run up to RunNs: the beats before the last tempo's start,
        // the one on it, and the whole beats at that tempo that fit after it.
        const int64_t beats =
            c.beats > 0 ? c.beats
                        : last.Beat + (RunNs - DueNs(c.tempos, last.Beat, 1)) * last.Tempo / NsPerMinute + 1;
        // Not one beat lost, and each exactly where the tempos put it; the
        // hi-hat's sixteenths with them.
        ASSERT_EQ(static_cast<int64_t>(lamps.size()), beats) << by;
        for (std::size_t n = 0; n < lamps.size(); ++n)
            ASSERT_EQ(lamps[n], DueNs(c.tempos, static_cast<int64_t>(n), 1)) << "beat " << n << " by " << by;
        // The last beat lit may be cut off by RunNs before its other three sixteenths, so only 4 ×
        // beats - 3 notes are required and checked.
        ASSERT_GE(notes.size(), 4 * lamps.size() - 3) << by;
        for (std::size_t k = 0; k + 3 < 4 * lamps.size(); ++k)
            ASSERT_EQ(notes[k], DueNs(c.tempos, static_cast<int64_t>(k), 4)) << "note " << k << " by " << by;
    }
}

namespace {

// Virtual timers whose n-th arm comes `stallNs` late, as the real service's
// does when the machine stalled for more than a whole gap and it went on
// from the current time.
class TStallOnceTimers final : public TTimerService {
public:
    TStallOnceTimers(TVirtualTimerService& inner, int stalledArm, int64_t stallNs)
        : inner_(inner), stalledArm_(stalledArm), stallNs_(stallNs)
    {
    }
    // Counts every arm, Start's included. Only the stalledArm-th arm gets stallNs added to its
    // delay; the others go through as asked.
    uint32_t SetEventNs(int64_t delayNs, TTimerCallback callback, void* user) override
    {
        return inner_.SetEventNs(delayNs + (++arms_ == stalledArm_ ? stallNs_ : 0), callback, user);
    }
    void KillEvent(uint32_t id) override { inner_.KillEvent(id); }
    int64_t NowNs() const override { return inner_.NowNs(); }
    int64_t CurrentDueNs() const override { return inner_.CurrentDueNs(); }

private:
    TVirtualTimerService& inner_;
    int stalledArm_;
    int64_t stallNs_;
    int arms_ = 0;
};

} // namespace

TEST(PlayerExactTime, AfterAStallTheBeatGoesOnAtItsTempoFromWhereTheChainWentOn)
{
    // Sixteenths at 97; the 10th timer armed (Start's is the first), the
    // one of sixteenth 9 in the third beat, comes 1.3 s late.
    constexpr int64_t StallNs = 1'300'000'000;
    TVirtualTimerService virtualTimers;
    // Arm 1 is Start's and fires sixteenth 0, and each later arm k fires sixteenth k - 1, so arm
    // 10 carries sixteenth 9.
    TStallOnceTimers timers(virtualTimers, 10, StallNs);
    TPlayEventLog log([&virtualTimers] { return virtualTimers.NowNs(); });
    TVop_Player player(timers, [&log](int32_t) {
        return std::make_unique<TRecordingOutput>(TRecordingOutput::TClock{}, log.Listener());
    });
    player.SetNotifyWindow(&log);
    auto example = std::make_unique<TExample>();
    for (const TMIDIObject& e : HiHatBar(24))
        example->Add(std::make_unique<TMIDIObject>(e));
    player.Examples.Add(std::move(example));
    player.SetTempo(97);
    player.SetEndless(true);
    player.OpenOutput();
    StartWholeExample(player);
    // A minute of virtual time is far more than 100 sixteenths at 97, each lasting about 154.6 ms.
    virtualTimers.RunUntil(60'000'000'000);
    const std::vector<int64_t> notes = TimesOf(log.Events(), false);
    ASSERT_GT(notes.size(), 100u);
    // Not one sixteenth lost or crowded in to catch up: each after the stall
    // comes a whole sixteenth after the late one, counted exactly from it.
    const std::size_t late = 9;
    EXPECT_EQ(notes[late], DueNs({{0, 97}}, late, 4) + StallNs);
    // Subtracting FirstTimerNs turns DueNs into an offset from a note at zero. Each later note is
    // thus checked against the late note's real time, not against the grid before the stall.
    for (std::size_t k = late; k < notes.size(); ++k)
        ASSERT_EQ(notes[k] - notes[late], DueNs({{0, 97}}, static_cast<int64_t>(k - late), 4) - FirstTimerNs)
            << "note " << k;
    // The sixteenths before the stall keep their exact times.
    for (std::size_t k = 1; k < late; ++k)
        EXPECT_EQ(notes[k], DueNs({{0, 97}}, static_cast<int64_t>(k), 4)) << "note " << k;
}
