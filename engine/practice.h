// Practice tools around a play: a count-in before the example, a speed
// trainer that raises (or lowers) the tempo every few passes, and muted
// bars that go silent to test the player's own time. The player applies
// them at Start; all of them are off by default, and then nothing changes.
//
// Plain C++: no Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "midi_object.h"

struct TCountIn {
    int32_t Bars = 0;            // 0: off; 1 or 2 bars
    bool MetronomeClick = false; // General MIDI metronome click; side stick otherwise
};

struct TSpeedTrainer {
    bool On = false;
    int32_t StartTempo = 80;
    int32_t Step = 5;  // -20 ... +20 beats per minute, not 0
    int32_t Every = 2; // passes at each tempo
    int32_t TargetTempo = 120;
};

struct TMutedBars {
    int32_t Play = 0;   // bars played ...
    int32_t Silent = 0; // ... then bars silent, repeating
    bool On() const { return Play > 0 && Silent > 0; }
};

// A metronome click laid over a groove or a song: on each beat its lamps
// show (quarter notes where it has no lamps), accented on each bar's first.
enum class TClickSound : uint8_t { Metronome, SideStick, Woodblock, Claves, Cowbell };
inline constexpr TClickSound ClickSounds[] = {TClickSound::Metronome, TClickSound::SideStick,
                                              TClickSound::Woodblock, TClickSound::Claves,
                                              TClickSound::Cowbell};
struct TClickOver {
    bool On = false;
    TClickSound Sound = TClickSound::Metronome;
    bool operator==(const TClickOver&) const = default;
};
// The General MIDI drum keys of a sound: for the accent and the other beats
// (the metronome's bell and click, high and low woodblock).
struct TClickKeys {
    int32_t Accent = 0;
    int32_t Beat = 0;
};
TClickKeys ClickKeys(TClickSound sound);
// "metronome", "side-stick", "woodblock", "claves", "cowbell"; and back
// (nothing for another word).
const char* ClickSoundWord(TClickSound sound);
std::optional<TClickSound> ParseClickSound(const std::string& word);
// The settings text: "on:woodblock", "off:claves"; forgiving (off, metronome).
std::string ClickOverText(const TClickOver& click);
TClickOver ClickOverFromText(const std::string& text);

// The click's events over source[first] ... source[last] (ticks as there),
// each marked LayerClickOver, on channel 10; empty when the click is off.
std::vector<TMIDIObject> ClickOverEvents(const TExample& source, int32_t first, int32_t last,
                                         const TClickOver& click);

struct TPracticeOptions {
    TClickOver Click;
    TCountIn CountIn;
    TSpeedTrainer Trainer;
    TMutedBars Mute;
};

// The player's notification of a tempo the trainer set; the window follows
// it as if the tempo knob had been turned.
inline constexpr int32_t PN_TRAINER = 1007;
// Set in the low word of a PN_BLINK value when the beat falls in a muted bar.
inline constexpr int32_t BlinkMutedFlag = 0x8000;

// The length of a beat and of a bar of an example, as its beat lamps show
// them: a beat from the first blink to the next, a bar from one accented
// blink to the next (or all the lamps of a pass that accents only its first).
// Without blinks: four quarter notes.
struct TBarShape {
    int32_t BeatTicks = TicksPerQuarter;
    int32_t BeatsPerBar = 4;
    int32_t BarTicks() const { return BeatTicks * BeatsPerBar; }
};
TBarShape BarShapeOf(const TExample& example);

// The events of a count-in of `countIn.Bars` bars, from tick 0: a click on
// every beat (accented on the one, on channel 10) with its lamp. With a
// tempo above 0 a tempo event opens it, for examples that follow their own.
std::vector<TMIDIObject> CountInEvents(const TBarShape& shape, const TCountIn& countIn, int32_t tempo);

// The trainer's tempo for the pass after `passesDone` whole passes.
int32_t TrainerTempo(const TSpeedTrainer& trainer, int64_t passesDone);

// Whether bar `barIndex` (from 0) is one of the silent ones.
bool IsMutedBar(const TMutedBars& mute, int64_t barIndex);
