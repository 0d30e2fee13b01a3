// The conversion between Standard MIDI File events and examples, on songs
// built in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "engine/practice.h"
#include "midifile/smf_conversion.h"

namespace {

using TRow = std::tuple<int32_t, int, int, int>; // tick, status, key, value

// An event at an absolute tick with its raw message bytes.
TSmfEvent Msg(int64_t tick, std::vector<uint8_t> bytes) { return {tick, std::move(bytes)}; }
// Meta bytes are 0xFF, the type and a one-byte length, which is enough for the short data these
// tests use.
TSmfEvent MetaEv(int64_t tick, uint8_t type, std::vector<uint8_t> data)
{
    TSmfEvent e{tick, {0xFF, type, static_cast<uint8_t>(data.size())}};
    e.Bytes.insert(e.Bytes.end(), data.begin(), data.end());
    return e;
}
TSmfEvent TextEv(int64_t tick, uint8_t type, const std::string& text)
{
    return MetaEv(tick, type, std::vector<uint8_t>(text.begin(), text.end()));
}
// Microseconds a quarter as three big-endian bytes: 500000 gives 0x07 0xA1 0x20.
TSmfEvent TempoEv(int64_t tick, uint32_t micros)
{
    return MetaEv(tick, MetaTempo,
                  {static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
                   static_cast<uint8_t>(micros)});
}
// Numerator, the denominator as a power of two, MIDI clocks a click, and a fixed 8 thirty-seconds
// a quarter.
TSmfEvent SignatureEv(int64_t tick, uint8_t beats, uint8_t power, uint8_t clocks)
{
    return MetaEv(tick, MetaTimeSignature, {beats, power, clocks, 8});
}

// Flattens the events to (tick, status, key, value) so whole examples compare with one EXPECT_EQ.
std::vector<TRow> Rows(const TImportedExample& example)
{
    std::vector<TRow> rows;
    for (const TMIDIObject& e : example.Events)
        rows.emplace_back(e.Ticker, e.Status, e.Key, e.Value);
    return rows;
}

std::vector<TRow> OnlyStatus(const std::vector<TRow>& rows, int status)
{
    std::vector<TRow> out;
    for (const TRow& r : rows)
        if (std::get<1>(r) == status)
            out.push_back(r);
    return out;
}

// A failed import is only an expectation failure; the example is still returned, so the test goes
// on and reports more.
TImportedExample Import(const TSmfSong& song)
{
    TImportedExample example;
    std::string reason;
    EXPECT_TRUE(ImportSong(song, example, reason)) << reason;
    return example;
}

// Ticks are divided by 5, so tick 480 becomes 96. The tempo of 500000 becomes status 16 with 120.
// A note-off velocity of 64 becomes 0, and the velocity-0 note-on at 1440 becomes a 0x80 at 288.
// Lamps (status 19) count 1 to 4 with value 1 only on the first. The end mark (status 20) closes
// the one 4/4 bar at 384. The caption is trimmed of spaces.
TEST(SmfImport, OneBarOfFourFourBecomesTheExpectedExample)
{
    // 480 ticks per quarter: every tick is scaled to 96.
    TSmfSong song{0,
                  480,
                  {{{TextEv(0, MetaTrackName, "  Etude 1 "), TempoEv(0, 500000), SignatureEv(0, 4, 2, 24),
                     Msg(0, {0xC0, 5}), Msg(0, {0x90, 60, 100}), Msg(480, {0x80, 60, 64}),
                     Msg(960, {0x90, 62, 90}), Msg(1440, {0x90, 62, 0}), MetaEv(1920, MetaEndOfTrack, {})}}}};
    const TImportedExample example = Import(song);
    const std::vector<TRow> expected{
        {0, 16, 120, 0},    {0, 0xC0, 5, 0}, {0, 0x90, 60, 100},  {0, 19, 1, 1},
        {96, 0x80, 60, 0},  {96, 19, 2, 0},  {192, 0x90, 62, 90}, {192, 19, 3, 0},
        {288, 0x80, 62, 0}, {288, 19, 4, 0}, {384, 20, 0, 0},
    };
    EXPECT_EQ(Rows(example), expected);
    EXPECT_EQ(example.Caption, "Etude 1");
    EXPECT_EQ(example.Tempo, 120);
    EXPECT_EQ(example.Bars, 1);
    EXPECT_EQ(example.Kind, TImportKind::Song);
    EXPECT_EQ(LossReport(example.Losses), "");
}

TEST(SmfImport, MetersBecomeLampsWithTheAccentOnEachBarsFirstBeat)
{
    // `firstLamps` holds the first bar's lamps followed by the next bar's first lamp.
    struct TCase {
        const char* name;
        uint8_t beats, power, clocks;
        int bars;
        std::vector<TRow> firstLamps; // the first bar and the next bar's first lamp
    };
    // At 24 clocks a quarter, 36 clocks is a dotted quarter of 144 ticks, two of which fill a 6/8
    // bar of 288. 12 clocks is an eighth of 48 ticks. Quarters of 96 do not divide a 7/8 bar of
    // 336 evenly, so lamps fall on eighths. Lamp numbers run on into the next bar, and only each
    // bar's first lamp has value 1.
    const std::vector<TCase> cases{
        {"3/4", 3, 2, 24, 2, {{0, 19, 1, 1}, {96, 19, 2, 0}, {192, 19, 3, 0}, {288, 19, 4, 1}}},
        {"7/8 by eighths",
         7,
         3,
         12,
         2,
         {{0, 19, 1, 1},
          {48, 19, 2, 0},
          {96, 19, 3, 0},
          {144, 19, 4, 0},
          {192, 19, 5, 0},
          {240, 19, 6, 0},
          {288, 19, 7, 0},
          {336, 19, 8, 1}}},
        // A dotted-quarter click: two lamps a bar.
        {"6/8 in two", 6, 3, 36, 2, {{0, 19, 1, 1}, {144, 19, 2, 0}, {288, 19, 3, 1}}},
        // A click that does not fill the bar: the denominator's beat.
        {"7/8 clicking quarters",
         7,
         3,
         24,
         2,
         {{0, 19, 1, 1},
          {48, 19, 2, 0},
          {96, 19, 3, 0},
          {144, 19, 4, 0},
          {192, 19, 5, 0},
          {240, 19, 6, 0},
          {288, 19, 7, 0},
          {336, 19, 8, 1}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Bar length in ticks at 96 a quarter: 384 ticks a whole note times beats over 2^power.
        // 3/4 gives 3·384/4 = 288 and 7/8 gives 336.
        const int32_t bar = c.beats * 384 / (1 << c.power);
        TSmfSong song{1,
                      96,
                      {{{SignatureEv(0, c.beats, c.power, c.clocks)}},
                       {{Msg(0, {0x90, 60, 100}), Msg(2 * bar - 10, {0x80, 60, 0})}}}};
        const TImportedExample example = Import(song);
        std::vector<TRow> lamps = OnlyStatus(Rows(example), StatusBlink);
        ASSERT_GE(lamps.size(), c.firstLamps.size());
        // Only the first bar plus one lamp is compared; the lamps after it are dropped.
        lamps.resize(c.firstLamps.size());
        EXPECT_EQ(lamps, c.firstLamps);
        EXPECT_EQ(example.Bars, c.bars);
        EXPECT_EQ(example.MeterBeats, c.beats);
        EXPECT_EQ(example.MeterUnit, 1 << c.power);
        // The note ends 10 ticks before the second bar's end, yet the end mark lands on 2·bar: the
        // length is rounded up to whole bars.
        EXPECT_EQ(std::get<0>(Rows(example).back()), 2 * bar) << "the end mark closes the last bar";
    }
}

// At 96 a quarter a 4/4 bar is 384 ticks. The loop start at 768 is bar 3 and the loop end at 2304
// ends bar 6. Six bars of four lamps give 24. Bars 1 and 2 count 1 to 8 (the eighth at 672). At
// 768 the count restarts at 1 with the accent, and bars 3 to 6 end on 16 at 2208.
TEST(SmfImport, LampsCountUpToSixteenAndStartAgainAtTheLoop)
{
    // 4/4, 6 bars, loop from bar 3: lamps 1...16 over bars 1 to 4 would run
    // on, but the loop start begins a new count.
    TSmfSong song{0,
                  96,
                  {{{TextEv(768, MetaMarker, "Loop Start"), TextEv(2304, MetaMarker, "LOOP END"),
                     Msg(0, {0x90, 60, 100}), Msg(2300, {0x80, 60, 0})}}}};
    const std::vector<TRow> rows = Rows(Import(song));
    const std::vector<TRow> lamps = OnlyStatus(rows, StatusBlink);
    ASSERT_EQ(lamps.size(), 24u);
    EXPECT_EQ(lamps[7], (TRow{672, 19, 8, 0}));
    EXPECT_EQ(lamps[8], (TRow{768, 19, 1, 1}));
    EXPECT_EQ(lamps[23], (TRow{2208, 19, 16, 0}));
    EXPECT_EQ(OnlyStatus(rows, StatusLoopStart), (std::vector<TRow>{{768, 17, 0, 0}}));
    EXPECT_EQ(OnlyStatus(rows, StatusLoopEnd), (std::vector<TRow>{{2304, 18, 0, 0}}));
}

// Marker text is matched regardless of case and surrounding spaces. The note ends at 1530, so the
// end mark, and a loop with no end marker, falls at 4·384 = 1536. An end marker before any start
// gives no loop at all, and other marker text ("verse") is ignored.
TEST(SmfImport, LoopSectionFromMarkersOrACuePoint)
{
    struct TCase {
        const char* name;
        std::vector<TSmfEvent> metas;
        std::vector<TRow> loop; // start and end, or none
    };
    const std::vector<TCase> cases{
        {"markers in any case",
         {TextEv(384, MetaMarker, "loop START"), TextEv(1152, MetaMarker, " Loop end ")},
         {{384, 17, 0, 0}, {1152, 18, 0, 0}}},
        {"a start alone loops to the end",
         {TextEv(384, MetaMarker, "loop start")},
         {{384, 17, 0, 0}, {1536, 18, 0, 0}}},
        {"a cue point loops to the end",
         {TextEv(768, MetaCuePoint, "A")},
         {{768, 17, 0, 0}, {1536, 18, 0, 0}}},
        {"an end before its start is no loop",
         {TextEv(384, MetaMarker, "loop end"), TextEv(768, MetaMarker, "verse")},
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A format-1 song with the markers on the first track and the note on the second.
        TSmfSong song{1, 96, {{c.metas}, {{Msg(0, {0x90, 60, 100}), Msg(1530, {0x80, 60, 0})}}}};
        const std::vector<TRow> rows = Rows(Import(song));
        std::vector<TRow> loop = OnlyStatus(rows, StatusLoopStart);
        for (const TRow& r : OnlyStatus(rows, StatusLoopEnd))
            loop.push_back(r);
        EXPECT_EQ(loop, c.loop);
    }
}

// A song of only channel-10 notes (0x99) within eight bars is a groove. A drum at 8·384 − 20 still
// ends inside bar 8; one at 8·384 + 20 reaches bar 9 and makes a song, and so does one note on
// another channel (0x91).
TEST(SmfImport, TempoMapAndKindRule)
{
    const TSmfEvent kick = Msg(0, {0x99, 36, 100});
    const TSmfEvent kickOff = Msg(48, {0x89, 36, 0});
    struct TCase {
        const char* name;
        std::vector<TSmfEvent> events;
        TImportKind kind;
    };
    const std::vector<TCase> cases{
        {"drums only, two bars",
         {kick, kickOff, Msg(700, {0x99, 38, 90}), Msg(740, {0x89, 38, 0})},
         TImportKind::Groove},
        {"drums only, eight bars",
         {kick, kickOff, Msg(8 * 384 - 20, {0x99, 38, 90}), Msg(8 * 384 - 10, {0x89, 38, 0})},
         TImportKind::Groove},
        {"drums only, nine bars",
         {kick, kickOff, Msg(8 * 384 + 20, {0x99, 38, 90}), Msg(8 * 384 + 30, {0x89, 38, 0})},
         TImportKind::Song},
        {"drums and bass",
         {kick, kickOff, Msg(0, {0x91, 36, 100}), Msg(90, {0x81, 36, 0})},
         TImportKind::Song},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Import(TSmfSong{0, 96, {{c.events}}}).Kind, c.kind);
    }

    // 600000 and 500000 microseconds give exactly 100 and 120 a minute. 60000000 / 597015 is just
    // under 100.5, so it rounds to 100 and is counted once in RoundedTempos.
    TSmfSong song{1,
                  96,
                  {{{TempoEv(0, 600000), TempoEv(384, 500000), TempoEv(768, 597015)}},
                   {{Msg(0, {0x90, 60, 100}), Msg(1000, {0x80, 60, 0})}}}};
    const TImportedExample example = Import(song);
    EXPECT_EQ(OnlyStatus(Rows(example), StatusTempo),
              (std::vector<TRow>{{0, 16, 100, 0}, {384, 16, 120, 0}, {768, 16, 100, 0}}));
    EXPECT_EQ(example.Tempo, 100);
    EXPECT_EQ(example.Losses.RoundedTempos, 1);
}

// Two pitch bends and two aftertouch messages (channel 0xD0 and key 0xA0) are counted, along with
// the SysEx and the program change at tick 96, while the one at tick 0 is kept. There is also a
// note-off for key 61, which never sounded. Notes 60 and 64 never end: the last event at 96 lies
// in bar 1, so both are ended at the end mark at 384.
TEST(SmfImport, WhatTheFormatCannotHoldIsCountedInOneMessage)
{
    TSmfSong song{
        0,
        96,
        {{{Msg(0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}), Msg(0, {0xC0, 1}), Msg(0, {0x90, 60, 100}),
           Msg(10, {0xE0, 0, 80}), Msg(20, {0xE0, 0, 64}), Msg(30, {0xD0, 40}), Msg(40, {0xA0, 60, 30}),
           Msg(50, {0x80, 61, 0}), Msg(96, {0xC0, 2}), Msg(96, {0x90, 64, 90})}}}};
    const TImportedExample example = Import(song);
    const TImportLosses& l = example.Losses;
    EXPECT_EQ(l.SysEx, 1);
    EXPECT_EQ(l.PitchBends, 2);
    EXPECT_EQ(l.Aftertouch, 2);
    EXPECT_EQ(l.LatePrograms, 1);
    EXPECT_EQ(l.UnpairedNoteOffs, 1);
    EXPECT_EQ(l.HangingNotes, 2);
    // The report orders the kinds as shown and uses singular or plural by count ("1 SysEx
    // message", "2 aftertouch messages").
    EXPECT_EQ(LossReport(l),
              "Left out: 2 pitch bends, 2 aftertouch messages, 1 SysEx message, 1 program change "
              "after the start, 1 note off without its note. Changed: 2 notes still sounding at "
              "the end were ended there.");
    // The notes left on end at the end mark, before it.
    const std::vector<TRow> rows = Rows(example);
    // The forced note-offs lie at the end mark's tick and come before it, as the last row is the
    // end mark.
    EXPECT_EQ(OnlyStatus(rows, 0x80), (std::vector<TRow>{{384, 0x80, 60, 0}, {384, 0x80, 64, 0}}));
    EXPECT_EQ(rows.back(), (TRow{384, 20, 0, 0}));
}

// Two note-ons of key 60 overlap, from two tracks. Both endings come out as 0x80 events at 20 and
// 30, the velocity-0 note-on included. Key 62 starts and ends at tick 50 and must keep its note-on
// first.
TEST(SmfImport, NotesPairOldestFirstAndAZeroLengthNoteEndsAfterItStarts)
{
    TSmfSong song{1,
                  96,
                  {{{Msg(0, {0x90, 60, 100}), Msg(10, {0x90, 60, 80})}},
                   {{Msg(20, {0x80, 60, 0}), Msg(30, {0x90, 60, 0}), Msg(50, {0x90, 62, 70}),
                     Msg(50, {0x80, 62, 0})}}}};
    const std::vector<TRow> rows = Rows(Import(song));
    const std::vector<TRow> notes{{0, 0x90, 60, 100}, {10, 0x90, 60, 80}, {20, 0x80, 60, 0},
                                  {30, 0x80, 60, 0},  {50, 0x90, 62, 70}, {50, 0x80, 62, 0}};
    std::vector<TRow> got;
    // Keeping statuses 0x80 and up drops the tempo, loop, lamp and end rows (16 to 20).
    for (const TRow& r : rows)
        if (std::get<1>(r) >= 0x80)
            got.push_back(r);
    EXPECT_EQ(got, notes);
}

TEST(SmfImport, SongsNoExampleCanBeMadeOfAreRefusedWithAReason)
{
    struct TCase {
        const char* name;
        TSmfSong song;
    };
    // The case named "SMPTE time" has a division of 0. "Too long" is a note at tick 2^40 at one
    // tick a quarter. 2000·384 + 1 at 96 a quarter starts in bar 2001. Each must fail with a
    // reason.
    const std::vector<TCase> cases{
        {"SMPTE time", TSmfSong{0, 0, {{{Msg(0, {0x90, 60, 100})}}}}},
        {"no tracks", TSmfSong{1, 96, {}}},
        {"only a name", TSmfSong{1, 96, {{{TextEv(0, MetaTrackName, "x")}}}}},
        {"too long", TSmfSong{0, 1, {{{Msg(int64_t{1} << 40, {0x90, 60, 100})}}}}},
        {"past two thousand bars", TSmfSong{0, 96, {{{Msg(2000 * 384 + 1, {0x90, 60, 100})}}}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TImportedExample example;
        std::string reason;
        EXPECT_FALSE(ImportSong(c.song, example, reason));
        EXPECT_FALSE(reason.empty());
    }
}

TEST(SmfImport, CaptionsBecomeSafeNames)
{
    // Each row is a caption, a fallback and the expected name. Underscores become spaces, and
    // control and reserved characters go. An empty caption takes the fallback, and one with
    // nothing usable becomes "Imported". A name is cut to 60 bytes, but 59 letters plus the
    // two-byte é drops the é whole rather than split it.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"My Song", "", "My Song"},
        {"../../etc/passwd", "", "-..-etc-passwd"},
        {"Blues_in F\x01\"<>|*?:", "", "Blues in F"},
        {"", "take.mid", "take.mid"},
        {"\xff\xfe", "", "Imported"},
        {std::string(70, 'a'), "", std::string(60, 'a')},
        {std::string(59, 'a') + "\xc3\xa9", "", std::string(59, 'a')},
    };
    for (const auto& [caption, fallback, expected] : cases)
        EXPECT_EQ(CaptionForName(caption, fallback), expected) << caption;
}

// Three lamps over a 288-tick bar are written as 3/4 at 24 clocks. 90 a minute is 60000000 / 90 =
// 666666.7, rounded to 666667 = 0x0A2C2B. The loop becomes "loop start" and "loop end" marker
// metas on the first track. Only channel messages and the end of track, at 576, go to the second.
TEST(SmfExport, TempoSignaturesMarkersAndChannelsGoToTwoTracks)
{
    const std::vector<TMIDIObject> events{
        {0, 16, 90, 0},    {0, 0xB9, 7, 100}, {0, 0x99, 36, 100}, {0, 19, 1, 1},   {48, 0x89, 36, 0},
        {96, 19, 2, 0},    {192, 19, 3, 0},   {288, 17, 0, 0},    {288, 19, 1, 1}, {384, 19, 2, 0},
        {384, 16, 100, 0}, {480, 19, 3, 0},   {576, 18, 0, 0},    {576, 20, 0, 0},
    };
    const TSmfSong song = ExportSong(events, {"Waltz", 0});
    ASSERT_EQ(song.Tracks.size(), 2u);
    EXPECT_EQ(song.Format, 1);
    EXPECT_EQ(song.TicksPerQuarter, 96);
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> tempo, notes;
    for (const TSmfEvent& e : song.Tracks[0].Events)
        tempo.emplace_back(e.Tick, e.Bytes);
    for (const TSmfEvent& e : song.Tracks[1].Events)
        notes.emplace_back(e.Tick, e.Bytes);
    // The tempo at 384 is 0x0927C0 = 600000 microseconds, the event's 100 a minute.
    const std::vector<std::pair<int64_t, std::vector<uint8_t>>> expectedTempo{
        {0, {0xFF, 0x03, 5, 'W', 'a', 'l', 't', 'z'}},
        {0, {0xFF, 0x58, 4, 3, 2, 24, 8}},
        {0, {0xFF, 0x51, 3, 0x0A, 0x2C, 0x2B}}, // 666667 microseconds: 90 a minute
        {288, {0xFF, 0x06, 10, 'l', 'o', 'o', 'p', ' ', 's', 't', 'a', 'r', 't'}},
        {384, {0xFF, 0x51, 3, 0x09, 0x27, 0xC0}},
        {576, {0xFF, 0x06, 8, 'l', 'o', 'o', 'p', ' ', 'e', 'n', 'd'}},
        {576, {0xFF, 0x2F, 0}},
    };
    EXPECT_EQ(tempo, expectedTempo);
    const std::vector<std::pair<int64_t, std::vector<uint8_t>>> expectedNotes{
        {0, {0xB9, 7, 100}}, {0, {0x99, 36, 100}}, {48, {0x89, 36, 0}}, {576, {0xFF, 0x2F, 0}}};
    EXPECT_EQ(notes, expectedNotes);

    // Imported again: the same events in play order.
    TImportedExample back;
    std::string reason;
    ASSERT_TRUE(ImportSong(song, back, reason)) << reason;
    EXPECT_EQ(back.Caption, "Waltz");
    EXPECT_EQ(back.MeterBeats, 3);
    // The channel messages are all on channel 10 and the song spans two bars, so it imports as a
    // groove.
    EXPECT_EQ(back.Kind, TImportKind::Groove);
    std::vector<TRow> original;
    for (const TMIDIObject& e : events)
        original.emplace_back(e.Ticker, e.Status, e.Key, e.Value);
    std::vector<TRow> got = Rows(back);
    // Both lists are sorted, since same-tick events need not come back in their first order.
    std::sort(original.begin(), original.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, original);
}

// With a count of 2, the section from 96 to 192 (note 62) appears at 96, 192 and 288. What follows
// moves on by 192: note 64 plays at 384 and the track ends at 384 + 192 = 576.
TEST(SmfExport, TheLoopIsPlayedOutAsOftenAsSet)
{
    const std::vector<TMIDIObject> events{
        {0, 16, 120, 0},    {0, 0x90, 60, 100}, {96, 0x80, 60, 0},    {96, 17, 0, 0},     {96, 0x90, 62, 100},
        {192, 0x80, 62, 0}, {192, 18, 0, 0},    {192, 0x90, 64, 100}, {288, 0x80, 64, 0}, {384, 20, 0, 0}};
    const TSmfSong song = ExportSong(events, {"", 2});
    std::vector<std::pair<int64_t, int>> notes;
    for (const TSmfEvent& e : song.Tracks[1].Events)
        if (e.Bytes[0] == 0x90)
            notes.emplace_back(e.Tick, e.Bytes[1]);
    EXPECT_EQ(notes,
              (std::vector<std::pair<int64_t, int>>{{0, 60}, {96, 62}, {192, 62}, {288, 62}, {384, 64}}));
    EXPECT_EQ(song.Tracks[1].Events.back().Tick, 576);
}

// The beat lamps of a bar written as the time signature a musician reads.
TEST(SmfExport, LampsBecomeTheSignatureAMusicianReads)
{
    struct TCase {
        int32_t barTicks, lamps;
        std::vector<uint8_t> signature; // numerator, power of the unit, clocks a lamp
    };
    // Each case gives a bar length, a lamp count and the expected signature. 288 ticks over 2
    // lamps is 144 ticks a lamp, a dotted quarter, so 6/8 at 36 clocks. 336 over 7 is 48, an
    // eighth, so 7/8 at 12 clocks, and 144 over 1 is 3/8 at 36. 384 over 3 is 128 ticks, no note
    // value, so 4/4 with 128 / 4 = 32 clocks a lamp.
    for (const TCase& c : {TCase{384, 4, {4, 2, 24}}, TCase{288, 3, {3, 2, 24}}, TCase{192, 2, {2, 2, 24}},
                           TCase{480, 5, {5, 2, 24}}, TCase{288, 2, {6, 3, 36}}, TCase{576, 4, {12, 3, 36}},
                           TCase{336, 7, {7, 3, 12}}, TCase{144, 1, {3, 3, 36}},
                           TCase{384, 3, {4, 2, 32}}}) { // lamps off the note values
        SCOPED_TRACE(std::to_string(c.barTicks) + " ticks, " + std::to_string(c.lamps) + " lamps");
        std::vector<TMIDIObject> events{{0, 0x99, 36, 100}, {1, 0x89, 36, 0}};
        // Two identical bars of evenly spaced lamps, the first of each with value 1.
        for (int32_t bar = 0; bar < 2; ++bar)
            for (int32_t lamp = 0; lamp < c.lamps; ++lamp)
                events.emplace_back(bar * c.barTicks + lamp * c.barTicks / c.lamps, StatusBlink, lamp + 1,
                                    lamp == 0 ? 1 : 0);
        events.emplace_back(2 * c.barTicks, 20, 0, 0); // the end mark
        const TSmfSong song = ExportSong(events, {"", 0});
        std::vector<std::vector<uint8_t>> signatures;
        // Bytes 3 to 5 of a signature meta are numerator, power and clocks. Both bars are alike,
        // so exactly one signature is expected.
        for (const TSmfEvent& e : song.Tracks[0].Events)
            if (e.Bytes[1] == MetaTimeSignature)
                signatures.emplace_back(e.Bytes.begin() + 3, e.Bytes.begin() + 6);
        EXPECT_EQ(signatures, std::vector<std::vector<uint8_t>>{c.signature});
    }
}

// A play's events, as tikarem-render hears them, at 120 a quarter from its
// first tick at 1 ms: a tick lasts 5.208333 ms.
TEST(SmfExport, APlayAsHeardGoesToTicksAlongItsTempoMap)
{
    using TKind = TPlayEvent::TKind;
    // Times are in nanoseconds.
    constexpr int64_t Ms = 1'000'000;
    // The message is packed with the status in the low byte: 0x642599 is 0x99, 0x25, 0x64.
    auto midi = [](int64_t ns, uint32_t message) { return TPlayEvent{ns, TKind::Midi, message, 0, 0}; };
    auto notify = [](int64_t ns, int32_t code, int32_t value) {
        return TPlayEvent{ns, TKind::Notify, PM_PLAYER, code, value};
    };
    // Up to 1001 ms a tick lasts 5.208 ms, so 500 ms is 96 ticks. The trainer value 60 halves the
    // speed, so afterwards each 1000 ms is 96 ticks: 2001 ms is tick 288 and 3001 ms is tick 384.
    // The lamps 1, 2, 1, 2 at 0, 96, 192 and 288 make a 192-tick bar of two quarters.
    const std::vector<TPlayEvent> played{
        midi(0, 0x7BB0),                              // the start's silencing, before the first tick
        midi(1 * Ms, 0x642599),                       // tick 0: a click
        notify(1 * Ms, PN_BLINK, BlinkValue(1, 1)),   //         the bar's first lamp
        notify(501 * Ms, PN_BLINK, BlinkValue(2, 0)), // tick 96
        midi(501 * Ms + 2, 0x2599),                   //         2 ns late: still tick 96
        notify(1001 * Ms, PN_TRAINER, 60),            // tick 192: half the speed
        notify(1001 * Ms, PN_BLINK, BlinkValue(1, 1) | BlinkMutedFlag), // a muted bar's lamp
        notify(2001 * Ms, PN_BLINK, BlinkValue(2, 0)),                  // tick 288
        midi(2001 * Ms, 0x503C90),                                      //         a note
        notify(3001 * Ms, PN_TEMPO, 60),                                // the same tempo again: no event
        midi(3001 * Ms, 0x3C80),                                        // tick 384
        notify(3001 * Ms, PN_END, 0),                                   // the end
        midi(3002 * Ms, 0x7BB9), // the stop's silencing, put at the end
    };
    // The caption, the starting tempo of 120 and the time of the first tick.
    const TSmfSong song = ExportPlayedSong(played, {"Practice", 120, 1 * Ms});
    ASSERT_EQ(song.Tracks.size(), 2u);
    EXPECT_EQ(song.TicksPerQuarter, 96);
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> tempo, notes;
    for (const TSmfEvent& e : song.Tracks[0].Events)
        tempo.emplace_back(e.Tick, e.Bytes);
    for (const TSmfEvent& e : song.Tracks[1].Events)
        notes.emplace_back(e.Tick, e.Bytes);
    const std::vector<std::pair<int64_t, std::vector<uint8_t>>> expectedTempo{
        {0, {0xFF, 0x03, 8, 'P', 'r', 'a', 'c', 't', 'i', 'c', 'e'}},
        {0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}},   // 500000 microseconds: 120 a minute
        {0, {0xFF, 0x58, 4, 2, 2, 24, 8}},        // two lamps of quarters: 2/4
        {192, {0xFF, 0x51, 3, 0x0F, 0x42, 0x40}}, // 1000000: 60 a minute
        {384, {0xFF, 0x2F, 0}},
    };
    EXPECT_EQ(tempo, expectedTempo);
    const std::vector<std::pair<int64_t, std::vector<uint8_t>>> expectedNotes{
        {0, {0xB0, 0x7B, 0}},   {0, {0x99, 0x25, 0x64}}, {96, {0x99, 0x25, 0}},  {288, {0x90, 0x3C, 0x50}},
        {384, {0x80, 0x3C, 0}}, {384, {0xB9, 0x7B, 0}},  {384, {0xFF, 0x2F, 0}},
    };
    EXPECT_EQ(notes, expectedNotes);
}

// 2 a minute would be 30000000 microseconds, more than the 24-bit field's 16777215, so 0xFFFFFF is
// written (about 3.58 a minute).
TEST(SmfExport, TemposTooSlowForTheFormatAreWrittenAsTheSlowestItHolds)
{
    const std::vector<TMIDIObject> events{{0, 16, 2, 0}, {0, 0x90, 60, 100}, {96, 0x80, 60, 0}};
    const TSmfSong song = ExportSong(events, {"", 0});
    const auto slowest = std::find_if(song.Tracks[0].Events.begin(), song.Tracks[0].Events.end(),
                                      [](const TSmfEvent& e) { return e.Bytes[1] == MetaTempo; });
    ASSERT_NE(slowest, song.Tracks[0].Events.end());
    EXPECT_EQ(slowest->Bytes, (std::vector<uint8_t>{0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF}));
}

// The quotes and angle brackets are dropped from the name. Lines end in CR LF and events are
// indented by two spaces. Tempo rows have no VALUE and loop rows have neither KEY nor VALUE. The
// end mark, status 20, is written as a NOTE row.
TEST(SmfImport, ExampleFileTextIsTheLongLayout)
{
    TImportedExample example;
    example.Caption = "A \"quoted\" <name>";
    example.MeterBeats = 3;
    example.Tempo = 90;
    example.Events = {{0, 16, 90, 0}, {0, 0x90, 60, 100}, {0, 19, 1, 1},
                      {0, 17, 0, 0},  {96, 18, 0, 0},     {96, 20, 0, 0}};
    EXPECT_EQ(ExampleFileText(example), "<EXAMPLE NAME=\"A quoted name\" METER=\"3/4\" TEMPO=\"90\">\r\n"
                                        "  <TEMPO TICKER=\"0\" STATUS=\"16\" KEY=\"90\"/>\r\n"
                                        "  <NOTE TICKER=\"0\" STATUS=\"144\" KEY=\"60\" VALUE=\"100\"/>\r\n"
                                        "  <BLINK TICKER=\"0\" STATUS=\"19\" KEY=\"1\" VALUE=\"1\"/>\r\n"
                                        "  <LOOP TICKER=\"0\" STATUS=\"17\"/>\r\n"
                                        "  <LOOP TICKER=\"96\" STATUS=\"18\"/>\r\n"
                                        "  <NOTE TICKER=\"96\" STATUS=\"20\" KEY=\"0\" VALUE=\"0\"/>\r\n"
                                        "</EXAMPLE>\r\n");
}

} // namespace
