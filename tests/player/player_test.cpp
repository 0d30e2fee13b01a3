// The player's algorithms on virtual time: what is sent and posted, and when.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Vop_tool.h"
#include "beep_counter.h"
#include "play_setup.h"
#include "player_harness.h"
#include "recording_output.h"

using Lines = std::vector<std::string>;

namespace {

const std::string DataDir = std::string(TIKAREM_TEST_DATA) + "/data/";

} // namespace

TEST(GapMs, RoundsHalfToEvenAndNeverBelowOneMs)
{
    struct Case {
        int64_t ticks;
        double msPerTick;
        int64_t expected;
    };
    const Case cases[] = {
        {96, 625.0 / 120, 500}, // tempo 120, a quarter note
        {2, 625.0 / 100, 12},   // 12.5 -> 12
        {6, 625.0 / 100, 38},   // 37.5 -> 38
        {1, 625.0 / 250, 2},    // 2.5 -> 2
        {3, 625.0 / 250, 8},    // 7.5 -> 8
        {24, 625.0 / 240, 62},  // 62.5 -> 62
        {1, 625.0 / 255, 2},    // 2.45 -> 2
        {0, 625.0 / 120, 1},
        {-96, 625.0 / 120, 1},
        {200, 625.0, 125000}, // longer than 16 bits of milliseconds
        {1, 0.0, 1},
        // Far out of range below: still the shortest gap, not an overflow.
        {-96, HUGE_VAL, 1},
        {-1, 1e300, 1},
        {INT64_MIN / 2, 625.0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GapMs(c.ticks, c.msPerTick), c.expected) << c.ticks << " ticks at " << c.msPerTick;
    // A tick lasts 60000 ms / 96 ticks / tempo, to the last bit.
    for (int32_t tempo : {1, 7, 90, 120, 255, 100000})
        EXPECT_EQ(MsPerTick(tempo), 625.0 / tempo) << tempo;
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(-3.5), -4);
    EXPECT_EQ(RoundHalfEven(4.0), 4);
}

TEST(PlayEvents, OneLineFormatForMessagesAndNotifications)
{
    struct Case {
        TPlayEvent event;
        std::string line;
    };
    const Case cases[] = {
        {{0, TPlayEvent::TKind::Midi, 0x7BB0, 0, 0}, "0 MIDI 176 123 0"},
        {{125001, TPlayEvent::TKind::Midi, 0xFF7F99, 0, 0}, "125001 MIDI 153 127 255"},
        {{501, TPlayEvent::TKind::Notify, PM_PLAYER, PN_BLINK, 196609}, "501 NOTIFY 1002 196609"},
        {{2, TPlayEvent::TKind::Notify, PM_PLAYER, PN_LOOP, -1}, "2 NOTIFY 1005 -1"},
        {{3, TPlayEvent::TKind::Notify, 77, PN_END, 0}, "3 NOTIFY wrong message 77"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatPlayEvent(c.event), c.line);
}

TEST(Player, SendsEventsOfOneTickTogetherAndTimesTheGap)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 60, 100), Ev(0, 144, 64, 100), Ev(24, 128, 60, 0)}, 60);
    h.StartAll();
    EXPECT_EQ(h.Timers.PendingCount(), 1);
    h.Timers.RunAll();
    EXPECT_EQ(h.Log.Lines(), (Lines{"0 MIDI 176 123 0", "1 MIDI 144 60 100", "1 MIDI 144 64 100",
                                    "251 MIDI 128 60 0", "251 NOTIFY 1004 0"}));
    EXPECT_EQ(h.Timers.PendingCount(), 0);
}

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
    for (const auto& c : cases) {
        TPlayerHarness h;
        h.LoadEvents({Ev(0, c.status, c.key, 99)});
        h.Player.SetTranspose(c.transpose);
        h.StartAll();
        h.Timers.RunAll();
        const std::string expected =
            "1 MIDI " + std::to_string(c.status) + " " + std::to_string(c.sentKey) + " 99";
        EXPECT_EQ(h.PlayedLines().at(0), expected) << "transpose " << c.transpose;
        // The list keeps its key.
        EXPECT_EQ(h.Player.PlayList[0]->Key, c.key);
    }
}

