/*
 * Builds, checks, stores and reads back click-track designs: a bar of beats, each with a level and
 * a subdivision count, plus optional accent groups and a second polyrhythm voice.
 * ClickDesignEvents turns a design into the play list of drum-channel events with lamp events and
 * a pass-end marker. ClickDesignText and ClickDesignFromText turn a design into a line of
 * key=value words and back. ReadClickDesign takes a design from the DESIGN attribute of an example
 * file's header, or rebuilds one from the notes when there is none. Each of these entry points
 * runs the design through Sanitized, which forces every field into its allowed range.
 */
#include "click_design.h"

#include <algorithm>
#include <fstream>
#include <numeric>
#include <sstream>

#include "example_file.h"
#include "midi_message.h"

namespace {

constexpr uint8_t DrumNoteOn = 0x99;
constexpr uint8_t DrumNoteOff = 0x89;
constexpr uint8_t DrumControl = 0xB9;
constexpr uint8_t DrumProgram = 0xC9;
// The play list's pseudo-status that marks where a pass ends.
constexpr uint8_t StatusPassEnd = 20;

// The Accent, Normal and Soft velocities are above the thresholds RebuiltDesign uses (110 and 80),
// so a design written out and rebuilt from its notes gets its levels back.
constexpr int32_t AccentVelocity = 124;
constexpr int32_t NormalVelocity = 100;
constexpr int32_t SoftVelocity = 70;
constexpr int32_t SubdivisionVelocity = 56;
constexpr int32_t PolyFirstVelocity = 112;
constexpr int32_t PolyVelocity = 92;
// A click sounds at most this long (a drum note needs no length, but every
// note gets its off).
constexpr int32_t MaxClickTicks = 24;

// Indexed by the level's underlying value, so their order must match TBeatLevel. NextLevel cycles
// through as many levels as there are letters.
constexpr char LevelLetters[] = {'A', 'N', 'S', 'X'};

struct TUnitName {
    TBeatUnit Unit;
    const char* Word;
    int32_t Ticks;
};
constexpr TUnitName UnitNames[] = {{TBeatUnit::Quarter, "quarter", TicksPerQuarter},
                                   {TBeatUnit::Eighth, "eighth", TicksPerQuarter / 2},
                                   {TBeatUnit::DottedQuarter, "dotted-quarter", TicksPerQuarter * 3 / 2}};

// A unit that is not in the table gets the quarter entry.
const TUnitName& NameOf(TBeatUnit unit)
{
    for (const TUnitName& name : UnitNames)
        if (name.Unit == unit)
            return name;
    return UnitNames[0];
}

// Only one to six decimal digits are accepted, so std::stoi cannot throw or overflow (at most
// 999999). A sign, a space or empty text gives the fallback, e.g. "-3" gives fallback.
int32_t ToInt(const std::string& text, int32_t fallback)
{
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fallback;
    return std::stoi(text);
}

// One click before it is paired with its off: the order puts offs before
// ons before lamps at one tick.
struct TTimed {
    int32_t Tick;
    int32_t Order;
    TMIDIObject Event;
};

// Adds the ons and offs of one voice's clicks (tick, key, velocity), each
// off halfway to the voice's next click, at most MaxClickTicks later.
void AddVoice(std::vector<TTimed>& timed, std::vector<TMIDIObject> clicks, int32_t endTick)
{
    std::stable_sort(clicks.begin(), clicks.end(),
                     [](const TMIDIObject& a, const TMIDIObject& b) { return a.Ticker < b.Ticker; });
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        const int32_t next = i + 1 < clicks.size() ? clicks[i + 1].Ticker : endTick;
        const int32_t length = std::clamp((next - clicks[i].Ticker) / 2, 1, MaxClickTicks);
        timed.push_back({clicks[i].Ticker, 1, clicks[i]});
        timed.push_back({clicks[i].Ticker + length, 0,
                         TMIDIObject(clicks[i].Ticker + length, DrumNoteOff, clicks[i].Key, 0)});
    }
}

