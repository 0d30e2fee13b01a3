// MIDI clock out: what a drum machine, a looper or a sequencer follows. The
// player sends a timing clock (0xF8) 24 times a quarter note, on the same
// timeline as the notes, so that the clock keeps the exact tempo, also
// between the example's events, through a count-in and across tempo
// changes; a Start (0xFA) at the first downbeat of the example (after the
// count-in), a Song Position Pointer (0xF2) where a song jumps back to the
// start of its loop, and a Stop (0xFC) at Stop.
//
// The clock's messages are events of their own layer in the play list
// (LayerClock), so that the player times them as it times everything else.
#pragma once

#include <cstdint>

#include "midi_object.h"

inline constexpr int32_t ClocksPerQuarter = 24;
inline constexpr int32_t TicksPerClock = TicksPerQuarter / ClocksPerQuarter;
// A Song Position Pointer counts sixteenth notes ("MIDI beats").
inline constexpr int32_t TicksPerSongPositionStep = TicksPerQuarter / 4;
inline constexpr int32_t HighestSongPosition = 0x3FFF;

inline constexpr uint32_t MidiClockMessage = 0xF8;
inline constexpr uint32_t MidiStartMessage = 0xFA;
inline constexpr uint32_t MidiStopMessage = 0xFC;

// The Song Position Pointer to a point `ticks` after the first downbeat: in
// whole sixteenths (a point between two counts as the earlier one), at most
// the highest the message holds; a point before the downbeat is 0.
uint32_t SongPositionMessage(int64_t ticks);

// Lays the clock into a play list whose events are in tick order from
// `repeatFrom` on (the first event of the example proper; those before are
// the count-in): a clock tick every TicksPerClock ticks from the list's
// first tick up to, not including, its last tick (a repeat starts the next
// pass there), each after the events of its tick, so that a loop's jump
// skips the one at the loop's end and plays the one at its start; and a
// Start just before the example's first event. Gives the index the repeat
// starts from in the new list (behind the Start). An empty list stays empty.
int32_t AddClockEvents(TPlayList& list, int32_t repeatFrom);
