/*
 * Checks the example-file reader and its probes by writing small files into a temporary folder and
 * comparing what comes back. ReadExampleFile appends examples to a TExampleSet, and Describe
 * flattens the set into bracketed text so each case compares as one string. Long files, with
 * EXAMPLE headers and named attribute lines, and compact files, with an EXAMPLES header and number
 * lists, are tested apart. FileTempo, FileHasLoop and ExampleFileProblem look at a file directly,
 * while ExampleTempo and EventCount query a set already read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "engine/example_file.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "util/Vop_tool.h"

namespace {

namespace fs = std::filesystem;

// Writes example files into a fresh temporary folder.
class ExampleFileTest : public TempFolderTest {
protected:
    // Writes the content in binary, so the tests control every line ending exactly; a second call
    // with the same name overwrites the file.
    std::string Write(const std::string& content, const std::string& name = "example.mdi")
    {
        fs::path path = Root() / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before any reader opens the path.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // Every example as [tick:status:key:value ...], in order.
    static std::string Describe(const TExampleSet& examples)
    {
        std::string text;
        for (const auto& example : examples) {
            text += '[';
            for (const auto& event : *example) {
                // The '[' just appended keeps text non-empty here, and a blank goes before every
                // event but the first of its example.
                if (text.back() != '[')
                    text += ' ';
                // std::to_string prints each field as a number, so a status of 144 shows as 144
                // and not as a character.
                text += std::to_string(event->Ticker) + ':' + std::to_string(event->Status) + ':' +
                        std::to_string(event->Key) + ':' + std::to_string(event->Value);
            }
            text += ']';
        }
        return text;
    }

    std::string Read(const std::string& content)
    {
        TExampleSet examples;
        ReadExampleFile(Write(content), examples);
        return Describe(examples);
    }
};

// Builds a long-layout note line with a two-blank indent and a CRLF ending; a one-blank indent
// would be skipped, as the indent case shows.
std::string Note(int tick, int status, int key, int value)
{
    return "  <NOTE TICKER=\"" + std::to_string(tick) + "\" STATUS=\"" + std::to_string(status) +
           "\" KEY=\"" + std::to_string(key) + "\" VALUE=\"" + std::to_string(value) + "\"/>\r\n";
}

const std::string Header = "<EXAMPLE NAME=\"Groove\">\r\n";
const std::string End = "</EXAMPLE>\r\n";

TEST_F(ExampleFileTest, LongLayoutStructure)
{
    // An expected "" means no example was opened, "[]" one with no events. Values keep their low 8
    // bits: Note(0, 400, 300, -1) gives 0:144:44:255, since 400-256 = 144, 300-256 = 44 and -1
    // becomes 255.
    struct Case {
        const char* what;
        std::string content, expected;
    } cases[] = {
        {"three notes in file order",
         Header + Note(0, 144, 60, 100) + Note(96, 128, 60, 0) + Note(48, 153, 36, 90) + End,
         "[0:144:60:100 96:128:60:0 48:153:36:90]"},
        {"two headers in a row", Header + Header + Note(0, 144, 60, 100) + End, "[][0:144:60:100]"},
        {"header after a blank opens nothing", " " + Header + Note(0, 144, 60, 100) + End, ""},
        {"no end line keeps the last example", Header + Note(1, 144, 1, 1), "[1:144:1:1]"},
        {"end line with no example open changes nothing", Header + End + End + Note(5, 144, 1, 1), "[]"},
        {"lines after the end wait for the next header",
         Header + End + Note(5, 144, 1, 1) + Header + Note(6, 144, 2, 2), "[][6:144:2:2]"},
        {"one-blank indent is ignored, three blanks read",
         Header + " <NOTE TICKER=\"1\" STATUS=\"144\"/>\r\n   <NOTE TICKER=\"2\" STATUS=\"144\"/>\r\n" + End,
         "[2:144:0:0]"},
        {"tempo line", Header + "  <TEMPO TICKER=\"0\" STATUS=\"16\" KEY=\"90\"/>\r\n" + End, "[0:16:90:0]"},
        {"tempo line without status is a note off", Header + "  <TEMPO TICKER=\"3\" KEY=\"90\"/>\r\n" + End,
         "[3:128:90:0]"},
        {"blink and loop lines",
         Header + "  <BLINK TICKER=\"4\" STATUS=\"19\" KEY=\"3\" VALUE=\"1\"/>\r\n" +
             "  <LOOP TICKER=\"5\" STATUS=\"17\" KEY=\"9\" VALUE=\"9\"/>\r\n" + End,
         "[4:19:3:1 5:17:0:0]"},
        {"missing keys take their defaults", Header + "  <NOTE TICKER=\"7\"/>\r\n" + End, "[7:128:0:0]"},
        {"values are cut to 8 bits", Header + Note(0, 400, 300, -1) + End, "[0:144:44:255]"},
        {"keys in any case",
         "<example >\r\n  <note ticker=\"9\" status=\"144\" key=\"61\" value=\"70\"/>\r\n</example>",
         "[9:144:61:70]"},
        {"the later item wins",
         Header + "  <NOTE TICKER=\"1\" STATUS=\"144\"/></EXAMPLE>\r\n" + Note(2, 144, 1, 1), "[]"},
        {"the deciding line opens only at the first character",
         "x<EXAMPLE \r\n" + Note(1, 144, 1, 1) + Header + Note(2, 144, 2, 2), "[2:144:2:2]"},
        {"a compact header is an ordinary line in a long file",
         Header + "<EXAMPLES \r\n" + Note(1, 144, 1, 1), "[1:144:1:1]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.content), c.expected) << c.what;
}

TEST_F(ExampleFileTest, CompactLayoutStructure)
{
    // Each N, T, B or L line holds numbers split by commas or blanks, and missing ones become 0. T
    // keeps tick, status and key, while L keeps only tick and status, as the first case shows.
    struct Case {
        const char* what;
        std::string content, expected;
    } cases[] = {
        {"all four kinds",
         "<EXAMPLES "
         "NAME=\"Clicks\">\r\n<N=\"0,144,60,100\">\r\n<T=\"0,16,90\">\r\n<B=\"0,19,1,1\">\r\n<L=\"96,18\">"
         "\r\n"
         "</EXAMPLES>\r\n",
         "[0:144:60:100 0:16:90:0 0:19:1:1 96:18:0:0]"},
        {"two numbers only", "<EXAMPLES \n<N=\"12,144\">\n", "[12:144:0:0]"},
        {"blanks instead of commas", "<EXAMPLES \n<N=\"12 153 36 80\">\n", "[12:153:36:80]"},
        {"a long header is no header here", "<EXAMPLES \n<N=\"1,144,1,1\">\n<EXAMPLE \n<N=\"2,144,2,2\">\n",
         "[1:144:1:1 2:144:2:2]"},
        {"a line with both headers decides for long", "<EXAMPLE <EXAMPLES \n" + Note(1, 144, 1, 1),
         "[1:144:1:1]"},
        {"the prefix anywhere in the line", "<EXAMPLES \nxy<N=\"5,144,1,1\">\n", "[5:144:1:1]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.content), c.expected) << c.what;
}

TEST_F(ExampleFileTest, LineEndsByteOrderMarkAndMissingFinalNewline)
{
    // CRLF, LF and a lone CR must split lines alike, with or without the byte order mark in front
    // and a line end after the last line.
    const std::string body[] = {"<EXAMPLES ", "<N=\"0,144,60,100\">", "<N=\"96,128,60,0\">"};
    for (std::string eol : {"\r\n", "\n", "\r"}) {
        std::string content = body[0] + eol + body[1] + eol + body[2];
        EXPECT_EQ(Read(content), "[0:144:60:100 96:128:60:0]");
        EXPECT_EQ(Read("\xEF\xBB\xBF" + content + eol), "[0:144:60:100 96:128:60:0]");
    }
}

TEST_F(ExampleFileTest, MalformedNumberKeepsTheCompletedExamplesAndDropsTheOpenOne)
{
    // The bad TICKER="1,5" breaks the second example: the first, closed by its end line, stays;
    // the open one with the note at 2 is dropped.
    std::string file = Write(Header + Note(1, 144, 1, 1) + End + Header + Note(2, 144, 2, 2) +
                             "  <NOTE TICKER=\"1,5\" STATUS=\"144\"/>\r\n" + Note(3, 144, 3, 3) + End);
    TExampleSet examples;
    try {
        ReadExampleFile(file, examples);
        FAIL() << "no error";
    } catch (const EConvertError& error) {
        // The message quotes the bad number with its comma shown as a dot.
        EXPECT_STREQ(error.what(), "'1.5' ist kein gültiger Integerwert");
    }
    EXPECT_EQ(Describe(examples), "[1:144:1:1]");
}

TEST_F(ExampleFileTest, MissingFileAddsNothingAndTheSetIsAppendedTo)
{
    TExampleSet examples;
    ReadExampleFile(Path("missing.mdi"), examples);
    EXPECT_EQ(examples.Count(), 0);
    std::string file = Write(Header + Note(1, 144, 1, 1));
    // The reader appends and never clears, so two reads of one file give two copies of its
    // example.
    ReadExampleFile(file, examples);
    ReadExampleFile(file, examples);
    EXPECT_EQ(Describe(examples), "[1:144:1:1][1:144:1:1]");
}

TEST_F(ExampleFileTest, FolderInsteadOfAFileIsAReadError)
{
    TExampleSet examples;
    // Unlike a missing path, a folder makes both the reader and the tempo probe throw.
    EXPECT_THROW(ReadExampleFile(Folder(), examples), std::runtime_error);
    EXPECT_THROW(FileTempo(Folder()), std::runtime_error);
}

// What is not an example file is named as what it is, and never read whole:
// a pipe would block the reader, a device or a huge file fill the memory.
TEST_F(ExampleFileTest, WhatIsNotAnExampleFileIsSaidAndNotRead)
{
    // A named pipe, which blocks any reader that opens it until a writer comes.
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    {
        std::ofstream huge(Path("huge.mdi"), std::ios::binary);
        huge << Header;
    }
    // One byte over the size limit, so only the size can get it refused.
    std::filesystem::resize_file(Path("huge.mdi"), MaxExampleFileBytes + 1); // sparse
    {
        std::ofstream(Path("largest.mdi"), std::ios::binary) << Header << Note(0, 144, 60, 1) << End;
    }
    // Exactly at the limit with a real example at its start, so it is still read; zero bytes
    // follow the end line.
    std::filesystem::resize_file(Path("largest.mdi"), MaxExampleFileBytes);
    struct Case {
        std::string file;
        std::string problem; // empty: an example file
    };
    const Case cases[] = {
        {Path("missing.mdi"), "no such file"},
        {Folder(), "it is a folder, not a file"},
        {Path("pipe"), "it is not a file but a device, a pipe or a socket"},
        {"/dev/zero", "it is not a file but a device, a pipe or a socket"},
        {Path("huge.mdi"), "it is larger than 64 MB, too large to be read"},
        {Path("largest.mdi"), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExampleFileProblem(c.file), c.problem) << c.file;
        // The reader, in a child that must neither block nor run away (the
        // time allows for reading the largest file under a sanitizer).
        const int code = ExitCodeInChild({.Seconds = 60, .MemoryBytes = 1ULL << 30}, [&c] {
            TExampleSet examples;
            try {
                ReadExampleFile(c.file, examples);
                FileTempo(c.file);
            } catch (const std::runtime_error& error) {
                // An error passes only if its message contains the problem expected for this path.
                return std::string(error.what()).find(c.problem) == std::string::npos ? 2 : 0;
            }
            // Without an error only the largest file and the missing one pass; for a missing file
            // the reader adds nothing and FileTempo returns 120.
            return c.problem.empty() || c.problem == "no such file" ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << c.file;
    }
}

TEST_F(ExampleFileTest, FileTempo)
{
    // FileTempo returns the KEY of the first TEMPO line with status 16 as a full integer, or 120
    // when there is none, its key is missing or no header is found. The header line itself is
    // skipped.
    struct Case {
        const char* what;
        std::string content;
        int32_t tempo;
    } cases[] = {
        {"no tempo event", Header + Note(0, 144, 60, 100) + End, 120},
        {"first tempo line not a tempo event",
         Header + "  <TEMPO TICKER=\"0\" STATUS=\"128\" KEY=\"70\"/>\r\n  <TEMPO TICKER=\"0\" STATUS=\"16\" "
                  "KEY=\"100\"/>\r\n",
         100},
        {"a note line with status 16 does not count", Header + Note(0, 16, 80, 0) + End, 120},
        {"full integer, not cut to 8 bits", Header + "  <TEMPO TICKER=\"0\" STATUS=\"16\" KEY=\"300\"/>\r\n",
         300},
        {"missing key gives 120", Header + "  <TEMPO TICKER=\"0\" STATUS=\"16\"/>\r\n", 120},
        {"header need not be at the first character",
         " " + Header + "  <TEMPO TICKER=\"0\" STATUS=\"16\" KEY=\"77\"/>\r\n", 77},
        {"the deciding line itself is not looked at",
         "<EXAMPLE   <TEMPO TICKER=\"0\" STATUS=\"16\" KEY=\"77\"/>\r\n", 120},
        {"compact", "<EXAMPLES \n<T=\"0,128,50\">\n<T=\"0,16,140\">\n<T=\"0,16,150\">\n", 140},
        {"compact, key missing", "<EXAMPLES \n<T=\"0,16\">\n", 120},
        {"no layout at all", "  <TEMPO TICKER=\"0\" STATUS=\"16\" KEY=\"77\"/>\r\n", 120},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileTempo(Write(c.content)), c.tempo) << c.what;
    EXPECT_EQ(FileTempo(Path("missing.mdi")), 120);
}

TEST_F(ExampleFileTest, FileHasLoop)
{
    const std::string start = "  <LOOP TICKER=\"0\" STATUS=\"17\"/>\r\n";
    const std::string end = "  <LOOP TICKER=\"384\" STATUS=\"18\"/>\r\n";
    // True when a LOOP start (status 17) is followed anywhere later by a LOOP end (status 18),
    // even across examples; an earlier end does not pair, and NOTE lines never count.
    struct Case {
        const char* what;
        std::string content;
        bool hasLoop;
    } cases[] = {
        {"start then end", Header + start + end + End, true},
        {"end before start, no later end", Header + end + start + End, false},
        {"end before start, then end", Header + end + start + end, true},
        {"in different examples", Header + start + End + Header + end + End, true},
        {"loop line without status", Header + "  <LOOP TICKER=\"0\"/>\r\n" + end, false},
        {"compact", "<EXAMPLES \n<L=\"0,17\">\n<L=\"96,18\">\n", true},
        {"note lines with loop statuses do not count", Header + Note(0, 17, 0, 0) + Note(1, 18, 0, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileHasLoop(Write(c.content)), c.hasLoop) << c.what;
    EXPECT_FALSE(FileHasLoop(Path("missing.mdi")));
}

TEST_F(ExampleFileTest, ProbesRaiseTheConversionErrorOnlyForNumbersTheyRead)
{
    // FileTempo parses TEMPO numbers, so a bad status throws, but skips NOTE lines, so a bad tick
    // there still yields 120. FileHasLoop parses LOOP numbers, so the bad tick throws.
    EXPECT_THROW(FileTempo(Write(Header + "  <TEMPO TICKER=\"0\" STATUS=\"1,6\" KEY=\"90\"/>\r\n")),
                 EConvertError);
    EXPECT_EQ(FileTempo(Write(Header + Note(0, 144, 60, 100) + "  <NOTE TICKER=\"-\"/>\r\n")), 120);
    EXPECT_THROW(FileHasLoop(Write(Header + "  <LOOP TICKER=\"-\" STATUS=\"17\"/>\r\n")), EConvertError);
}

TEST_F(ExampleFileTest, ExampleTempoAndEventCount)
{
    TExampleSet examples;
    // The first example holds a note with status 16 and key 90 before a TEMPO with key 100; the
    // second is empty.
    ReadExampleFile(Write(Header + Note(0, 144, 60, 100) + Note(0, 16, 90, 0) +
                          "  <TEMPO TICKER=\"0\" STATUS=\"16\" KEY=\"100\"/>\r\n" + End + Header + End),
                    examples);
    ASSERT_EQ(examples.Count(), 2);
    EXPECT_EQ(ExampleTempo(examples, 0), 90); // a note line with status 16 counts here
    EXPECT_EQ(EventCount(examples, 0), 3);
    EXPECT_EQ(ExampleTempo(examples, 1), 120);
    EXPECT_EQ(EventCount(examples, 1), 0);
    // Indices outside the set, down to INT32_MIN and up to INT32_MAX, give the defaults 120 and 0.
    for (int32_t index : {2, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(ExampleTempo(examples, index), 120) << index;
        EXPECT_EQ(EventCount(examples, index), 0) << index;
    }
}

TEST_F(ExampleFileTest, GarbageNeverCrashes)
{
    std::string garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) & 0xFF);
    // Four million nines cannot fit an integer and must raise a conversion error, while the
    // megabyte of commas must pass without one.
    std::string hugeLine = "<EXAMPLES \n<N=\"" + std::string(4 << 20, '9') + "\">\n";
    std::string longCommas = "<EXAMPLES \n<N=\"" + std::string(1 << 20, ',') + "\">\n";
    // The explicit length keeps the embedded zero bytes, where the plain C-string constructor
    // would stop at the first one.
    for (const std::string& content : {garbage, std::string("<EXAMPLE \0\0\0 <NOTE", 16), longCommas}) {
        TExampleSet examples;
        std::string file = Write(content);
        // Only reaching the end matters here; any exception fails the test.
        ReadExampleFile(file, examples);
        FileTempo(file);
        FileHasLoop(file);
    }
    TExampleSet examples;
    EXPECT_THROW(ReadExampleFile(Write(hugeLine), examples), EConvertError);
}

} // namespace