// A note-on with velocity 0 does not count as a click.
bool IsDrumNoteOn(const TMIDIObject& e) { return e.Status == DrumNoteOn && e.Value > 0; }

// The design rebuilt from an example written without one.
TClickDesign RebuiltDesign(const TExample& example, const std::string& title)
{
    const TBarShape shape = BarShapeOf(example);
    TClickDesign design;
    design.Title = title;
    design.Unit = TBeatUnit::Quarter;
    // If several units match the shape's beat length, the last one wins; with no match the unit
    // stays quarter.
    for (const TUnitName& name : UnitNames)
        if (name.Ticks == shape.BeatTicks)
            design.Unit = name.Unit;
    const int32_t beatTicks = BeatTicks(design.Unit);
    design.Beats = std::clamp(shape.BarTicks() / beatTicks, 1, MaxDesignBeats);
    int32_t barStart = 0;
    for (const auto& e : example)
        if (e && e->Status == StatusBlink) {
            barStart = e->Ticker;
            break;
        }
    std::optional<TClickSound> sound;
    for (int32_t beat = 0; beat < design.Beats; ++beat) {
        const int32_t start = barStart + beat * beatTicks;
        const TMIDIObject* loudest = nullptr;
        std::vector<int32_t> between;
        // The loudest note-on exactly on the beat decides the level; on a tie the first one is
        // kept. Each distinct tick strictly inside the beat, from any drum note-on, counts as one
        // more subdivision.
        for (const auto& e : example) {
            if (!e || !IsDrumNoteOn(*e))
                continue;
            if (e->Ticker == start && (!loudest || e->Value > loudest->Value))
                loudest = e.get();
            if (e->Ticker > start && e->Ticker < start + beatTicks &&
                std::find(between.begin(), between.end(), e->Ticker) == between.end())
                between.push_back(e->Ticker);
        }
        const auto b = static_cast<std::size_t>(beat);
        design.Subdivisions[b] = std::clamp(static_cast<int32_t>(between.size()) + 1, 1, MaxSubdivision);
        if (!loudest) {
            design.Levels[b] = TBeatLevel::Silent;
            continue;
        }
        // The sound is taken from the first beat whose loudest key is the accent or beat key of a
        // known sound.
        if (!sound)
            for (TClickSound s : ClickSounds)
                if (ClickKeys(s).Accent == loudest->Key || ClickKeys(s).Beat == loudest->Key) {
                    sound = s;
                    break;
                }
        const TClickKeys keys = ClickKeys(sound.value_or(TClickSound::Metronome));
        // With separate accent and beat keys, the key gives Accent and the velocity tells Normal
        // from Soft. Otherwise velocity alone decides: 124 gives Accent, 100 Normal, 70 Soft.
        if (keys.Accent != keys.Beat && (loudest->Key == keys.Accent || loudest->Key == keys.Beat))
            design.Levels[b] = loudest->Key == keys.Accent ? TBeatLevel::Accent
                               : loudest->Value >= 80      ? TBeatLevel::Normal
                                                           : TBeatLevel::Soft;
        else
            design.Levels[b] = loudest->Value >= 110  ? TBeatLevel::Accent
                               : loudest->Value >= 80 ? TBeatLevel::Normal
                                                      : TBeatLevel::Soft;
    }
    design.Sound = sound.value_or(TClickSound::Metronome);
    design.Tempo = DefaultTempo;
    for (const auto& e : example)
        if (e && e->Status == StatusTempo) {
            design.Tempo = e->Key;
            break;
        }
    return design.Sanitized();
}

// The value of attribute `key` (with its '="') in a header line, if any.
std::optional<std::string> Attribute(const std::string& line, const std::string& key)
{
    const std::size_t at = line.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t from = at + key.size();
    const std::size_t to = line.find('"', from);
    if (to == std::string::npos)
        return std::nullopt;
    return line.substr(from, to - from);
}

} // namespace

