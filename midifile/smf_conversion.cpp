/*
 * Converts between Standard MIDI File songs and the player's examples, both ways. ImportSong
 * merges every track into one time order, rescales ticks, turns tempo, signature and marker metas
 * into tempo, lamp, loop and end events, pairs note offs with their ons, counts drops and changes
 * in TImportLosses, then sorts by tick and by a per-tick rank the player relies on. LossReport and
 * ExampleFileText turn that result into text. ExportSong and ExportPlayedSong rebuild time
 * signatures from the blink lamps and write a two-track format-1 song, from stored events with the
 * loop written out, or from a recorded play along its tempo changes.
 */
#include "smf_conversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

#include "engine/midi_message.h"
#include "engine/practice.h"

namespace {

// All ticks here are the player's: at the 96 a quarter the exporters write, a whole note is 384.
constexpr int32_t QuarterTicks = TicksPerQuarter;
constexpr int32_t WholeTicks = 4 * QuarterTicks;
// AddLamps numbers its lamps 1 to MaxLamps, and a phrase of bars never takes more lamps than this.
constexpr int32_t MaxLamps = 16;
constexpr uint8_t StatusEndMark = 20; // an event of no effect that holds the example's end
constexpr double MicrosPerMinute = 60e6;
// The longest example taken: two thousand bars of 4/4, an hour at 120; the
// beat lamps and the file of a longer one would grow beyond sense.
constexpr int64_t MaxTicks = int64_t{2000} * WholeTicks;

// Within one tick the player needs: tempo first, note offs before the loop
// end (so nothing sounds on), the loop start before the notes it repeats, a
// note's off after its on when both fall on one tick, the lamps after the
// notes, the end mark last.
enum Rank : int {
    TempoRank,
    NoteOffRank,
    LoopEndRank,
    LoopStartRank,
    ChannelRank,
    LateOffRank,
    BlinkRank,
    EndRank
};

// Order is the event's index at creation; it breaks ties so that events of equal tick and rank
// keep the order they were made in.
struct TRanked {
    TMIDIObject Event;
    int Rank = ChannelRank;
    std::size_t Order = 0;
};

// One file event with its track and index, so that the merged order can sort across tracks; Event
// points into the song, which must outlive the vector.
struct TMerged {
    int64_t Tick;
    std::size_t Track;
    std::size_t Index;
    const TSmfEvent* Event;
};

// Unit is the denominator's note value (4 for a quarter); BeatTicks is the spacing of the lamps,
// not always a Unit note.
struct TSignature {
    int32_t Tick; // where its first bar begins
    int32_t Beats;
    int32_t Unit;
    int32_t BeatTicks;
};

// A meta event's type and data; nullopt for a malformed one.
struct TMeta {
    uint8_t Type;
    std::vector<uint8_t> Data;
};

// The length is a variable-length number of at most four bytes, seven bits each, the high bit set
// on all but the last. A length that runs past the bytes gives nullopt; bytes after the data are
// ignored.
std::optional<TMeta> ReadMeta(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 3 || bytes[0] != 0xFF)
        return std::nullopt;
    std::size_t at = 2;
    uint64_t length = 0;
    for (int i = 0; i < 4 && at < bytes.size(); ++i) {
        const uint8_t b = bytes[at++];
        length = length << 7 | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    // The loop stops with at no greater than bytes.size(), so this subtraction cannot wrap.
    if (length > bytes.size() - at)
        return std::nullopt;
    return TMeta{bytes[1], std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                bytes.begin() + static_cast<std::ptrdiff_t>(at + length))};
}

std::string Text(const std::vector<uint8_t>& data) { return std::string(data.begin(), data.end()); }

std::string Trimmed(std::string text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && blank(text[first]))
        ++first;
    return text.substr(first);
}

// Lowers only A to Z, with no locale, so marker names compare without regard to case; UTF-8 bytes
// pass unchanged.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A time signature as lamps: the beat is the metronome click the file names
// where whole clicks fill the bar (a dotted quarter in 6/8 and 12/8), else
// the denominator's note. Nullopt for a denominator the ticks cannot divide.
std::optional<TSignature> SignatureOf(int32_t tick, const std::vector<uint8_t>& data)
{
    // data[1] is the denominator as a power of two; a zero numerator or a power above 6 is
    // refused.
    if (data.size() < 2 || data[0] == 0 || data[1] > 6)
        return std::nullopt;
    const int32_t unit = 1 << data[1];
    const int32_t barTicks = data[0] * WholeTicks / unit;
    int32_t beatTicks = WholeTicks / unit;
    if (data.size() >= 3 && data[2] > 0) {
        // For 6/8 with a click of 36: unit 8, barTicks 6 x 384 / 8 = 288, beatTicks 48; clickTicks
        // 36 x 96 / 24 = 144 divides 288, so the beat becomes 144 and the bar shows two lamps. A
        // click that is no whole number of ticks, or does not fill the bar exactly, leaves the
        // denominator's note.
        const int32_t clickTicks = data[2] * QuarterTicks / 24;
        if (data[2] * QuarterTicks % 24 == 0 && clickTicks > 0 && barTicks % clickTicks == 0)
            beatTicks = clickTicks;
    }
    return TSignature{tick, data[0], unit, beatTicks};
}