TEST(Player, BaseKeyMovesOnlyNotesOfChannelOne)
{
    struct Case {
        int baseKey;
        Lines expected;
    };
    const Case cases[] = {
        {62,
         {"1 MIDI 144 62 100", "1 MIDI 128 62 0", "1 MIDI 145 60 100", "1 MIDI 153 36 100", "1 MIDI 176 60 7",
          "1 MIDI 144 12 100"}},
        {60,
         {"1 MIDI 144 60 100", "1 MIDI 128 60 0", "1 MIDI 145 60 100", "1 MIDI 153 36 100", "1 MIDI 176 60 7",
          "1 MIDI 144 10 100"}},
        // Computed in 8 bits: 10 - 60 + 0 wraps to 206.
        {0,
         {"1 MIDI 144 0 100", "1 MIDI 128 0 0", "1 MIDI 145 60 100", "1 MIDI 153 36 100", "1 MIDI 176 60 7",
          "1 MIDI 144 206 100"}},
        // Extreme base keys wrap the same way, modulo 256.
        {INT_MAX,
         {"1 MIDI 144 255 100", "1 MIDI 128 255 0", "1 MIDI 145 60 100", "1 MIDI 153 36 100",
          "1 MIDI 176 60 7", "1 MIDI 144 205 100"}},
        {INT_MIN,
         {"1 MIDI 144 0 100", "1 MIDI 128 0 0", "1 MIDI 145 60 100", "1 MIDI 153 36 100", "1 MIDI 176 60 7",
          "1 MIDI 144 206 100"}},
    };
    for (const auto& c : cases) {
        TPlayerHarness h;
        h.LoadEvents({Ev(0, 144, 60, 100), Ev(0, 128, 60, 0), Ev(0, 145, 60, 100), Ev(0, 153, 36, 100),
                      Ev(0, 176, 60, 7), Ev(0, 144, 10, 100)});
        h.Player.Start(0, 0, 5, c.baseKey);
        h.Timers.RunAll();
        Lines expected = c.expected;
        expected.push_back("1 NOTIFY 1004 0");
        EXPECT_EQ(h.PlayedLines(), expected) << "base key " << c.baseKey;
    }
}

TEST(Player, LoopPassesCountDownThenPlayOnToTheEnd)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 17), Ev(0, 144, 60, 100), Ev(384, 18), Ev(480, 128, 60, 0)});
    h.Player.SetLoopCount(2);
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(),
              (Lines{"1 MIDI 144 60 100", "2001 NOTIFY 1005 2", "2001 MIDI 144 60 100", "4001 NOTIFY 1005 1",
                     "4001 MIDI 144 60 100", "6501 MIDI 128 60 0", "6501 NOTIFY 1004 0"}));
    EXPECT_EQ(h.Player.LoopsLeft.load(), 0);
    EXPECT_EQ(h.Player.LoopCount, 2);
}

TEST(Player, LoopJumpPlaysTheRestOfTheLoopStartTickAndSkipsTheRestOfTheLoopEndTick)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 50, 1), Ev(0, 17), Ev(0, 144, 60, 1), Ev(96, 18), Ev(96, 144, 70, 1),
                  Ev(192, 128, 60, 0)});
    h.Player.SetLoopCount(1);
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(),
              (Lines{"1 MIDI 144 50 1", "1 MIDI 144 60 1", "501 NOTIFY 1005 1", "501 MIDI 144 60 1",
                     "1001 MIDI 144 70 1", "1501 MIDI 128 60 0", "1501 NOTIFY 1004 0"}));
}

TEST(Player, LoopEndWithoutLoopStartJumpsBehindTheFirstEvent)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 50, 1), Ev(0, 144, 51, 1), Ev(96, 18)});
    h.Player.SetLoopCount(1);
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(), (Lines{"1 MIDI 144 50 1", "1 MIDI 144 51 1", "501 NOTIFY 1005 1",
                                      "501 MIDI 144 51 1", "1001 NOTIFY 1004 0"}));
}

TEST(Player, EndlessRepeatsWithoutGapUntilStop)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 60, 100), Ev(96, 128, 60, 0)});
    h.Player.SetEndless(true);
    h.StartAll();
    h.Timers.RunUntilMs(1600);
    EXPECT_EQ(h.PlayedLines(),
              (Lines{"1 MIDI 144 60 100", "501 MIDI 128 60 0", "501 MIDI 144 60 100", "1001 MIDI 128 60 0",
                     "1001 MIDI 144 60 100", "1501 MIDI 128 60 0", "1501 MIDI 144 60 100"}));
    h.Player.Stop();
    EXPECT_EQ(h.Timers.PendingCount(), 0);
    EXPECT_FALSE(h.Player.Endless);
    EXPECT_TRUE(h.Player.EndlessCopy.load()); // Stop clears the field only
    const auto before = h.Log.Lines().size();
    h.Timers.RunUntilMs(100000);
    EXPECT_EQ(h.Log.Lines().size(), before);
}