TClickDesign::TClickDesign()
{
    Subdivisions.fill(1);
    Levels.fill(TBeatLevel::Normal);
    Levels[0] = TBeatLevel::Accent;
}

// Returns a copy and leaves this design unchanged.
TClickDesign TClickDesign::Sanitized() const
{
    TClickDesign clean = *this;
    clean.Title = DesignTitle(Title);
    clean.Beats = std::clamp(Beats, 1, MaxDesignBeats);
    if (std::none_of(std::begin(UnitNames), std::end(UnitNames),
                     [&](const TUnitName& name) { return name.Unit == Unit; }))
        clean.Unit = TBeatUnit::Quarter;
    const TClickDesign fresh;
    // Slots past Beats are reset to the constructor's defaults so unused beats carry no stale
    // values. Beat 0 is always in use, since Beats is at least 1.
    for (std::size_t b = 0; b < MaxDesignBeats; ++b) {
        if (static_cast<int32_t>(b) >= clean.Beats) {
            clean.Subdivisions[b] = fresh.Subdivisions[b];
            clean.Levels[b] = fresh.Levels[b];
            continue;
        }
        clean.Subdivisions[b] = std::clamp(Subdivisions[b], 1, MaxSubdivision);
        // Any level value above Silent is out of range and becomes Normal.
        if (static_cast<uint8_t>(Levels[b]) > static_cast<uint8_t>(TBeatLevel::Silent))
            clean.Levels[b] = TBeatLevel::Normal;
    }
    // Groups survive only if there are at least two, each is at least 1 and they add up to Beats.
    // For example, 3+2+2 survives for 7 beats but not for 8.
    const bool groupsFit = std::all_of(Groups.begin(), Groups.end(), [](int32_t g) { return g >= 1; }) &&
                           std::accumulate(Groups.begin(), Groups.end(), 0) == clean.Beats;
    if (!groupsFit || Groups.size() < 2)
        clean.Groups.clear();
    // Only a polyrhythm listed in DesignPolyrhythms is kept; anything else becomes the empty
    // value, which has Notes 0 and plays no second voice.
    if (std::find(std::begin(DesignPolyrhythms), std::end(DesignPolyrhythms), Poly) ==
        std::end(DesignPolyrhythms))
        clean.Poly = {};
    const auto knownSound = [](TClickSound s) {
        return std::find(std::begin(ClickSounds), std::end(ClickSounds), s) != std::end(ClickSounds);
    };
    if (!knownSound(Sound))
        clean.Sound = TClickSound::Metronome;
    if (!knownSound(PolySound))
        clean.PolySound = TClickSound::Cowbell;
    clean.Tempo = std::clamp(Tempo, LowestDesignTempo, HighestDesignTempo);
    return clean;
}

int32_t BeatTicks(TBeatUnit unit) { return NameOf(unit).Ticks; }

// A dotted-quarter beat spans three eighths, so 4 such beats give 12/8.
std::pair<int32_t, int32_t> DesignMeter(const TClickDesign& design)
{
    switch (design.Unit) {
    case TBeatUnit::Eighth:
        return {design.Beats, 8};
    case TBeatUnit::DottedQuarter:
        return {design.Beats * 3, 8};
    default:
        return {design.Beats, 4};
    }
}

TBeatLevel NextLevel(TBeatLevel level)
{
    return static_cast<TBeatLevel>((static_cast<uint8_t>(level) + 1) % std::size(LevelLetters));
}