int32_t BarTicks(const TSignature& s) { return s.Beats * WholeTicks / s.Unit; }

void AddLamps(const std::vector<TSignature>& signatures, int32_t end, std::optional<int32_t> loopStart,
              std::vector<TRanked>& out, int32_t& bars)
{
    // Writes one blink per beat of each signature up to the next one (or end), lamp number as key,
    // accented on a bar's first beat, and counts the bars into `bars`. The numbering restarts at
    // each signature.
    int32_t lamp = 0;
    int32_t barInCycle = 0;
    bars = 0;
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        const TSignature& s = signatures[i];
        const int32_t until = i + 1 < signatures.size() ? signatures[i + 1].Tick : end;
        const int32_t lampsPerBar = BarTicks(s) / s.BeatTicks;
        // The lamps count through phrases of 1, 2, 4 or 8 bars, as many as
        // the sixteen lamps hold.
        int32_t barsPerCycle = 1;
        // For 4/4 (four lamps a bar) this stops at 4 bars, since 4 x 2 x 4 = 32 exceeds 16; 6/8
        // with two lamps gets 8 bars; a bar of more than 8 lamps stays at 1.
        while (barsPerCycle * 2 * lampsPerBar <= MaxLamps)
            barsPerCycle *= 2;
        barInCycle = 0;
        lamp = 0;
        for (int32_t bar = s.Tick; bar < until; bar += BarTicks(s)) {
            // A loop start on a barline begins a new phrase, so each pass of the loop starts on
            // lamp 1; a loop start inside a bar matches no bar tick and resets nothing.
            if (loopStart && bar == *loopStart)
                barInCycle = 0;
            if (barInCycle == 0)
                lamp = 0;
            // A bar cut short by the next signature or the end loses its beats at or past `until`,
            // yet still counts as a bar.
            for (int32_t beat = 0; beat < lampsPerBar && bar + beat * s.BeatTicks < until; ++beat) {
                out.push_back(
                    {TMIDIObject(bar + beat * s.BeatTicks, StatusBlink, lamp % MaxLamps + 1, beat == 0),
                     BlinkRank, out.size()});
                ++lamp;
            }
            barInCycle = (barInCycle + 1) % barsPerCycle;
            ++bars;
        }
    }
}

// The end of the last bar that the ticks reach into.
int32_t BarEnd(const std::vector<TSignature>& signatures, int32_t last)
{
    // The signature in force is the last one starting at or before `last`; this needs signatures
    // sorted by Tick with one at tick 0, which ImportSong ensures before calling.
    const TSignature& s =
        *std::prev(std::upper_bound(signatures.begin(), signatures.end(), last,
                                    [](int32_t t, const TSignature& x) { return t < x.Tick; }));
    const int32_t bar = BarTicks(s);
    const int32_t into = last - s.Tick;
    // In 4/4 (384 a bar): last 400 gives (400 + 383) / 384 = 2 bars, so 768; last 384 gives 384;
    // last 0 still gives one whole bar, 384.
    return s.Tick + std::max(1, (into + bar - 1) / bar) * bar;
}

// Appends "count name" with a comma between items and counts the items; a count of zero or less
// adds nothing.
void Count(std::string& text, int32_t count, const char* one, const char* many, int& items)
{
    if (count <= 0)
        return;
    if (!text.empty())
        text += ", ";
    text += std::to_string(count) + " " + (count == 1 ? one : many);
    ++items;
}

} // namespace