TEST(Player, LoopEndWithNoPassesLeftSwitchesRepeatOff)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 60, 100), Ev(96, 18), Ev(192, 128, 60, 0)});
    h.Player.SetEndless(true);
    h.Player.SetLoopCount(0);
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(), (Lines{"1 MIDI 144 60 100", "1001 MIDI 128 60 0", "1001 NOTIFY 1004 0"}));
    EXPECT_TRUE(h.Player.Endless); // the callback clears the copy only
    EXPECT_FALSE(h.Player.EndlessCopy.load());

    // The next Start takes repeat from the field again.
    h.Log.Clear();
    h.StartAll();
    EXPECT_TRUE(h.Player.EndlessCopy.load());
}

TEST(Player, SongWithLoopAndRepeatEndsAfterTheLastPass)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 17), Ev(0, 144, 60, 100), Ev(96, 18), Ev(192, 128, 60, 0)});
    h.Player.SetEndless(true);
    h.Player.SetLoopCount(1);
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(), (Lines{"1 MIDI 144 60 100", "501 NOTIFY 1005 1", "501 MIDI 144 60 100",
                                      "1501 MIDI 128 60 0", "1501 NOTIFY 1004 0"}));
}

TEST(Player, TempoEventsChangeTheSpeedOnlyWhenFollowing)
{
    for (bool follow : {false, true}) {
        TPlayerHarness h;
        h.LoadEvents({Ev(0, 16, 90), Ev(0, 144, 60, 100), Ev(90, 128, 60, 0)});
        h.Player.SetFollowTempo(follow);
        h.StartAll();
        h.Timers.RunAll();
        if (follow) {
            EXPECT_EQ(h.PlayedLines(), (Lines{"1 NOTIFY 1003 90", "1 MIDI 144 60 100", "626 MIDI 128 60 0",
                                              "626 NOTIFY 1004 0"}));
            EXPECT_DOUBLE_EQ(h.Player.MsPerTick.load(), 625.0 / 90);
        } else {
            // 90 ticks at tempo 120: 468.75 ms, 469.
            EXPECT_EQ(h.PlayedLines(),
                      (Lines{"1 MIDI 144 60 100", "470 MIDI 128 60 0", "470 NOTIFY 1004 0"}));
            EXPECT_DOUBLE_EQ(h.Player.MsPerTick.load(), 625.0 / 120);
        }
    }
}

TEST(Player, GapsFollowingATempoEventRoundHalfToEven)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 16, 250), Ev(1, 144, 60, 1), Ev(4, 144, 61, 1), Ev(9, 144, 62, 1)});
    h.Player.SetFollowTempo(true);
    h.StartAll();
    h.Timers.RunAll();
    // 2.5 ms per tick: 1 tick 2 ms, 3 ticks 8 ms, 5 ticks 12 ms.
    EXPECT_EQ(h.PlayedLines(), (Lines{"1 NOTIFY 1003 250", "3 MIDI 144 60 1", "11 MIDI 144 61 1",
                                      "23 MIDI 144 62 1", "23 NOTIFY 1004 0"}));
}

TEST(Player, TempoZeroHasNoSpeedAndIsPassedOver)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 16, 0), Ev(96, 144, 60, 1)});
    h.Player.SetFollowTempo(true);
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(), (Lines{"501 MIDI 144 60 1", "501 NOTIFY 1004 0"}));

    h.Player.SetTempo(0);
    EXPECT_EQ(h.Player.Tempo, 1);
    EXPECT_DOUBLE_EQ(h.Player.MsPerTick.load(), 625.0);
    h.Player.SetStreamTempo(-7);
    EXPECT_EQ(h.Player.Tempo, 1);
    h.Player.SetStreamTempo(100);
    EXPECT_EQ(h.Player.Tempo, 100);
    EXPECT_DOUBLE_EQ(h.Player.MsPerTick.load(), 6.25);
}

