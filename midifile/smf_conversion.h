// The conversion between a Standard MIDI File's events and an example.
//
// Import: the tempo map becomes tempo events (whole quarter notes per
// minute), the time signatures beat lamps (the accent on each bar's first
// beat), channel messages keep their channels, note ons are paired with note
// offs, markers "loop start" and "loop end" (any case) or else a cue point
// mark the loop section, and the first track name is the caption. What an
// example cannot hold is counted, not dropped silently.
//
// Export: a format-1 song at 96 ticks per quarter, a tempo track with the
// tempo events, time signatures read from the beat lamps and markers at the
// loop, and one track with the channel messages in the example's order.
//
// Plain C++: no file library, no Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/midi_object.h"
#include "engine/play_events.h"
#include "smf_song.h"

// What an imported file becomes by default: a groove (only drum notes, at
// most MaxGrooveBars bars) or a song.
enum class TImportKind { Groove, Song };
inline constexpr int32_t MaxGrooveBars = 8;

// What the example format cannot hold, as counts of the file's events.
struct TImportLosses {
    int32_t PitchBends = 0;
    int32_t Aftertouch = 0;        // polyphonic key pressure and channel pressure
    int32_t SysEx = 0;             // SysEx and escape messages
    int32_t LatePrograms = 0;      // program changes after the start
    int32_t UnpairedNoteOffs = 0;  // note offs of no sounding note
    int32_t HangingNotes = 0;      // notes still on at the end, ended there
    int32_t RoundedTempos = 0;     // not a whole number of beats per minute, or outside 1 ... 255
    int32_t SystemMessages = 0;    // system common and real-time bytes in a track
    int32_t IgnoredSignatures = 0; // time signatures with a denominator the ticks cannot divide
};

struct TImportedExample {
    std::vector<TMIDIObject> Events; // in play order
    std::string Caption;             // the first track name; may be empty
    TImportKind Kind = TImportKind::Song;
    int32_t Tempo = DefaultTempo; // the first tempo
    int32_t MeterBeats = 4;       // the first time signature
    int32_t MeterUnit = 4;
    int32_t Bars = 0;
    TImportLosses Losses;
};

// Converts a song. Returns false with the reason (a sentence without its
// full stop) for a song an example cannot be made of: SMPTE time, a song
// longer than the example's ticks reach, a song without a single event.
bool ImportSong(const TSmfSong& song, TImportedExample& example, std::string& reason);

// The losses as one sentence for the user ("3 pitch bends and 1 SysEx
// message were left out."), empty when nothing was lost.
std::string LossReport(const TImportLosses& losses);

// The example as an example file's text (long layout, CR LF lines), with its
// caption, meter and tempo in the header.
std::string ExampleFileText(const TImportedExample& example);

// A caption as the part of a file name after the kind and slot: no path
// separators, quotes, control characters or underscores (the library shows
// the first underscore as a slash), at most 60 bytes, never cut inside a
// character. `fallback` is used when nothing is left.
std::string CaptionForName(const std::string& caption, const std::string& fallback);

struct TExportOptions {
    std::string Caption;
    // Extra passes through the loop section, played out in the file.
    int32_t LoopCount = 0;
};

// Converts an example's events (file order) to a format-1 song.
TSmfSong ExportSong(const std::vector<TMIDIObject>& events, const TExportOptions& options);

struct TPlayedExportOptions {
    std::string Caption;
    // The tempo the play started with, before any tempo notification.
    int32_t StartTempo = DefaultTempo;
    // The time of the play's first tick; what comes earlier (the messages of
    // the start itself) is put at tick 0.
    int64_t FirstTickNs = 0;
};

// A play as it was heard (tikarem-render's events: the practice tools
// applied, the loop played out, muted parts left out) as a format-1 song:
// the notifications of tempo changes and of the trainer's steps become tempo
// events, the beat lamps time signatures, the sent messages the second
// track, each at the tick its time has on that tempo map.
TSmfSong ExportPlayedSong(const std::vector<TPlayEvent>& played, const TPlayedExportOptions& options);