bool ImportSong(const TSmfSong& song, TImportedExample& example, std::string& reason)
{
    // Events are filled only at the very end, so on a false return `example` holds no events and
    // `reason` says why.
    example = TImportedExample{};
    if (song.TicksPerQuarter <= 0) {
        reason = "it counts time in SMPTE frames, not in beats";
        return false;
    }
    std::vector<TMerged> merged;
    for (std::size_t t = 0; t < song.Tracks.size(); ++t)
        for (std::size_t i = 0; i < song.Tracks[t].Events.size(); ++i)
            merged.push_back({song.Tracks[t].Events[i].Tick, t, i, &song.Tracks[t].Events[i]});
    // Stable sort by tick, then track, keeps each track's own order within a tick, so the pairing
    // below sees a note's on before its off at one tick.
    std::stable_sort(merged.begin(), merged.end(), [](const TMerged& a, const TMerged& b) {
        return a.Tick != b.Tick ? a.Tick < b.Tick : a.Track < b.Track;
    });

    const int64_t division = song.TicksPerQuarter;
    auto scale = [&](int64_t tick) {
        // Rescales to the player's ticks, rounding halves up; negative ticks become 0. At 480 a
        // quarter, tick 3 gives (288 + 240) / 480 = 1 and tick 2 gives 0, so close file ticks may
        // merge.
        return (std::max<int64_t>(tick, 0) * QuarterTicks + division / 2) / division;
    };
    // The last merged event has the largest tick, so checking it suffices; it also keeps the int32
    // casts below in range.
    if (!merged.empty() && scale(merged.back().Tick) > MaxTicks) {
        reason = "it is longer than an example can be (2000 bars of 4/4)";
        return false;
    }

    std::vector<TRanked> out;
    std::vector<TSignature> signatures;
    std::optional<int32_t> loopStart, loopEnd, cue;
    std::string firstTrackName;
    bool tempoSeen = false;
    bool onlyDrums = true;
    bool anyNote = false;
    int32_t last = 0;
    // Sounding notes per channel and key: the ticks of their ons, oldest first.
    std::map<std::pair<int, int>, std::vector<int32_t>> sounding;
    TImportLosses& losses = example.Losses;

    for (const TMerged& m : merged) {
        const std::vector<uint8_t>& b = m.Event->Bytes;
        const int32_t tick = static_cast<int32_t>(scale(m.Tick));
        if (b.empty())
            continue;
        const uint8_t status = b[0];
        if (status == 0xFF) {
            const std::optional<TMeta> meta = ReadMeta(b);
            if (!meta)
                continue;
            // Any readable meta, even one ignored below, stretches the example to its tick, so an
            // end-of-track meta sets how long the example runs.
            last = std::max(last, tick);
            if (meta->Type == MetaTempo && meta->Data.size() >= 3) {
                // 500,000 microseconds a quarter gives exactly 120 and no loss; 700,000 gives
                // 85.7, rounded to 86, whose 697,674 differs, so it counts as rounded. A zero
                // counts as 255.
                const int32_t micros = meta->Data[0] << 16 | meta->Data[1] << 8 | meta->Data[2];
                const double exact = micros > 0 ? MicrosPerMinute / micros : 255.0;
                const int32_t bpm = std::clamp(static_cast<int32_t>(std::lround(exact)), 1, 255);
                // A whole tempo is written as its microseconds rounded.
                if (std::lround(MicrosPerMinute / bpm) != micros)
                    ++losses.RoundedTempos;
                // Only the first tempo in time order becomes the example's tempo; every tempo also
                // stays as an event.
                if (!tempoSeen)
                    example.Tempo = bpm;
                tempoSeen = true;
                out.push_back({TMIDIObject(tick, StatusTempo, bpm, 0), TempoRank, out.size()});
            } else if (meta->Type == MetaTimeSignature) {
                if (const std::optional<TSignature> s = SignatureOf(tick, meta->Data)) {
                    // Of two signatures on one tick the later in merged order wins, keeping the
                    // list one per tick and sorted.
                    if (!signatures.empty() && signatures.back().Tick == tick)
                        signatures.back() = *s;
                    else
                        signatures.push_back(*s);
                } else {
                    ++losses.IgnoredSignatures;
                }
            } else if (meta->Type == MetaTrackName && firstTrackName.empty()) {
                firstTrackName = Trimmed(Text(meta->Data));
            } else if (meta->Type == MetaMarker) {
                const std::string name = Lower(Trimmed(Text(meta->Data)));
                // Only the first loop start counts, and a loop end only after it and strictly
                // later.
                if (name == "loop start" && !loopStart)
                    loopStart = tick;
                else if (name == "loop end" && loopStart && !loopEnd && tick > *loopStart)
                    loopEnd = tick;
            } else if (meta->Type == MetaCuePoint && !cue) {
                // The first cue point serves as the loop start only when no loop start marker
                // exists.
                cue = tick;
            }
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            ++losses.SysEx;
            continue;
        }
        // Statuses above 0xF0 and first bytes below 0x80 (no status byte) are dropped and counted
        // together.
        if (status > 0xF0 || status < 0x80) {
            ++losses.SystemMessages;
            continue;
        }
        const int kind = status & 0xF0;
        const int channel = status & 0x0F;
        const uint8_t key = b.size() > 1 ? b[1] & 0x7F : 0;
        const uint8_t value = b.size() > 2 ? b[2] & 0x7F : 0;
        if (kind == StatusPitchBend) {
            ++losses.PitchBends;
            continue;
        }
        if (kind == StatusKeyPressure || kind == StatusChannelPressure) {
            ++losses.Aftertouch;
            continue;
        }
        // Program changes at tick 0 are kept; later ones are dropped.
        if (kind == StatusProgramChange && tick > 0) {
            ++losses.LatePrograms;
            continue;
        }
        // Only kept channel events (and readable metas above) extend `last`, so dropped messages
        // never lengthen the example.
        last = std::max(last, tick);
        // A note on of velocity 0 falls through to the off branch below.
        if (kind == StatusNoteOn && value > 0) {
            sounding[{channel, key}].push_back(tick);
            anyNote = true;
            if (channel != DrumChannel)
                onlyDrums = false;
            out.push_back({TMIDIObject(tick, status, key, value), ChannelRank, out.size()});
            continue;
        }
        if (kind == StatusNoteOn || kind == StatusNoteOff) {
            // An off ends the oldest sounding on of its channel and key, and is written as a note
            // off of velocity 0. If it lies on the on's tick, LateOffRank sorts it after the on;
            // NoteOffRank would put it before and leave the note hanging.
            std::vector<int32_t>& ons = sounding[{channel, key}];
            if (ons.empty()) {
                ++losses.UnpairedNoteOffs;
                continue;
            }
            const int32_t onTick = ons.front();
            ons.erase(ons.begin());
            out.push_back({TMIDIObject(tick, StatusNoteOff | channel, key, 0),
                           onTick == tick ? LateOffRank : NoteOffRank, out.size()});
            continue;
        }
        // Other channel messages (controllers, program changes at tick 0) pass with their data
        // masked to seven bits.
        out.push_back({TMIDIObject(tick, status, key, value), ChannelRank, out.size()});
    }

    if (out.empty() && !anyNote) {
        reason = "it holds no notes, tempos or other events an example can play";
        return false;
    }

    // Without a signature at tick 0 the song starts in 4/4 with quarter lamps, so BarEnd and
    // AddLamps always find one in force.
    if (signatures.empty() || signatures.front().Tick > 0)
        signatures.insert(signatures.begin(), TSignature{0, 4, 4, QuarterTicks});
    // Every note still sounding gets its off at the end of the last bar, ranked after an on on
    // that same tick.
    const int32_t end = BarEnd(signatures, last);
    for (auto& [note, ons] : sounding)
        for (int32_t on : ons) {
            out.push_back({TMIDIObject(end, StatusNoteOff | note.first, note.second, 0),
                           on == end ? LateOffRank : NoteOffRank, out.size()});
            ++losses.HangingNotes;
        }
    // A missing end marker makes the loop run to the end; a start at or past the end gives no
    // loop.
    if (!loopStart && cue && *cue < end)
        loopStart = cue;
    if (loopStart && !loopEnd && *loopStart < end)
        loopEnd = end;
    if (loopStart && loopEnd) {
        out.push_back({TMIDIObject(*loopStart, StatusLoopStart, 0, 0), LoopStartRank, out.size()});
        out.push_back({TMIDIObject(*loopEnd, StatusLoopEnd, 0, 0), LoopEndRank, out.size()});
    } else {
        // Without a whole loop the start is dropped, so AddLamps restarts no phrase for a loop
        // never played.
        loopStart.reset();
    }
    AddLamps(signatures, end, loopStart, out, example.Bars);
    out.push_back({TMIDIObject(end, StatusEndMark, 0, 0), EndRank, out.size()});
    if (!tempoSeen)
        out.push_back({TMIDIObject(0, StatusTempo, DefaultTempo, 0), TempoRank, out.size()});

    // Final order: tick, then rank (tempo, early offs, loop end, loop start, channel events, late
    // offs, lamps, end mark), then creation. So notes ending at a loop end stop before the jump.
    std::stable_sort(out.begin(), out.end(), [](const TRanked& a, const TRanked& b) {
        if (a.Event.Ticker != b.Event.Ticker)
            return a.Event.Ticker < b.Event.Ticker;
        if (a.Rank != b.Rank)
            return a.Rank < b.Rank;
        return a.Order < b.Order;
    });
    for (const TRanked& r : out)
        example.Events.push_back(r.Event);
    example.Caption = firstTrackName;
    example.MeterBeats = signatures.front().Beats;
    example.MeterUnit = signatures.front().Unit;
    // Groove needs at least one note, every note on DrumChannel and no more than MaxGrooveBars
    // bars.
    example.Kind =
        anyNote && onlyDrums && example.Bars <= MaxGrooveBars ? TImportKind::Groove : TImportKind::Song;
    return true;
}