TEST(Player, GapsLongerThanSixteenBitsAreWaitedInFull)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 60, 1), Ev(200, 128, 60, 0)}, 1);
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(), (Lines{"1 MIDI 144 60 1", "125001 MIDI 128 60 0", "125001 NOTIFY 1004 0"}));
}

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
    ASSERT_EQ(lines.size(), 1u + 24u + 1u);
    int64_t last = 0;
    for (const auto& line : lines) {
        const int64_t ms = std::stoll(line);
        EXPECT_GE(ms, last) << line;
        last = ms;
    }
    EXPECT_EQ(lines.back(), std::to_string(INT64_MAX / 1'000'000) + " NOTIFY 1004 0");
}

TEST(Player, BlinkPostsLampAndAccent)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 19, 3, 1), Ev(0, 19, 16, 0), Ev(0, 5, 1, 1), Ev(0, 120, 1, 1)});
    h.StartAll();
    h.Timers.RunAll();
    // Statuses without a meaning do nothing.
    EXPECT_EQ(h.PlayedLines(), (Lines{"1 NOTIFY 1002 196609", "1 NOTIFY 1002 1048576", "1 NOTIFY 1004 0"}));
}

TEST(Player, EventBackInTimeFollowsOneMillisecondLater)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 60, 1), Ev(96, 144, 62, 1), Ev(48, 144, 64, 1)});
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(),
              (Lines{"1 MIDI 144 60 1", "501 MIDI 144 62 1", "502 MIDI 144 64 1", "502 NOTIFY 1004 0"}));
}

TEST(Player, OneTickListWithRepeatPlaysOnceAndEnds)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 19, 1, 1), Ev(0, 144, 60, 1), Ev(0, 128, 60, 0)});
    h.Player.SetEndless(true);
    h.StartAll();
    EXPECT_LT(h.Timers.RunAll(100), 100);
    EXPECT_EQ(h.PlayedLines(),
              (Lines{"1 NOTIFY 1002 65537", "1 MIDI 144 60 1", "1 MIDI 128 60 0", "1 NOTIFY 1004 0"}));
}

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
    EXPECT_NE(h.Player.TimerID.load(), 0u); // stays recorded
    h.Timers.RunUntilMs(10000);
    EXPECT_EQ(h.PlayedLines(), (Lines{"1 MIDI 144 60 100"}));

    // Stop again, in any state: nothing more is reset or closed.
    h.Player.Stop();
    EXPECT_EQ(output->CloseCount(), 1u);

    // A Start without a load plays silently, with its notifications.
    h.Log.Clear();
    h.StartAll();
    h.Timers.RunAll();
    EXPECT_EQ(h.Log.Lines(), (Lines{"11001 NOTIFY 1002 65536", "11001 NOTIFY 1004 0"}));
}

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
    Lines expected{"1 MIDI 144 61 100", "501 MIDI 128 61 0"};
    for (int channel = 0; channel < 16; ++channel)
        expected.push_back("600 MIDI " + std::to_string(176 + channel) + " 123 0");
    expected.insert(expected.end(), {"1001 MIDI 144 63 100", "1501 MIDI 128 63 0", "1501 NOTIFY 1004 0"});
    EXPECT_EQ(h.PlayedLines(), expected);
    EXPECT_EQ(h.Player.Transpose, 3);
}

TEST(Player, SetLoopCountDuringAPlaySetsThePassesToCome)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 17), Ev(0, 144, 60, 1), Ev(96, 18), Ev(192, 128, 60, 0)});
    h.Player.SetLoopCount(5);
    h.StartAll();
    h.Timers.RunUntilMs(700); // one pass taken, 4 to come
    h.Player.SetLoopCount(1);
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(),
              (Lines{"1 MIDI 144 60 1", "501 NOTIFY 1005 5", "501 MIDI 144 60 1", "1001 NOTIFY 1005 1",
                     "1001 MIDI 144 60 1", "2001 MIDI 128 60 0", "2001 NOTIFY 1004 0"}));
}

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
        EXPECT_EQ(h.Player.PlayList.Count(), c.copied) << which;
        h.Timers.RunAll();
        if (!c.armed) {
            EXPECT_TRUE(h.Log.Lines().empty()) << which;
        }
        if (c.armed && c.copied == 0) { // an empty list: the callback does nothing
            EXPECT_EQ(h.Log.Lines(), (Lines{"0 MIDI 176 123 0"})) << which;
        }
    }
}

