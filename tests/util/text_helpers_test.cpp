/*
 * Checks the text helpers that pull values out of lines. TakeText finds a key anywhere in a line,
 * in any case, and cuts the key and its quoted value out of the line. TakeNumber does the same and
 * then, as the cases show, runs the value through CleanNumber and StrToInt, so stray characters
 * vanish, while a value that is still no whole number throws EConvertError after the line has
 * already been cut. TakeNextNumber walks a comma- or blank-separated list in the same way. The
 * remaining tests cover UTF-8 handling, upper-casing, path splitting, rectangles and the beep
 * hook.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/beep_counter.h"
#include "util/Vop_tool.h"

namespace {

// One TakeText case: the key with its opening quote, the line before the call, the default, then
// the expected result and the line left after the call.
struct TakeTextCase {
    std::string key, line, defaultText, value, rest;
};

TEST(TakeText, TakesTheQuotedValueAndRemovesItFromTheLine)
{
    const TakeTextCase cases[] = {
        {"B=\"", "A=\"x\" B=\"yz\"", "d", "yz", "A=\"x\" "},
        {"B=\"", "A=\"x\" B=\"yz", "d", "d", "A=\"x\" B=\"yz"},     // no closing quote
        {"B=\"", "A=\"x\" B=\"\" C", "d", "", "A=\"x\"  C"},        // empty value is not the default
        {"B=\"", "A=\"x\"", "d", "d", "A=\"x\""},                   // no key
        {"NAME=\"", "name=\"Mixed Case\"!", "", "Mixed Case", "!"}, // key matches in any case, value keeps it
        {"KEY=\"", "MONKEY=\"1\" KEY=\"2\"", "", "1", "MON KEY=\"2\""}, // key found inside a longer word
        {"T=\"", "T=\" padded \"", "", " padded ", ""},                 // nothing trimmed
    };
    // The line is copied because TakeText rewrites the string it is given.
    for (const auto& c : cases) {
        std::string line = c.line;
        EXPECT_EQ(TakeText(c.key, line, c.defaultText), c.value) << c.line;
        EXPECT_EQ(line, c.rest) << c.line;
    }
}

TEST(TakeNumber, ReadsCleansAndConsumes)
{
    struct Case {
        std::string key, line;
        int32_t defaultValue, value;
        std::string rest;
    } cases[] = {
        {"KEY=\"", "KEY=\"60\"", 7, 60, ""}, // quote is the last character
        {"KEY=\"", "MONKEY=\"5\" KEY=\"60\"", 7, 5, "MON KEY=\"60\""},
        {"KEY=\"", "KEY=\"6 0\"/>", 7, 60, "/>"},
        {"KEY=\"", "KEY=\"abc\"", 7, 0, ""},
        {"KEY=\"", "KEY=\"\"", 7, 0, ""},
        {"KEY=\"", "KEY=\"-12\"", 7, -12, ""},
        {"KEY=\"", "VALUE=\"3\"", 7, 7, "VALUE=\"3\""},
        {"KEY=\"", "KEY=\"3", 7, 7, "KEY=\"3"},
        {"KEY=\"", "key=\"2147483647\"", 7, 2147483647, ""},
    };
    // abc and an empty value give 0, not the default; the default is used only when the key or the
    // closing quote is missing.
    for (const auto& c : cases) {
        std::string line = c.line;
        EXPECT_EQ(TakeNumber(c.key, line, c.defaultValue), c.value) << c.line;
        EXPECT_EQ(line, c.rest) << c.line;
    }
}

TEST(TakeNumber, MalformedNumberRaisesTheConversionErrorAfterConsuming)
{
    std::string line = "A KEY=\"1,5\" B";
    // The message quotes the cleaned text, with the comma turned into a point, and the key and
    // value are already gone from the line when the error is thrown.
    try {
        TakeNumber("KEY=\"", line, 0);
        FAIL() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "'1.5' ist kein gültiger Integerwert");
    }
    EXPECT_EQ(line, "A  B");
}

TEST(TakeNumber, NumbersBeyondThirtyTwoBitsFail)
{
    // One past the int32 range on either side throws; INT32_MIN itself is accepted below.
    for (std::string text : {"2147483648", "-2147483649", "99999999999999999999999999999999999999999"}) {
        std::string line = "K=\"" + text + "\"";
        EXPECT_THROW(TakeNumber("K=\"", line, 0), EConvertError) << text;
    }
    std::string line = "K=\"-2147483648\"";
    EXPECT_EQ(TakeNumber("K=\"", line, 0), INT32_MIN);
}

TEST(TakeNextNumber, WalksACommaList)
{
    std::string line = "0,144,60,100\">";
    // Each call removes one number and its comma; the last call also takes the closing quote,
    // leaving >, and from that nothing is read and the default 9 comes back.
    EXPECT_EQ(TakeNextNumber(line, 9), 0);
    EXPECT_EQ(TakeNextNumber(line, 9), 144);
    EXPECT_EQ(TakeNextNumber(line, 9), 60);
    EXPECT_EQ(TakeNextNumber(line, 9), 100);
    EXPECT_EQ(line, ">");
    EXPECT_EQ(TakeNextNumber(line, 9), 9);
    EXPECT_EQ(line, ">");
}

TEST(TakeNextNumber, BlanksSeparateWhenNoCommaIsLeft)
{
    std::string line = "5 6 7\"";
    // With no comma left, a blank ends the number; after 7 and its quote the line is empty, and
    // the default -1 is given.
    EXPECT_EQ(TakeNextNumber(line, -1), 5);
    EXPECT_EQ(TakeNextNumber(line, -1), 6);
    EXPECT_EQ(TakeNextNumber(line, -1), 7);
    EXPECT_EQ(TakeNextNumber(line, -1), -1);
    EXPECT_EQ(line, "");
}

TEST(TakeNextNumber, SeparatorFirstGivesZeroNotTheDefault)
{
    // The empty field before the comma cleans to 0, which is returned in place of the default.
    std::string line = ",5\"";
    EXPECT_EQ(TakeNextNumber(line, 9), 0);
    EXPECT_EQ(line, "5\"");
}

TEST(TakeNextNumber, MalformedNumberFailsAfterConsuming)
{
    // The lone minus cleans to -, which StrToInt rejects; the field and its comma are gone before
    // the throw.
    std::string line = "-,3\"";
    EXPECT_THROW(TakeNextNumber(line, 0), EConvertError);
    EXPECT_EQ(line, "3\"");
}

TEST(CleanNumber, KeepsDigitsPointsAndALeadingMinus)
{
    // A minus is kept only as the first character, a comma becomes a point, and other characters
    // are dropped; text with nothing left gives 0. The last literal is split so that 4 is not read
    // as part of the hex escape before it.
    const std::pair<std::string, std::string> cases[] = {
        {"", "0"},
        {"abc", "0"},
        {"1,5", "1.5"},
        {"+7", "7"},
        {"12-", "12"},
        {"-12", "-12"},
        {" -12", "12"},
        {"-", "-"},
        {"1.2.3", "1.2.3"},
        {"\xC3\xA4"
         "4",
         "4"},
    };
    for (const auto& [text, clean] : cases)
        EXPECT_EQ(CleanNumber(text), clean) << text;
}

TEST(StrToInt, AcceptsOnlyPlainDecimalIntegers)
{
    // Leading zeros and -0 are accepted; a plus sign, blanks, points, a hex prefix or a doubled
    // minus throw.
    EXPECT_EQ(StrToInt("0"), 0);
    EXPECT_EQ(StrToInt("-0"), 0);
    EXPECT_EQ(StrToInt("007"), 7);
    for (const char* bad : {"", "-", "1.5", "+1", " 1", "1 ", "0x10", "--1"})
        EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
}

TEST(UpperCase, KeepsTheLengthAndUpperCasesUmlautsInBothEncodings)
{
    EXPECT_EQ(UpperCase("tempo=\"x\""), "TEMPO=\"X\"");
    // Each literal is split before e because e is a hex digit and would otherwise join the escape.
    EXPECT_EQ(UpperCase("gr\xC3\xBC\xC3\x9F"
                        "e"),
              "GR\xC3\x9C\xC3\x9F"
              "E"); // UTF-8 grüße
    EXPECT_EQ(UpperCase("gr\xFC\xDF"
                        "e"),
              "GR\xDC\xDF"
              "E");                               // Windows-1252
    EXPECT_EQ(UpperCase("\xC3\xB7"), "\xC3\xB7"); // division sign stays
    // Only well-formed UTF-8 counts as UTF-8: an overlong form is Windows-1252.
    EXPECT_EQ(UpperCase("\xE0\x80\x80"), "\xC0\x80\x80");
    // The length constructor keeps the NUL byte that would end a C string; even such binary text
    // keeps its 4 bytes.
    std::string binary("a\0\xFF\xC3", 4);
    EXPECT_EQ(UpperCase(binary).size(), binary.size());
}

TEST(IsValidUtf8, AcceptsWellFormedUtf8Only)
{
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xBC", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9D\x84\x9E", true},
        {"\xF4\x8F\xBF\xBF", true}, // U+10FFFF
        {"\xED\x9F\xBF", true},     // U+D7FF
        {"\xFC", false},            // Windows-1252 u-umlaut
        {"\xC3", false},            // cut short
        {"\xE2\x82", false},
        {"\x80", false},             // a lone continuation byte
        {"\xC0\x80", false},         // overlong
        {"\xE0\x80\xAF", false},     // overlong
        {"\xF0\x80\x80\xAF", false}, // overlong
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xC3\x28", false}, // a continuation byte missing
        {"a\xC3\xBC\xFF", false},
    };
    // PrintToString shows the failing bytes as escapes in the message.
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << ::testing::PrintToString(c.text);
}

TEST(SplitPath, SplitsAtTheLastSeparator)
{
    struct Case {
        std::string path, folder, name;
    } cases[] = {
        {"/a/b/prog", "/a/b", "prog"},
        {"/a/", "/a", ""},
        {"prog", "prog", "prog"},
        {"/prog", "", "prog"},
        {"C:\\A\\prog.exe", "C:\\A\\prog.exe", "C:\\A\\prog.exe"},
    };
    // SplitPath returns the part after the last slash and leaves the folder in its argument; with
    // no slash both stay the whole path, and a backslash is not a separator.
    for (const auto& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(SplitPath(path), c.name) << c.path;
        EXPECT_EQ(path, c.folder) << c.path;
    }
}

TEST(StripExtension, RemovesOnlyARealExtension)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a.b.c", "a.b"},
        {"abc.", "abc"},
        {"dir.x/file", "dir.x/file"},
        {"abc", "abc"},
        {"Click01.MDI", "Click01"},
        {"a.b:c", "a.b:c"},
        {".hidden", ""},
    };
    // Only a dot after the last slash and colon starts an extension, which goes together with
    // everything after it, so .hidden becomes empty.
    for (const auto& [name, stripped] : cases)
        EXPECT_EQ(StripExtension(name), stripped) << name;
}

TEST(InRect, RightEdgeInsideBottomEdgeOutside)
{
    // The right edge x = 10 counts as inside, but the bottom edge y = 10 does not; the left and
    // top edges are inside.
    const TRect rect{0, 0, 10, 10};
    EXPECT_TRUE(InRect(rect, 10, 5));
    EXPECT_TRUE(InRect(rect, 0, 0));
    EXPECT_FALSE(InRect(rect, 5, 10));
    EXPECT_FALSE(InRect(rect, -1, 5));
    EXPECT_FALSE(InRect(rect, 11, 5));
    EXPECT_FALSE(InRect(rect, 5, -1));
}

TEST(ErrorBeep, CallsTheInstalledHookAndIsHarmlessWithout)
{
    // SetErrorBeepHook returns the hook it replaces, so nullptr here means none was installed;
    // ErrorBeep with no hook must simply return.
    ASSERT_EQ(SetErrorBeepHook(nullptr), nullptr);
    ErrorBeep();
    {
        // The counter hooks in for its scope and counts each ErrorBeep call.
        TBeepCounter beeps;
        ErrorBeep();
        ErrorBeep();
        EXPECT_EQ(beeps.Count(), 2);
    }
    // The counter put back the hook from before: none.
    EXPECT_EQ(SetErrorBeepHook(nullptr), nullptr);
    ErrorBeep();
}

} // namespace