// Two pending pitch bends and one rounded tempo give "Left out: 2 pitch bends. Changed: 1 tempo
// rounded to whole beats per minute."; no losses give an empty string.
std::string LossReport(const TImportLosses& losses)
{
    std::string text;
    int items = 0;
    Count(text, losses.PitchBends, "pitch bend", "pitch bends", items);
    Count(text, losses.Aftertouch, "aftertouch message", "aftertouch messages", items);
    Count(text, losses.SysEx, "SysEx message", "SysEx messages", items);
    Count(text, losses.LatePrograms, "program change after the start", "program changes after the start",
          items);
    Count(text, losses.SystemMessages, "system message", "system messages", items);
    Count(text, losses.UnpairedNoteOffs, "note off without its note", "note offs without their notes", items);
    Count(text, losses.IgnoredSignatures, "time signature with an unusable denominator",
          "time signatures with an unusable denominator", items);
    std::string changed;
    int changedItems = 0;
    Count(changed, losses.RoundedTempos, "tempo rounded to whole beats per minute",
          "tempos rounded to whole beats per minute", changedItems);
    Count(changed, losses.HangingNotes, "note still sounding at the end was ended there",
          "notes still sounding at the end were ended there", changedItems);
    std::string report;
    if (items > 0)
        report = "Left out: " + text + ".";
    if (changedItems > 0)
        report += std::string(report.empty() ? "" : " ") + "Changed: " + changed + ".";
    return report;
}