// Sanitized may drop groups that do not fit. All levels are then reset (Soft and Silent beats are
// lost) and the first beat of each group is accented. Seven beats with 2+2+3 accent beats 0, 2 and
// 4. The start index stays below Beats because the groups add up to Beats.
void ApplyGroups(TClickDesign& design, const std::vector<int32_t>& groups)
{
    design.Groups = groups;
    design = design.Sanitized();
    for (std::size_t b = 0; b < MaxDesignBeats; ++b)
        design.Levels[b] = b == 0 ? TBeatLevel::Accent : TBeatLevel::Normal;
    int32_t start = 0;
    for (int32_t size : design.Groups) {
        design.Levels[static_cast<std::size_t>(start)] = TBeatLevel::Accent;
        start += size;
    }
}

std::string GroupsText(const std::vector<int32_t>& groups)
{
    std::string text;
    for (int32_t g : groups)
        text += (text.empty() ? "" : "+") + std::to_string(g);
    return text;
}

// The sum is not checked here; Sanitized does that against Beats.
std::optional<std::vector<int32_t>> ParseGroups(const std::string& text)
{
    std::vector<int32_t> groups;
    std::string part;
    std::istringstream in(text);
    // An empty part, as in "2++3" or "+2", goes through ToInt with fallback 0 and fails the range
    // check.
    while (std::getline(in, part, '+')) {
        part.erase(std::remove(part.begin(), part.end(), ' '), part.end());
        const int32_t size = ToInt(part, 0);
        if (size < 1 || size > MaxDesignBeats)
            return std::nullopt;
        groups.push_back(size);
    }
    // std::getline yields no empty last part after a trailing '+', so that case is caught here.
    // Empty text yields no parts at all.
    if (groups.empty() || (!text.empty() && text.back() == '+'))
        return std::nullopt;
    return groups;
}

std::string DesignTitle(const std::string& title)
{
    std::string out;
    for (std::size_t i = 0; i < title.size();) {
        const unsigned char c = static_cast<unsigned char>(title[i]);
        // The sequence length comes from the lead byte. A stray continuation byte, an unknown lead
        // byte or a cut-off sequence drops one byte, and the walk resumes at the next byte.
        const std::size_t length = c < 0x80         ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 0;
        bool whole = length > 0 && i + length <= title.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(title[i + k]) & 0xC0) == 0x80;
        if (!whole) { // not UTF-8: the byte is left out
            ++i;
            continue;
        }
        // Control characters, DEL, the quote and the angle brackets are dropped; these characters
        // delimit the header tag and its attributes.
        const bool kept = length > 1 || (c >= 0x20 && c != 0x7F && c != '"' && c != '<' && c != '>');
        // Stops before a sequence that would pass the byte limit, so a multi-byte character is
        // never cut in half.
        if (kept && out.size() + length > MaxDesignTitleBytes)
            break;
        if (kept)
            out.append(title, i, length);
        i += length;
    }
    const std::size_t first = out.find_first_not_of(' ');
    // Leading and trailing spaces are trimmed; a title that ends up empty becomes "Click".
    out =
        first == std::string::npos ? std::string() : out.substr(first, out.find_last_not_of(' ') - first + 1);
    return out.empty() ? "Click" : out;
}

// Number of bars until the polyrhythm cycle and the bar line meet again. Four beats with a cycle
// of 3 beats give 3 / gcd(4, 3) = 3 bars; with a cycle of 2 beats, 1 bar.
int32_t DesignBars(const TClickDesign& design)
{
    if (design.Poly.Notes == 0 || design.Poly.Beats <= 0)
        return 1;
    return design.Poly.Beats / std::gcd(design.Beats, design.Poly.Beats);
}

