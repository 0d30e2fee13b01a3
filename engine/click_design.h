// A click built in the click designer: the bar's beats, how they group,
// each beat's accent and subdivision, a second voice for polyrhythms, the
// sounds, the tempo and a title; and the example events it plays.
//
// A design is kept in its example file as one header attribute
// (DESIGN="..."), which the example reader passes over, so the file stays an
// ordinary example file and opens in the designer as it was saved.
//
// Plain C++: no Qt.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "midi_object.h"
#include "practice.h"

inline constexpr int32_t MaxDesignBeats = 16;
inline constexpr int32_t MaxSubdivision = 6;
inline constexpr int32_t LowestDesignTempo = 20;
inline constexpr int32_t HighestDesignTempo = 255; // a tempo event holds one byte
inline constexpr std::size_t MaxDesignTitleBytes = 60;

enum class TBeatUnit : uint8_t { Quarter, Eighth, DottedQuarter };
// In the order a click on a beat cycles through them.
enum class TBeatLevel : uint8_t { Accent, Normal, Soft, Silent };
// The second voice plays Notes evenly against Beats beats of the first.
struct TPolyrhythm {
    int32_t Notes = 0; // 0: no second voice
    int32_t Beats = 0;
    bool operator==(const TPolyrhythm&) const = default;
};
inline constexpr TPolyrhythm DesignPolyrhythms[] = {{0, 0}, {3, 2}, {4, 3}, {5, 4}};

struct TClickDesign {
    std::string Title = "My click";
    int32_t Beats = 4;
    TBeatUnit Unit = TBeatUnit::Quarter;
    // Group sizes adding up to Beats (2+2+3); empty: no grouping.
    std::vector<int32_t> Groups;
    std::array<int32_t, MaxDesignBeats> Subdivisions{}; // per beat: 1 (none) ... 6; 0 reads as 1
    std::array<TBeatLevel, MaxDesignBeats> Levels{};    // per beat
    TPolyrhythm Poly;
    TClickSound Sound = TClickSound::Metronome;
    TClickSound PolySound = TClickSound::Cowbell;
    int32_t Tempo = 100; // quarter notes per minute, as the tempo knob shows it

    TClickDesign();
    bool operator==(const TClickDesign&) const = default;

    // Everything brought into range: beats 1 ... 16, subdivisions 1 ... 6,
    // the beats past Beats reset, groups that do not add up to Beats dropped,
    // a polyrhythm not in DesignPolyrhythms dropped, the tempo clamped, the
    // title cleaned (DesignTitle).
    TClickDesign Sanitized() const;
};

// The beat's length in ticks.
int32_t BeatTicks(TBeatUnit unit);
// The meter the file's header names: 4/4, 7/8, 6/8 for two dotted quarters.
std::pair<int32_t, int32_t> DesignMeter(const TClickDesign& design);
// The next level in the cycle accent, normal, soft, silent, accent.
TBeatLevel NextLevel(TBeatLevel level);
// Sets the groups (when they add up to Beats, else no groups) and the levels
// that go with them: the bar's first beat and each group's first accented,
// the rest normal.
void ApplyGroups(TClickDesign& design, const std::vector<int32_t>& groups);
// "2+2+3" and back; nothing for a text that is not sizes joined by '+'.
std::string GroupsText(const std::vector<int32_t>& groups);
std::optional<std::vector<int32_t>> ParseGroups(const std::string& text);
// A title as the file's header can hold it: no quotes, angle brackets or
// control characters, at most MaxDesignTitleBytes (never cut inside a
// character), "Click" when nothing is left.
std::string DesignTitle(const std::string& title);

// The number of bars the example holds: one, or as many as the second voice
// needs to come round to the bar's first beat again.
int32_t DesignBars(const TClickDesign& design);
// The example's events in play order: the tempo and the drum channel's setup
// at tick 0, then on channel 10 each beat's click (accent: the sound's accent
// key; normal and soft: its beat key, softer; silent: none), the clicks of
// its subdivision, the second voice, and a lamp per beat (accented on each
// bar's first), for DesignBars bars; an end mark closes the last bar so that
// the repeat keeps time.
std::vector<TMIDIObject> ClickDesignEvents(const TClickDesign& design);

// The design as the DESIGN attribute's value and back. The reader is
// forgiving: unknown words are passed over, bad values keep the default, and
// the result is sanitized. Title and tempo are the header's own NAME and
// TEMPO, so they are not part of this text.
std::string ClickDesignText(const TClickDesign& design);
TClickDesign ClickDesignFromText(const std::string& text);

// The design of an example file: its DESIGN attribute, or, for a click
// written some other way, one rebuilt from its first bar (beats and beat
// length from the lamps, levels from the velocities, subdivisions from the
// clicks between beats, the sound from the keys) with `title`. Nothing for
// a file that cannot be read or holds no example.
std::optional<TClickDesign> ReadClickDesign(const std::string& fileName, const std::string& title);
