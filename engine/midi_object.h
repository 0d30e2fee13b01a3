// One timed event of an example, and the lists built from it.
#pragma once

#include <cstdint>

#include "util/VopList.h"

// Statuses below 128 are the player's own pseudo-events.
enum : uint8_t {
    StatusTempo = 16, // Key: quarter notes per minute
    StatusLoopStart = 17,
    StatusLoopEnd = 18,
    StatusBlink = 19, // Key: lamp number, Value: accent flag
};

inline constexpr uint8_t LayerClickOver = 1;
// The MIDI clock the player lays into the play list (midi_clock.h): its
// status is the clock's message; files never give this layer.
inline constexpr uint8_t LayerClock = 2;
inline constexpr int TicksPerQuarter = 96;
// The tempo, in quarter notes per minute, of an example that gives none.
inline constexpr int32_t DefaultTempo = 120;
inline constexpr double MsPerMinute = 60000.0;

// How long one tick lasts at a tempo (quarter notes per minute): 625 ms / tempo.
inline double MsPerTick(int32_t tempo) { return MsPerMinute / TicksPerQuarter / tempo; }

struct TMIDIObject {
    int32_t Ticker = 0; // ticks from the start of the example
    uint8_t Status = 0;
    uint8_t Key = 0;
    uint8_t Value = 0;
    // 0: the example's own event; LayerClickOver: the click the player lays
    // over the example (it has its own strip in the mixer).
    uint8_t Layer = 0;

    TMIDIObject() = default;
    // Status, key and value keep their low 8 bits (a status of 400 is 144).
    TMIDIObject(int32_t ticker, int32_t status, int32_t key, int32_t value)
        : Ticker(ticker), Status(static_cast<uint8_t>(status)), Key(static_cast<uint8_t>(key)),
          Value(static_cast<uint8_t>(value))
    {
    }

    // The MIDI short message: status in the lowest byte, then key, value and 0.
    uint32_t ShortMessage() const
    {
        return static_cast<uint32_t>(Status) | static_cast<uint32_t>(Key) << 8 |
               static_cast<uint32_t>(Value) << 16;
    }
};

// An example: its events in file order.
using TExample = TVopList<TMIDIObject>;
// The examples of a file, indexed from 0.
using TExampleSet = TVopList<TExample>;

// The events being played, as copies, and the index of the next one.
class TPlayList : public TVopList<TMIDIObject> {
public:
    int32_t Position = 0;
};