TEST(Player, StartOnAnEmptySetArmsAndPostsNothing)
{
    TPlayerHarness h;
    h.Player.Start(0, 0, -1, 60);
    h.Player.Start(0, 0, 0, 60);
    EXPECT_EQ(h.Timers.PendingCount(), 0);
    h.Timers.RunAll();
    EXPECT_TRUE(h.Log.Lines().empty());
    EXPECT_EQ(h.Player.TimerID.load(), 0u);
}

TEST(Player, StartEndsARunningPlayFirst)
{
    TPlayerHarness h;
    h.LoadEvents({Ev(0, 144, 60, 1), Ev(96, 128, 60, 0)});
    h.StartAll();
    h.Timers.RunUntilMs(100);
    h.StartAll();
    EXPECT_EQ(h.Timers.PendingCount(), 1);
    h.Timers.RunAll();
    EXPECT_EQ(h.PlayedLines(), (Lines{"1 MIDI 144 60 1", "100 MIDI 176 123 0", "101 MIDI 144 60 1",
                                      "601 MIDI 128 60 0", "601 NOTIFY 1004 0"}));
}

// A timer service that arms only so many timers, then refuses.
class TRefusingTimers final : public TTimerService {
public:
    TRefusingTimers(TVirtualTimerService& inner, int allowed) : inner_(inner), allowed_(allowed) {}
    uint32_t SetEvent(int64_t delayMs, TTimerCallback callback, void* user) override
    {
        if (allowed_ <= 0)
            return 0;
        --allowed_;
        return inner_.SetEvent(delayMs, callback, user);
    }
    void KillEvent(uint32_t id) override { inner_.KillEvent(id); }
    int64_t NowNs() const override { return inner_.NowNs(); }
    int64_t CurrentDueNs() const override { return inner_.CurrentDueNs(); }

private:
    TVirtualTimerService& inner_;
    int allowed_;
};

TEST(Player, ATimerThatCannotBeArmedEndsThePlayWithPnEnd)
{
    for (int allowed : {0, 1, 2}) {
        TVirtualTimerService timers;
        TPlayEventLog log([&timers] { return timers.NowMs(); });
        TRefusingTimers refusing(timers, allowed);
        TVop_Player player(refusing, [&log](int32_t) {
            return std::make_unique<TRecordingOutput>(TRecordingOutput::TClock{}, log.Listener());
        });
        player.NotifyWindow = &log;
        auto example = std::make_unique<TExample>();
        for (int tick : {0, 96, 192, 288})
            example->Add(std::make_unique<TMIDIObject>(tick, 144, 60, 1));
        player.Examples.Add(std::move(example));
        player.SetTempo(120);
        player.OpenOutput();
        player.Start(0, 0, 3, 60);
        timers.RunAll();
        const std::string end = std::to_string(allowed == 0 ? 0 : 1 + 500 * (allowed - 1)) + " NOTIFY 1004 0";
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
         {"1 MIDI 144 60 1", "501 NOTIFY 1002 65537", "501 NOTIFY 1006 0", "501 NOTIFY 1004 0"}},
        {"output, not a std::exception",
         0x013E90,
         0,
         false,
         "an unknown error",
         {"1 MIDI 144 60 1", "501 NOTIFY 1002 65537", "501 NOTIFY 1006 0", "501 NOTIFY 1004 0"}},
        {"notification target",
         0,
         PN_BLINK,
         true,
         "the window is gone",
         {"1 MIDI 144 60 1", "501 NOTIFY 1006 0", "501 NOTIFY 1004 0"}},
    };
    for (const auto& c : cases) {
        TPlayerHarness h;
        h.BeforeRecord = [&c](const TRecordingOutput::TRecord& record) {
            if (record.Kind != TRecordingOutput::TKind::Message || record.Message != c.failingMessage)
                return;
            if (c.standard)
                throw std::runtime_error(c.reason);
            throw 42;
        };
        TFailingNotify failing(h.Log, c.failingCode);
        h.Player.NotifyWindow = &failing;
        h.LoadEvents({Ev(0, 144, 60, 1), Ev(96, 19, 1, 1), Ev(96, 144, 62, 1), Ev(192, 128, 60, 0)});
        h.StartAll();
        h.Timers.RunAll();
        EXPECT_EQ(h.PlayedLines(), c.played) << c.what;
        EXPECT_EQ(h.Player.PlayError(), c.reason) << c.what;
        EXPECT_EQ(h.Timers.PendingCount(), 0) << c.what;

        // The next play starts without an error.
        h.BeforeRecord = nullptr;
        h.Player.NotifyWindow = &h.Log;
        h.StartAll();
        EXPECT_EQ(h.Player.PlayError(), "") << c.what;
        h.Timers.RunAll();
        EXPECT_EQ(h.PlayedLines().back(), "1502 NOTIFY 1004 0") << c.what;
    }
}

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
    EXPECT_EQ(h.Log.Lines(), (Lines{"1 NOTIFY 1002 65537", "501 NOTIFY 1004 0"}));
    EXPECT_GT(h.Output->LostCount(), 0u);
    h.Player.Stop(); // a closed output is not closed again
    EXPECT_EQ(beeps.Count(), 1);
}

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
    EXPECT_DOUBLE_EQ(h.Player.MsPerTick.load(), 6.25);

    // Every load closes the output and opens a new one.
    h.Player.LoadExampleFile(DataDir + "song.MDI");
    EXPECT_EQ(h.ClosesOfAll, 1);
    EXPECT_EQ(h.OutputsMade, 2);
    EXPECT_TRUE(h.Player.OutputOpen);
    EXPECT_EQ(h.Player.EventCount(0), 8);
    EXPECT_EQ(h.Player.ExampleTempo(0), 90);
    EXPECT_EQ(TVop_Player::FileTempo(DataDir + "song.MDI"), 90);
    EXPECT_TRUE(TVop_Player::FileHasLoop(DataDir + "song.MDI"));
    EXPECT_FALSE(TVop_Player::FileHasLoop(DataDir + "click.MDI"));
}