std::string ExampleFileText(const TImportedExample& example)
{
    std::string caption;
    // Quotes, angle brackets and control bytes are dropped so the caption cannot end its attribute
    // or tag; bytes from 0x80 up (UTF-8) stay.
    for (char c : example.Caption)
        if (c != '"' && static_cast<unsigned char>(c) >= 0x20 && c != '<' && c != '>')
            caption += c;
    std::string text;
    text.reserve(64 * (example.Events.size() + 2));
    text += "<EXAMPLE NAME=\"" + caption + "\" METER=\"" + std::to_string(example.MeterBeats) + "/" +
            std::to_string(example.MeterUnit) + "\" TEMPO=\"" + std::to_string(example.Tempo) + "\">\r\n";
    // One element per event, each line ending in CR LF; the end mark and every other status go out
    // as NOTE elements with their own status.
    for (const TMIDIObject& e : example.Events) {
        const std::string tick = std::to_string(e.Ticker);
        const std::string status = std::to_string(e.Status);
        if (e.Status == StatusTempo)
            text +=
                "  <TEMPO TICKER=\"" + tick + "\" STATUS=\"16\" KEY=\"" + std::to_string(e.Key) + "\"/>\r\n";
        else if (e.Status == StatusBlink)
            text += "  <BLINK TICKER=\"" + tick + "\" STATUS=\"19\" KEY=\"" + std::to_string(e.Key) +
                    "\" VALUE=\"" + std::to_string(e.Value) + "\"/>\r\n";
        else if (e.Status == StatusLoopStart || e.Status == StatusLoopEnd)
            text += "  <LOOP TICKER=\"" + tick + "\" STATUS=\"" + status + "\"/>\r\n";
        else
            text += "  <NOTE TICKER=\"" + tick + "\" STATUS=\"" + status + "\" KEY=\"" +
                    std::to_string(e.Key) + "\" VALUE=\"" + std::to_string(e.Value) + "\"/>\r\n";
    }
    text += "</EXAMPLE>\r\n";
    return text;
}

std::string CaptionForName(const std::string& caption, const std::string& fallback)
{
    constexpr std::size_t MaxBytes = 60;
    std::string out;
    for (std::size_t i = 0; i < caption.size();) {
        const unsigned char c = static_cast<unsigned char>(caption[i]);
        // The lead byte gives the length: 0xxxxxxx one, 110xxxxx two, 1110xxxx three, 11110xxx
        // four; any other lead byte, or a following byte not of the form 10xxxxxx, drops just that
        // byte.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool whole = length > 0 && i + length <= caption.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(caption[i + k]) & 0xC0) == 0x80;
        if (!whole) { // not UTF-8: the byte is left out
            ++i;
            continue;
        }
        std::string piece = caption.substr(i, length);
        i += length;
        if (length == 1) {
            const char ch = piece[0];
            if (c < 0x20 || c == 0x7F || ch == '"' || ch == '<' || ch == '>' || ch == '|' || ch == '*' ||
                ch == '?' || ch == ':')
                continue;
            if (ch == '/' || ch == '\\')
                piece = "-";
            if (ch == '_')
                piece = " ";
        }
        // Stops at the first piece that would pass 60 bytes, so no multibyte character is cut in
        // half.
        if (out.size() + piece.size() > MaxBytes)
            break;
        out += piece;
    }
    out = Trimmed(out);
    while (!out.empty() && out.front() == '.')
        out.erase(out.begin());
    // An empty result takes the fallback, cleaned the same way; "Imported" survives cleaning, so
    // the recursion ends.
    return out.empty() ? (fallback.empty() ? std::string("Imported") : CaptionForName(fallback, "Imported"))
                       : out;
}

