/*
 * Adds MIDI clock to the player's event list, as events of LayerClock. AddClockEvents rebuilds the
 * list with clock ticks and a Start interleaved, then returns the moved repeat index.
 * SongPositionMessage packs a tick offset into the message's 14 bits.
 */
#include "midi_clock.h"

#include <algorithm>
#include <memory>

#include "midi_message.h"

namespace {

std::unique_ptr<TMIDIObject> ClockEvent(int32_t tick, uint32_t message)
{
    auto event = std::make_unique<TMIDIObject>(tick, static_cast<int32_t>(message), 0, 0);
    event->Layer = LayerClock;
    return event;
}

} // namespace

uint32_t SongPositionMessage(int64_t ticks)
{
    // Negative ticks clamp to 0. The steps are split into 7 low bits for data 1 and 7 high bits
    // for data 2; for example, 200 steps give 72 and 1.
    const int64_t steps = std::clamp<int64_t>(ticks / TicksPerSongPositionStep, 0, HighestSongPosition);
    return uint32_t{StatusSongPosition} | static_cast<uint32_t>(steps & 0x7F) << 8 |
           static_cast<uint32_t>(steps >> 7) << 16;
}

int32_t AddClockEvents(TPlayList& list, int32_t repeatFrom)
{
    const int32_t count = list.Count();
    if (count == 0 || repeatFrom < 0 || repeatFrom >= count)
        return repeatFrom;
    const int64_t firstTick = list[0]->Ticker;
    const int64_t endTick = list[count - 1]->Ticker;
    TPlayList merged;
    merged.Reserve(count + static_cast<int>(std::max<int64_t>(0, (endTick - firstTick) / TicksPerClock + 2)));
    int64_t nextClock = firstTick;
    int32_t newRepeatFrom = repeatFrom;
    auto clocksBefore = [&](int64_t tick) {
        // nextClock persists between calls. A clock is laid only before a later event, so a clock
        // on an event's tick follows that event, and no clock falls on endTick.
        for (; nextClock < tick && nextClock < endTick; nextClock += TicksPerClock)
            merged.Add(ClockEvent(static_cast<int32_t>(nextClock), MidiClockMessage));
    };
    for (int32_t i = 0; i < count; ++i) {
        const TMIDIObject& event = *list[i];
        clocksBefore(event.Ticker);
        if (i == repeatFrom) {
            merged.Add(ClockEvent(event.Ticker, MidiStartMessage));
            // The repeat index now points at the copied event, right after the Start.
            newRepeatFrom = merged.Count();
        }
        merged.Add(std::make_unique<TMIDIObject>(event));
    }
    merged.Position = list.Position;
    list = std::move(merged);
    return newRepeatFrom;
}
