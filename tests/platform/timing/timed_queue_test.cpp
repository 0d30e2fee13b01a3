/*
 * Drives TTimedQueue through ten made-up passes of 64 frames in each of its two uses. It checks
 * what the queue sends, in which pass, and how many messages it counts late or refuses. RunPasses
 * adds each pass's arrivals, then flushes once per pass. The cycle use calls FlushCycle and writes
 * into a buffer of limited room; the block use calls FlushBlock, whose start-time function moves
 * an early message one pass ahead. A table of cases pairs each list of arrivals with both expected
 * results. A second test drives Flush with explicit verdicts after the ring's start has moved.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "timing/timed_queue.h"

namespace {

// Both of the queue's uses on made-up passes of 64 frames, with due times
// counted in frames: the JACK output's cycle (FlushCycle) and the built-in
// synthesizer's block (FlushBlock, where an "early" message starts a block
// before its frame, as drum notes do inside their pads).
constexpr int64_t Pass = 64;

struct TArrival {
    int AtPass; // taken in at the start of this pass
    int64_t Due;
    uint32_t Message;
    bool Early = false;
};

struct TSent {
    int AtPass;
    int64_t Frame; // where the cycle wrote it; the block use leaves it 0
    uint32_t Message;
    bool operator==(const TSent&) const = default;
};

struct TResult {
    std::vector<TSent> Sent;
    int64_t Late = 0;
    int Refused = 0;
};

enum class TUse { kCycle, kBlock };

TResult RunPasses(TUse use, std::size_t capacity, const std::vector<TArrival>& arrivals, std::size_t room)
{
    TTimedQueue queue(capacity);
    TResult result;
    // Early flags are looked up by message number, so within a case each message number must be
    // unique and under 256.
    std::vector<bool> early(256, false);
    for (int pass = 0; pass < 10; ++pass) {
        for (const TArrival& arrival : arrivals)
            if (arrival.AtPass == pass) {
                early[arrival.Message] = arrival.Early;
                if (!queue.Add({arrival.Due, arrival.Message}))
                    ++result.Refused;
            }
        const int64_t start = pass * Pass;
        if (use == TUse::kCycle) {
            std::size_t left = room;
            std::size_t late = 0;
            queue.FlushCycle(
                static_cast<uint32_t>(Pass), [&](int64_t due) { return due - start; },
                [&](uint32_t frame, uint32_t message) {
                    // Returning false reports a full buffer. In case four the remaining messages
                    // wait for later passes and count as late: 2 in pass 1 and 1 in pass 2, which
                    // makes 3.
                    if (left == 0)
                        return false;
                    --left;
                    result.Sent.push_back({pass, start + frame, message});
                    return true;
                },
                late);
            result.Late += static_cast<int64_t>(late);
        } else {
            queue.FlushBlock(
                start, Pass, Pass,
                [&](const TTimedMessage& m) { return early[m.Message] ? m.DueNs - Pass : m.DueNs; },
                [&](const TTimedMessage& m) {
                    result.Sent.push_back({pass, 0, m.Message});
                },
                result.Late);
        }
    }
    // Every case's messages fall due within the ten passes, so both uses must leave the queue
    // empty.
    EXPECT_EQ(queue.Count(), 0u);
    return result;
}

struct TCase {
    std::string Name;
    std::size_t Capacity;
    std::vector<TArrival> Arrivals;
    std::size_t CycleRoom; // messages a cycle's buffer takes
    std::vector<TSent> Cycle;
    int64_t CycleLate;
    std::vector<TSent> Block;
    int64_t BlockLate;
    int Refused = 0;
};

TEST(TimedQueue, SendsInDueOrderOverBothUses)
{
    const std::vector<TCase> cases = {
        {"due order, equal due times in arrival order",
         16,
         {{0, 10, 1}, {0, 5, 2}, {0, 5, 3}, {0, 70, 4}, {0, 3, 5}},
         100,
         {{0, 3, 5}, {0, 5, 2}, {0, 5, 3}, {0, 10, 1}, {1, 70, 4}},
         0,
         {{0, 0, 5}, {0, 0, 2}, {0, 0, 3}, {0, 0, 1}, {1, 0, 4}},
         0},
        {"a full queue refuses and keeps what it has",
         3,
         {{0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 0, 9}},
         100,
         {{0, 1, 1}, {0, 2, 2}, {0, 3, 3}},
         0,
         {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}},
         0,
         1},
        {"an early message goes ahead of kept ones, which stay in order",
         16,
         {{0, 100, 1}, {0, 110, 2, true}, {0, 120, 3}, {0, 200, 4, true}},
         100,
         {{1, 100, 1}, {1, 110, 2}, {1, 120, 3}, {3, 200, 4}},
         0,
         {{0, 0, 2}, {1, 0, 1}, {1, 0, 3}, {2, 0, 4}},
         0},
        {"a full buffer stops the cycle; the rest come next, late",
         16,
         {{0, 10, 1}, {0, 10, 2}, {0, 10, 3}, {0, 10, 4}, {0, 10, 5}},
         2,
         {{0, 10, 1}, {0, 10, 2}, {1, 64, 3}, {1, 64, 4}, {2, 128, 5}},
         3,
         {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}, {0, 0, 5}},
         0},
        {"late messages first, frames never going back",
         16,
         {{2, 20, 1}, {2, 10, 2}, {2, 140, 3}, {2, 130, 4, true}},
         100,
         {{2, 128, 2}, {2, 128, 1}, {2, 130, 4}, {2, 140, 3}},
         2,
         {{2, 0, 2}, {2, 0, 1}, {2, 0, 4}, {2, 0, 3}},
         3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TResult cycle = RunPasses(TUse::kCycle, c.Capacity, c.Arrivals, c.CycleRoom);
        EXPECT_EQ(cycle.Sent, c.Cycle);
        EXPECT_EQ(cycle.Late, c.CycleLate);
        EXPECT_EQ(cycle.Refused, c.Refused);
        // The block branch of RunPasses never reads the room argument.
        const TResult block = RunPasses(TUse::kBlock, c.Capacity, c.Arrivals, c.CycleRoom);
        EXPECT_EQ(block.Sent, c.Block);
        EXPECT_EQ(block.Late, c.BlockLate);
        EXPECT_EQ(block.Refused, c.Refused);
    }
}

// The verdicts themselves, with the ring's start moved on so that the kept
// messages are compacted across its end.
TEST(TimedQueue, KeepsAndUnvisitedStayInOrderAcrossTheRingsEnd)
{
    TTimedQueue queue(6);
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(queue.Add({int64_t{i}, i}));
    // A prefix leaves: the ring now starts at slot 3.
    std::size_t n = 0;
    // Flush returns how many messages were applied; the stop verdict leaves message 3 in the
    // queue.
    EXPECT_EQ(queue.Flush([&](const TTimedMessage&) {
        return n++ < 3 ? TFlushVerdict::kApply : TFlushVerdict::kStop;
    }),
              3u);
    for (uint32_t i = 10; i < 15; ++i)
        ASSERT_TRUE(queue.Add({int64_t{i}, i}));
    // Message 3 and messages 10 to 14 fill all six slots, so a seventh is refused.
    ASSERT_FALSE(queue.Add({99, 99}));

    // 3 kept, 10 applied, 11 kept, 12 applied, then stop before 13.
    const std::vector<TFlushVerdict> said = {TFlushVerdict::kKeep, TFlushVerdict::kApply,
                                             TFlushVerdict::kKeep, TFlushVerdict::kApply,
                                             TFlushVerdict::kStop};
    std::vector<uint32_t> visited;
    // Kept messages stay in the queue, and so does the one the stop verdict lands on, although it
    // is visited. Only 10 and 12 are applied, so Flush returns 2.
    EXPECT_EQ(queue.Flush([&](const TTimedMessage& m) {
        visited.push_back(m.Message);
        return said[visited.size() - 1];
    }),
              2u);
    EXPECT_EQ(visited, (std::vector<uint32_t>{3, 10, 11, 12, 13}));

    // A late arrival still finds its place by due time.
    ASSERT_TRUE(queue.Add({12, 50}));
    std::vector<uint32_t> left;
    queue.Flush([&](const TTimedMessage& m) {
        left.push_back(m.Message);
        return TFlushVerdict::kApply;
    });
    // Message 50, due at 12, sits between 11 and 13 although it arrived last.
    EXPECT_EQ(left, (std::vector<uint32_t>{3, 11, 50, 13, 14}));
    EXPECT_EQ(queue.Count(), 0u);
}

} // namespace
