// Hand-made Standard MIDI Files, byte by byte, read through the file library
// and imported; and the library's writing read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "midifile/smf_conversion.h"
#include "midifile/smf_file.h"
#include "smf_bytes.h"

namespace {

using smf_bytes::Header;
using smf_bytes::Join;
using smf_bytes::TBytes;
using smf_bytes::Track;
using TRow = std::tuple<int32_t, int, int, int>;

// Parses and imports in one go, failing the test with the library's reason at either step. It
// flattens the imported events to (tick, status, key, value) rows, in the importer's order, so
// whole sequences compare with one EXPECT_EQ.
std::vector<TRow> ImportBytes(const TBytes& bytes, TImportedExample& example)
{
    TSmfSong song;
    std::string reason;
    EXPECT_TRUE(ParseSmf(bytes.data(), bytes.size(), song, reason)) << reason;
    EXPECT_TRUE(ImportSong(song, example, reason)) << reason;
    std::vector<TRow> rows;
    for (const TMIDIObject& e : example.Events)
        rows.emplace_back(e.Ticker, e.Status, e.Key, e.Value);
    return rows;
}

// Builds the status-19 rows expected one per beat. The tick is the running beat number times
// beatTicks, the key counts beats from 1, and the value is 1 only on a bar's first beat; Lamps(1,
// 7, 48) gives ticks 0 to 288 with keys 1 to 7.
std::vector<TRow> Lamps(int bars, int beats, int beatTicks)
{
    std::vector<TRow> rows;
    for (int bar = 0; bar < bars; ++bar)
        for (int beat = 0; beat < beats; ++beat)
            rows.emplace_back((bar * beats + beat) * beatTicks, 19, bar * beats + beat + 1, beat == 0);
    return rows;
}

// Keeps every row whose status differs, in order, so the other events can be compared apart from
// the blink rows.
std::vector<TRow> Without(const std::vector<TRow>& rows, int status)
{
    std::vector<TRow> out;
    for (const TRow& r : rows)
        if (std::get<1>(r) != status)
            out.push_back(r);
    return out;
}

TEST(SmfFile, HandMadeFilesImportToTheExpectedExamples)
{
    struct TCase {
        const char* name;
        TBytes file;
        std::vector<TRow> events; // without lamps
        std::vector<TRow> lamps;
        TImportKind kind;
        std::string caption;
    };
    // In case one the header says 192 ticks per quarter but the rows use 96, so the delta 0x83
    // 0x00 (3*128 = 384 file ticks, two quarters) lands at 192, and note ons of velocity 0 come
    // back as 0x80 rows. In case two the first track's delta 0x82 0x20 is 2*128+32 = 288, one bar
    // of 3/4, where the second tempo row appears. End rows sit on whole bars after the last note:
    // 384 for one 4/4 bar, 576 for two 3/4 bars.
    const std::vector<TCase> cases{
        {"format 0, running status, 192 ticks",
         Join({Header(0, 1, 192),
               Track({0x00, 0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g', 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                      // note on C, then E with running status, then both off as note ons of velocity 0
                      0x00, 0x90, 60, 100, 0x00, 64, 90, 0x83, 0x00, 60, 0, 0x00, 64, 0, 0x00, 0xFF, 0x2F,
                      0x00})}),
         {{0, 16, 120, 0},
          {0, 0x90, 60, 100},
          {0, 0x90, 64, 90},
          {192, 0x80, 60, 0},
          {192, 0x80, 64, 0},
          {384, 20, 0, 0}},
         Lamps(1, 4, 96),
         TImportKind::Song,
         "Song"},
        {"format 1, tempo change, 3/4, two tracks",
         Join({Header(1, 2, 96),
               Track({0x00, 0xFF, 0x58, 0x04, 3,    2,    24,   8,    0x00, 0xFF, 0x51, 0x03, 0x09, 0x27,
                      0xC0, 0x82, 0x20, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00}),
               Track({0x00, 0xFF, 0x03, 0x04, 'B',  'a',  's',  's',  0x00, 0xC1, 33,
                      0x00, 0x91, 40,   100,  0x60, 0x81, 40,   0,    0x81, 0x40, 0x91,
                      43,   100,  0x60, 43,   0,    0x00, 0xFF, 0x2F, 0x00})}),
         {{0, 16, 100, 0},
          {0, 0xC1, 33, 0},
          {0, 0x91, 40, 100},
          {96, 0x81, 40, 0},
          {288, 16, 120, 0},
          {288, 0x91, 43, 100},
          {384, 0x81, 43, 0},
          {576, 20, 0, 0}},
         {{0, 19, 1, 1}, {96, 19, 2, 0}, {192, 19, 3, 0}, {288, 19, 4, 1}, {384, 19, 5, 0}, {480, 19, 6, 0}},
         TImportKind::Song,
         "Bass"},
        {"7/8 with a loop marker",
         Join({Header(0, 1, 96), Track({0x00, 0xFF, 0x58, 0x04, 7,   3,   12,   8,    0x00, 0xFF, 0x06, 0x0A,
                                        'l',  'o',  'o',  'p',  ' ', 's', 't',  'a',  'r',  't',  0x00, 0x90,
                                        67,   80,   0x30, 0x80, 67,  0,   0x00, 0xFF, 0x2F, 0x00})}),
         {{0, 16, 120, 0},
          {0, 17, 0, 0},
          {0, 0x90, 67, 80},
          {48, 0x80, 67, 0},
          {336, 18, 0, 0},
          {336, 20, 0, 0}},
         Lamps(1, 7, 48),
         TImportKind::Song,
         ""},
        {"a drum track only",
         Join({Header(1, 1, 96),
               Track({0x00, 0x99, 36,   110, 0x00, 42,   70,   0x30, 0x89, 36,   0,    0x00, 42,
                      0,    0x30, 0x99, 38,  100,  0x30, 0x89, 38,   0,    0x00, 0xFF, 0x2F, 0x00})}),
         {{0, 16, 120, 0},
          {0, 0x99, 36, 110},
          {0, 0x99, 42, 70},
          {48, 0x89, 36, 0},
          {48, 0x89, 42, 0},
          {96, 0x99, 38, 100},
          {144, 0x89, 38, 0},
          {384, 20, 0, 0}},
         Lamps(1, 4, 96),
         TImportKind::Groove,
         ""},
    };
    // In the 7/8 case a beat is an eighth of 48 ticks, so seven beats make 336, where both the
    // status-18 row and the end row fall; the marker's text does not become the caption.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TImportedExample example;
        const std::vector<TRow> rows = ImportBytes(c.file, example);
        // Blink rows are compared apart from the rest, so a wrong beat grid and a wrong note show
        // up as separate failures.
        EXPECT_EQ(Without(rows, StatusBlink), c.events);
        std::vector<TRow> lamps;
        for (const TRow& r : rows)
            if (std::get<1>(r) == StatusBlink)
                lamps.push_back(r);
        EXPECT_EQ(lamps, c.lamps);
        // Only the fourth case, whose notes all use the 0x99 and 0x89 status bytes, is expected as
        // a Groove; the others are Songs.
        EXPECT_EQ(example.Kind, c.kind);
        // The caption comes from the track name meta text (Song, Bass); files without one expect
        // an empty caption.
        EXPECT_EQ(example.Caption, c.caption);
        // An empty loss report means the import dropped nothing from any of these files.
        EXPECT_EQ(LossReport(example.Losses), "");
    }
}