namespace {

// Writes seven-bit groups, most significant first, with the high bit on all but the last: 200
// becomes 0x81 0x48. Five groups hold any 32-bit value.
void PutVarLength(std::vector<uint8_t>& bytes, uint32_t value)
{
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value > 0);
    while (n-- > 0)
        bytes.push_back(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
}

TSmfEvent Meta(int64_t tick, uint8_t type, const std::vector<uint8_t>& data)
{
    TSmfEvent event{tick, {0xFF, type}};
    PutVarLength(event.Bytes, static_cast<uint32_t>(data.size()));
    event.Bytes.insert(event.Bytes.end(), data.begin(), data.end());
    return event;
}

TSmfEvent MetaText(int64_t tick, uint8_t type, const std::string& text)
{
    return Meta(tick, type, std::vector<uint8_t>(text.begin(), text.end()));
}

// The bars the beat lamps show: where each begins, its length, its lamps.
struct TLampBar {
    int32_t Tick;
    int32_t Length;
    int32_t Lamps;
};

std::vector<uint8_t> SignatureData(const TLampBar& bar)
{
    // Four lamps in a 384-tick bar: power 2 fills it with 4 quarters, 4 / 4 lamps even, so 4/4.
    // Two lamps in 288: power 2 gives 3 quarters, odd for 2 lamps; power 3 gives 6 eighths, so
    // 6/8. Five lamps in 384 fit no power up to 6 and fall back to 4/4.
    const int32_t beat = bar.Length / bar.Lamps;
    // The longest note value, a quarter at most, that fills the bar in whole
    // notes of it with each lamp on one of them: 4 lamps of quarters are 4/4,
    // 2 lamps of dotted quarters 6/8, 7 lamps of eighths 7/8. Lamps that fit
    // no note value leave the one that fills the bar.
    auto fills = [&](int32_t power) { return bar.Length * (1 << power) % WholeTicks == 0; };
    auto holdsLamps = [&](int32_t power) { return bar.Length * (1 << power) / WholeTicks % bar.Lamps == 0; };
    int32_t power = 2;
    while (power < 6 && !(fills(power) && holdsLamps(power)))
        ++power;
    if (!(fills(power) && holdsLamps(power)))
        for (power = 2; power < 6 && !fills(power);)
            ++power;
    const int32_t numerator = bar.Length * (1 << power) / WholeTicks;
    // Clocks per lamp at 24 a quarter: a 144-tick beat gives 36. A beat of no whole number of
    // clocks, or lamps that split the bar unevenly, get 24.
    int32_t clocks = beat * 24 / QuarterTicks;
    if (beat * 24 % QuarterTicks != 0 || bar.Length % bar.Lamps != 0)
        clocks = 24;
    return {static_cast<uint8_t>(std::clamp(numerator, 1, 255)), static_cast<uint8_t>(power),
            static_cast<uint8_t>(std::clamp(clocks, 1, 255)), 8};
}

std::vector<TLampBar> LampBars(const std::vector<TMIDIObject>& events, int32_t end)
{
    // Lamps on one tick count once; each accented lamp opens a bar that runs to the next accent.
    // Lamps before the first accent belong to no bar.
    std::vector<int32_t> accents;
    std::vector<int32_t> lamps;
    for (const TMIDIObject& e : events)
        if (e.Status == StatusBlink) {
            if (!lamps.empty() && lamps.back() == e.Ticker)
                continue;
            if (e.Value != 0)
                accents.push_back(static_cast<int32_t>(lamps.size()));
            lamps.push_back(e.Ticker);
        }
    std::vector<TLampBar> bars;
    for (std::size_t a = 0; a < accents.size(); ++a) {
        const int32_t first = accents[a];
        const int32_t next = a + 1 < accents.size() ? accents[a + 1] : static_cast<int32_t>(lamps.size());
        const int32_t count = next - first;
        int32_t length = 0;
        if (a + 1 < accents.size())
            length = lamps[next] - lamps[first];
        else if (!bars.empty() && bars.back().Lamps == count)
            length = bars.back().Length;
        else
            length = std::max(end, lamps[next - 1] + 1) - lamps[first];
        if (length > 0 && count > 0)
            bars.push_back({lamps[first], length, count});
    }
    return bars;
}

void AddSignatures(TSmfTrack& track, const std::vector<TMIDIObject>& events, int32_t end)
{
    std::optional<std::vector<uint8_t>> signature;
    // A signature is written at a bar's start only where its data differs from the bar before, so
    // a steady meter gives one meta.
    for (const TLampBar& bar : LampBars(events, end)) {
        std::vector<uint8_t> data = SignatureData(bar);
        if (!signature || *signature != data)
            track.Events.push_back(Meta(bar.Tick, MetaTimeSignature, data));
        signature = data;
    }
}

TSmfEvent TempoMeta(int64_t tick, int32_t tempo)
{
    // Below about 3.6 quarters a minute the quarter is longer than the
    // event's 24 bits hold: the slowest the format can say is written.
    constexpr long SlowestMicros = 0xFFFFFF;
    // tempo must be 1 or more: 120 gives 500,000 microseconds a quarter.
    const auto micros = static_cast<uint32_t>(std::min(std::lround(MicrosPerMinute / tempo), SlowestMicros));
    return Meta(tick, MetaTempo,
                {static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
                 static_cast<uint8_t>(micros)});
}

TSmfEvent ChannelEvent(int64_t tick, uint8_t status, uint8_t key, uint8_t value)
{
    TSmfEvent event{tick, {status, static_cast<uint8_t>(key & 0x7F)}};
    const int kind = status & 0xF0;
    // Program change and channel pressure carry one data byte; the rest carry two.
    if (kind != StatusProgramChange && kind != StatusChannelPressure)
        event.Bytes.push_back(value & 0x7F);
    return event;
}

// The tempo track and the track of channel messages as a format-1 song at
// 96 ticks a quarter, each track in time order and ended at `end`.
TSmfSong TwoTrackSong(TSmfTrack tempoTrack, TSmfTrack noteTrack, int32_t end)
{
    TSmfSong song;
    song.Format = 1;
    song.TicksPerQuarter = QuarterTicks;
    // A track's events must not go back in time.
    for (TSmfTrack* track : {&tempoTrack, &noteTrack}) {
        // Sorting by tick alone, stably, keeps the order of events within a tick, so an imported
        // example's ranked order carries into the file; end-of-track goes last at `end`.
        std::stable_sort(track->Events.begin(), track->Events.end(),
                         [](const TSmfEvent& a, const TSmfEvent& b) { return a.Tick < b.Tick; });
        track->Events.push_back(Meta(end, MetaEndOfTrack, {}));
    }
    song.Tracks.push_back(std::move(tempoTrack));
    song.Tracks.push_back(std::move(noteTrack));
    return song;
}

} // namespace