std::vector<TMIDIObject> ClickDesignEvents(const TClickDesign& raw)
{
    const TClickDesign design = raw.Sanitized();
    const int32_t beatTicks = BeatTicks(design.Unit);
    const int32_t barTicks = beatTicks * design.Beats;
    const int32_t bars = DesignBars(design);
    const int32_t endTick = barTicks * bars;

    // Everything at tick 0 comes first and stays ahead of the sorted clicks: the tempo
    // pseudo-event, then fixed controller and program settings.
    std::vector<TMIDIObject> events{
        TMIDIObject(0, StatusTempo, design.Tempo, 0), TMIDIObject(0, DrumControl, 0, 120),
        TMIDIObject(0, DrumControl, 32, 0),           TMIDIObject(0, DrumProgram, 0, 0),
        TMIDIObject(0, DrumControl, 7, 127),          TMIDIObject(0, DrumControl, 11, 110)};

    const TClickKeys keys = ClickKeys(design.Sound);
    std::vector<TMIDIObject> first;
    std::vector<TTimed> timed;
    int32_t lamp = 0;
    for (int32_t bar = 0; bar < bars; ++bar)
        for (int32_t beat = 0; beat < design.Beats; ++beat) {
            const auto b = static_cast<std::size_t>(beat);
            const int32_t start = bar * barTicks + beat * beatTicks;
            const TBeatLevel level = design.Levels[b];
            if (level != TBeatLevel::Silent) {
                const int32_t velocity = level == TBeatLevel::Accent   ? AccentVelocity
                                         : level == TBeatLevel::Normal ? NormalVelocity
                                                                       : SoftVelocity;
                first.emplace_back(start, DrumNoteOn, level == TBeatLevel::Accent ? keys.Accent : keys.Beat,
                                   velocity);
            }
            const int32_t parts = design.Subdivisions[b];
            for (int32_t k = 1; k < parts; ++k)
                first.emplace_back(start + (k * beatTicks + parts / 2) / parts, DrumNoteOn, keys.Beat,
                                   SubdivisionVelocity);
            // The lamp's key counts beats from 1 across all bars; its value is 1 only on each
            // bar's first beat.
            timed.push_back({start, 2, TMIDIObject(start, StatusBlink, ++lamp, beat == 0 ? 1 : 0)});
        }
    // Each voice is paired on its own, so a main click's off depends only on the next main click.
    AddVoice(timed, first, endTick);

    if (design.Poly.Notes > 0) {
        std::vector<TMIDIObject> second;
        const int32_t cycleTicks = design.Poly.Beats * beatTicks;
        const int32_t polyKey = ClickKeys(design.PolySound).Beat;
        // endTick is a common multiple of the bar and the cycle lengths, so the loop plays whole
        // cycles only. The first note of each cycle is louder.
        for (int32_t cycle = 0; cycle * cycleTicks < endTick; ++cycle)
            for (int32_t k = 0; k < design.Poly.Notes; ++k)
                second.emplace_back(cycle * cycleTicks +
                                        (k * cycleTicks + design.Poly.Notes / 2) / design.Poly.Notes,
                                    DrumNoteOn, polyKey, k == 0 ? PolyFirstVelocity : PolyVelocity);
        AddVoice(timed, second, endTick);
    }

    std::stable_sort(timed.begin(), timed.end(), [](const TTimed& a, const TTimed& b) {
        return a.Tick != b.Tick ? a.Tick < b.Tick : a.Order < b.Order;
    });
    for (const TTimed& t : timed)
        events.push_back(t.Event);
    // Appended after the sort, so it follows any off that lands exactly on endTick.
    events.emplace_back(endTick, StatusPassEnd, 0, 0);
    return events;
}

// Tempo and title are not written here; ReadClickDesign takes them from the file header and its
// tempo events.
std::string ClickDesignText(const TClickDesign& raw)
{
    const TClickDesign design = raw.Sanitized();
    std::string text = "beats=" + std::to_string(design.Beats) + " unit=" + NameOf(design.Unit).Word;
    if (!design.Groups.empty())
        text += " groups=" + GroupsText(design.Groups);
    std::string subdivisions, levels;
    for (std::size_t b = 0; b < static_cast<std::size_t>(design.Beats); ++b) {
        // One digit per beat; ClickDesignFromText reads digits 1 to 9 back.
        subdivisions += static_cast<char>('0' + design.Subdivisions[b]);
        levels += LevelLetters[static_cast<std::size_t>(design.Levels[b])];
    }
    text += " sub=" + subdivisions + " levels=" + levels;
    if (design.Poly.Notes > 0)
        text += " poly=" + std::to_string(design.Poly.Notes) + ":" + std::to_string(design.Poly.Beats);
    text += std::string(" sound=") + ClickSoundWord(design.Sound) +
            " poly-sound=" + ClickSoundWord(design.PolySound);
    return text;
}