TEST(SmfFile, BytesThatAreNoMidiFileOrHoldNothingAreRefusedWithAReason)
{
    // Each name doubles as the scoped trace, so a failing entry is named in the output.
    const std::vector<std::pair<const char*, TBytes>> cases{
        {"empty", {}},
        {"text", {'<', 'E', 'X', 'A', 'M', 'P', 'L', 'E', 'S', ' ', 'a', 'b', 'c', 'd'}},
        {"header only, a track promised", Header(0, 1, 96)},
        {"a track cut short", Join({Header(0, 1, 96), {'M', 'T', 'r', 'k', 0, 0, 0, 20, 0x00, 0x90, 60}})},
        // Found by the fuzz target: the library leaks on a header it refuses
        // and stops the program on a data byte without a status.
        {"a header of the wrong length", Join({{'M', 'T', 'h', 'd', 0, 0, 0, 0}, Header(0, 1, 96)})},
        {"a data byte without a status",
         Join({Header(0, 1, 96), Track({0x00, 0x09, 0x10, 0x00, 0xFF, 0x2F, 0x00})})},
        {"running status after a meta event",
         Join({Header(0, 1, 96), Track({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x01, 'x', 0x10, 60, 0, 0x00,
                                        0xFF, 0x2F, 0x00})})},
        {"a data byte of 128 or more",
         Join({Header(0, 1, 96), Track({0x00, 0x90, 60, 0x80, 0x00, 0xFF, 0x2F, 0x00})})},
        {"no end of the track", Join({Header(0, 1, 96), Track({0x00, 0x90, 60, 100})})},
        {"a meta event longer than its track",
         Join({Header(0, 1, 96), Track({0x00, 0xFF, 0x03, 0x7F, 'a'})})},
        {"format 2", Join({Header(2, 1, 96), Track({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00})})},
        {"SMPTE time", Join({Header(0, 1, 0xE728), Track({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00})})},
        {"an escape of data bytes", Join({Header(0, 1, 96), Track({0x00, 0xF7, 0x02, 0x06, 0x18, 0x00, 0x90,
                                                                   60, 100, 0x00, 0xFF, 0x2F, 0x00})})},
        {"an empty escape",
         Join({Header(0, 1, 96), Track({0x00, 0x90, 60, 100, 0x01, 0xF7, 0x00, 0x00, 0xFF, 0x2F, 0x00})})},
        {"fewer tracks than promised",
         Join({Header(1, 2, 96), Track({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00})})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        TSmfSong song;
        TImportedExample example;
        std::string reason;
        // The && calls ImportSong only after ParseSmf accepts, so an entry passes when either step
        // refuses; the next check then demands that the refusing step left a reason.
        EXPECT_FALSE(ParseSmf(bytes.data(), bytes.size(), song, reason) && ImportSong(song, example, reason));
        EXPECT_FALSE(reason.empty());
    }
}

TEST(SmfFile, WrittenFilesReadBackAndReplaceTheOldOneWhole)
{
    // The process id keeps concurrent runs of the test from sharing a folder.
    const std::string folder = testing::TempDir() + "smf_file_test_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/out.mid";
    {
        // A file with other content is written first, so the write below must replace it; the
        // brace closes the stream before the library writes.
        std::ofstream(path) << "old";
    }
    const std::vector<TMIDIObject> events{{0, 16, 90, 0},    {0, 0x90, 60, 100}, {0, 19, 1, 1},
                                          {96, 0x80, 60, 0}, {96, 19, 2, 0},     {192, 19, 3, 0},
                                          {288, 19, 4, 0},   {384, 20, 0, 0}};
    // The checks below expect this export as format 1 with two tracks at 96 ticks per quarter, and
    // compare every track's events by tick and raw bytes.
    const TSmfSong song = ExportSong(events, {"Take", 0});
    std::string reason;
    ASSERT_TRUE(WriteSmfFile(path, song, reason)) << reason;
    TSmfSong back;
    ASSERT_TRUE(ReadSmfFile(path, back, reason)) << reason;
    EXPECT_EQ(back.Format, 1);
    EXPECT_EQ(back.TicksPerQuarter, 96);
    ASSERT_EQ(back.Tracks.size(), 2u);
    for (std::size_t t = 0; t < 2; ++t) {
        ASSERT_EQ(back.Tracks[t].Events.size(), song.Tracks[t].Events.size());
        for (std::size_t i = 0; i < song.Tracks[t].Events.size(); ++i) {
            EXPECT_EQ(back.Tracks[t].Events[i].Tick, song.Tracks[t].Events[i].Tick);
            EXPECT_EQ(back.Tracks[t].Events[i].Bytes, song.Tracks[t].Events[i].Bytes);
        }
    }
    // Nothing else is left in the folder.
    int files = 0;
    // Counting the folder's entries shows the write left no side file beside out.mid.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 1);
    // A folder that does not exist: refused, and nothing written.
    EXPECT_FALSE(WriteSmfFile(folder + "/missing/out.mid", song, reason));
    EXPECT_FALSE(reason.empty());
    std::filesystem::remove_all(folder);
}

TEST(SmfFile, ExtensionsOfMidiFiles)
{
    // Accepted: .mid, .midi and .smf in any letter case, judged by the last path component; a dot
    // in a folder name, a bare word or a later extension does not count.
    for (const char* yes : {"a.mid", "B.MID", "c.Midi", "d.smf", "/x.y/e.mid"})
        EXPECT_TRUE(HasSmfExtension(yes)) << yes;
    for (const char* no : {"a.MDI", "mid", "a.mid.txt", "/x.mid/e", "a.midx"})
        EXPECT_FALSE(HasSmfExtension(no)) << no;
}

} // namespace