TSmfSong ExportSong(const std::vector<TMIDIObject>& source, const TExportOptions& options)
{
    // The loop played out: the section repeated as often as asked.
    std::vector<TMIDIObject> events;
    std::optional<std::size_t> startAt, endAt;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i].Status == StatusLoopStart && !startAt)
            startAt = i;
        else if (source[i].Status == StatusLoopEnd && startAt && !endAt)
            endAt = i;
    }
    if (startAt && endAt && options.LoopCount > 0) {
        // The section is copied LoopCount more times, each shifted by length, and the loop end
        // with all after it moves by LoopCount x length. For a loop 384 to 768 and LoopCount 2,
        // the section plays at 384, 768 and 1152 and the loop end sits at 1536.
        const int32_t length = source[*endAt].Ticker - source[*startAt].Ticker;
        events.assign(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(*endAt));
        for (int32_t pass = 1; pass <= options.LoopCount; ++pass)
            for (std::size_t i = *startAt + 1; i < *endAt; ++i) {
                TMIDIObject e = source[i];
                e.Ticker += pass * length;
                events.push_back(e);
            }
        for (std::size_t i = *endAt; i < source.size(); ++i) {
            TMIDIObject e = source[i];
            e.Ticker += options.LoopCount * length;
            events.push_back(e);
        }
    } else {
        events = source;
    }

    TSmfTrack tempoTrack, noteTrack;
    int32_t end = 0;
    for (const TMIDIObject& e : events)
        end = std::max(end, e.Ticker);
    if (!options.Caption.empty())
        tempoTrack.Events.push_back(MetaText(0, MetaTrackName, options.Caption));
    AddSignatures(tempoTrack, events, end);
    // Only the first loop start and the first loop end become markers, the pair ImportSong reads
    // back as the loop.
    bool looped = false;
    for (const TMIDIObject& e : events) {
        const int64_t tick = std::max(e.Ticker, 0);
        // A tempo of 0 or less is skipped, which also keeps TempoMeta from dividing by zero.
        if (e.Status == StatusTempo && e.Key > 0) {
            tempoTrack.Events.push_back(TempoMeta(tick, e.Key));
        } else if (e.Status == StatusLoopStart && !looped) {
            tempoTrack.Events.push_back(MetaText(tick, MetaMarker, "loop start"));
        } else if (e.Status == StatusLoopEnd && !looped) {
            tempoTrack.Events.push_back(MetaText(tick, MetaMarker, "loop end"));
            looped = true;
        } else if (e.Status >= StatusNoteOff && e.Status < 0xF0) {
            noteTrack.Events.push_back(ChannelEvent(tick, e.Status, e.Key, e.Value));
        }
    }
    return TwoTrackSong(std::move(tempoTrack), std::move(noteTrack), end);
}