// Words without '=' and unknown keys are skipped, and a repeated key overwrites the earlier one.
// An unreadable beats value keeps the default, and an unreadable poly number becomes 0.
TClickDesign ClickDesignFromText(const std::string& text)
{
    TClickDesign design;
    std::istringstream in(text);
    std::string word;
    std::vector<int32_t> groups;
    while (in >> word) {
        const std::size_t eq = word.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = word.substr(0, eq);
        const std::string value = word.substr(eq + 1);
        if (key == "beats") {
            design.Beats = ToInt(value, design.Beats);
        } else if (key == "unit") {
            for (const TUnitName& name : UnitNames)
                if (value == name.Word)
                    design.Unit = name.Unit;
        } else if (key == "groups") {
            groups = ParseGroups(value).value_or(std::vector<int32_t>{});
        } else if (key == "sub") {
            for (std::size_t b = 0; b < value.size() && b < MaxDesignBeats; ++b)
                design.Subdivisions[b] = value[b] >= '1' && value[b] <= '9' ? value[b] - '0' : 1;
        } else if (key == "levels") {
            for (std::size_t b = 0; b < value.size() && b < MaxDesignBeats; ++b) {
                const char* at = std::find(std::begin(LevelLetters), std::end(LevelLetters), value[b]);
                if (at != std::end(LevelLetters))
                    design.Levels[b] = static_cast<TBeatLevel>(at - std::begin(LevelLetters));
            }
        } else if (key == "poly") {
            const std::size_t colon = value.find(':');
            if (colon != std::string::npos)
                design.Poly = {ToInt(value.substr(0, colon), 0), ToInt(value.substr(colon + 1), 0)};
        } else if (key == "sound" || key == "poly-sound") {
            if (const std::optional<TClickSound> sound = ParseClickSound(value))
                (key == "sound" ? design.Sound : design.PolySound) = *sound;
        }
    }
    // Groups are set only after every word is read, so they are checked against the final beat
    // count whatever the word order. Unlike ApplyGroups, no accents are changed.
    design.Groups = groups;
    return design.Sanitized();
}

std::optional<TClickDesign> ReadClickDesign(const std::string& fileName, const std::string& title)
{
    TExampleSet examples;
    // A file that cannot be read, or that has no first example, gives no design.
    try {
        ReadExampleFile(fileName, examples);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (examples.Count() == 0 || !examples[0])
        return std::nullopt;
    // The header is the first line that opens an example; the designer
    // writes it, so its attributes are in the designer's spelling.
    std::ifstream file(fileName, std::ios::binary);
    std::string line;
    // Only the first "<EXAMPLE" line within the first 64 lines is read. If it has no DESIGN
    // attribute, or no header is found, the design is rebuilt from the notes.
    for (int lines = 0; lines < 64 && std::getline(file, line); ++lines) {
        if (line.rfind("<EXAMPLE", 0) != 0)
            continue;
        const std::optional<std::string> text = Attribute(line, " DESIGN=\"");
        if (!text)
            break;
        TClickDesign design = ClickDesignFromText(*text);
        // The NAME attribute wins over the given title, and the tempo comes from the example's
        // events rather than the design text; both are cleaned on their own.
        design.Title = DesignTitle(Attribute(line, " NAME=\"").value_or(title));
        design.Tempo = std::clamp(ExampleTempo(examples, 0), LowestDesignTempo, HighestDesignTempo);
        return design;
    }
    return RebuiltDesign(*examples[0], title);
}