TEST(PlayerLoad, AMissingFileLeavesTheSetEmptyAndTheOutputClosed)
{
    TPlayerHarness h;
    h.Player.LoadExampleFile(DataDir + "click.MDI");
    h.Player.SetTempo(50);
    h.Player.MsPerTick.store(3.0);
    h.Player.LoadExampleFile(DataDir + "no such file.MDI");
    EXPECT_EQ(h.Player.Examples.Count(), 0);
    EXPECT_FALSE(h.Player.OutputOpen);
    EXPECT_EQ(h.OutputsMade, 1);
    EXPECT_DOUBLE_EQ(h.Player.MsPerTick.load(), 3.0);
    h.Player.LoadExampleFile(DataDir); // a folder is no example file
    EXPECT_EQ(h.Player.Examples.Count(), 0);
}

TEST(PlayerLoad, AMalformedNumberRaisesAndKeepsWhatWasRead)
{
    TPlayerHarness h;
    h.Player.MsPerTick.store(3.0);
    EXPECT_THROW(h.Player.LoadExampleFile(DataDir + "broken.MDI"), EConvertError);
    EXPECT_EQ(h.Player.Examples.Count(), 1);
    EXPECT_FALSE(h.Player.OutputOpen);
    EXPECT_DOUBLE_EQ(h.Player.MsPerTick.load(), 3.0);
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
    // 96 ticks at tempo 90: 666.67 ms, 667.
    EXPECT_EQ(h.PlayedLines(),
              (Lines{"1 NOTIFY 1003 90", "1 MIDI 192 0 0", "1 MIDI 144 60 100", "668 MIDI 128 60 0",
                     "668 NOTIFY 1005 1", "668 MIDI 144 60 100", "1335 MIDI 128 60 0", "1335 MIDI 144 64 100",
                     "2002 MIDI 128 64 0", "2002 NOTIFY 1004 0"}));
}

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
            EXPECT_EQ(h.PlayedLines().front(), "1 MIDI 144 " + std::to_string(60 + c.example) + " 1");
        }
    }
}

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
    StartPlay(h.Player, setup);
    EXPECT_EQ(h.Player.Tempo, 120);
    setup.Transpose = 3;
    StartPlay(h.Player, setup);
    h.Timers.RunAll();
    int silenced = 0;
    for (const auto& line : h.Log.Lines())
        silenced += line.find(" MIDI 177 123 0") != std::string::npos ? 1 : 0;
    EXPECT_EQ(silenced, 1);
    // Following, the example's tempo event (90) sets the pace again: 96 ticks
    // take 667 ms from the start at 100 ms.
    EXPECT_EQ(h.PlayedLines().back(), "768 NOTIFY 1004 0");
}