TSmfSong ExportPlayedSong(const std::vector<TPlayEvent>& played, const TPlayedExportOptions& options)
{
    // Virtual time to ticks, along the tempo map as it is made: each tempo
    // holds from the tick where it was set, at the player's 96 ticks a quarter.
    constexpr int64_t NsPerTickAtTempoOne = 60'000'000'000 / QuarterTicks;
    int32_t tempo = std::max(options.StartTempo, 1);
    int64_t fromNs = options.FirstTickNs;
    int64_t fromTick = 0;
    auto tickAt = [&](int64_t ns) {
        // Times before the segment's start count as its start.
        const int64_t since = std::max<int64_t>(ns - fromNs, 0);
        const int64_t whole = since / NsPerTickAtTempoOne;
        const int64_t rest = since % NsPerTickAtTempoOne;
        // Splitting into whole periods and a rest keeps the product with tempo from overflowing.
        // One second at 120: whole 1, rest 375,000,000, so 120 + (45,000,000,000 + 312,500,000) /
        // 625,000,000 = 192 ticks, two quarters.
        return fromTick + whole * tempo + (rest * tempo + NsPerTickAtTempoOne / 2) / NsPerTickAtTempoOne;
    };

    TSmfTrack tempoTrack, noteTrack;
    if (!options.Caption.empty())
        tempoTrack.Events.push_back(MetaText(0, MetaTrackName, options.Caption));
    tempoTrack.Events.push_back(TempoMeta(0, tempo));
    std::vector<TMIDIObject> lamps;
    int64_t end = 0;
    bool ended = false;
    for (const TPlayEvent& e : played) {
        // Clamped so that the int32 casts below stay in range.
        const int64_t tick = std::min<int64_t>(tickAt(e.Ns), INT32_MAX);
        if (!ended)
            end = std::max(end, tick);
        if (e.Kind == TPlayEvent::TKind::Midi) {
            // The packed message holds the status in its low byte and the two data bytes above it,
            // as the shifts read them.
            const auto status = static_cast<uint8_t>(e.Message);
            if (status >= StatusNoteOff && status < 0xF0)
                noteTrack.Events.push_back(ChannelEvent(tick, status, static_cast<uint8_t>(e.Message >> 8),
                                                        static_cast<uint8_t>(e.Message >> 16)));
            continue;
        }
        // A tempo or trainer change to a new value starts a segment at the event's tick and time;
        // earlier ticks keep the old tempo. The tempo at tick 0 pushed above guarantees a back()
        // below.
        if ((e.Code == PN_TEMPO || e.Code == PN_TRAINER) && e.Value > 0 && e.Value != tempo) {
            fromNs = std::max(e.Ns, options.FirstTickNs);
            fromTick = tick;
            tempo = e.Value;
            // A second tempo at the same tick replaces the first.
            if (tempoTrack.Events.back().Tick == tick && tempoTrack.Events.back().Bytes[1] == MetaTempo)
                tempoTrack.Events.pop_back();
            tempoTrack.Events.push_back(TempoMeta(tick, tempo));
        } else if (e.Code == PN_BLINK) {
            TMIDIObject lamp;
            lamp.Ticker = static_cast<int32_t>(tick);
            lamp.Status = StatusBlink;
            lamp.Key = static_cast<uint8_t>(BlinkLamp(e.Value));
            // The muted flag is masked out of the accent, so a lamp that carries only it counts as
            // unaccented.
            lamp.Value = static_cast<uint8_t>((BlinkAccent(e.Value) & ~BlinkMutedFlag) != 0);
            lamps.push_back(lamp);
        } else if (e.Code == PN_END) {
            // What is sent after the end (the stop's silencing) ends there too.
            ended = true;
        }
    }
    // Notes sent after PN_END, which no longer moves `end`, are pulled back to it, so no note lies
    // past end-of-track.
    for (TSmfEvent& event : noteTrack.Events)
        event.Tick = std::min(event.Tick, end);
    AddSignatures(tempoTrack, lamps, static_cast<int32_t>(end));
    return TwoTrackSong(std::move(tempoTrack), std::move(noteTrack), static_cast<int32_t>(end));
}
