// The settings file's items, byte for byte, and the text conversions.
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "config_test_util.h"
#include "settings/Vop_Config.h"
#include "settings/config_text.h"

namespace {

// Runs one write callback on a writer over an empty string and returns what it produced.
// FlushBuffer is called before the string is returned so that bytes still held by the writer reach
// it.
template <class F>
std::string Written(F&& write)
{
    std::string bytes;
    TConfigWriter writer(bytes);
    write(writer);
    writer.FlushBuffer();
    return bytes;
}

// Reads the given bytes with the callback and returns the fault carried by the EConfigReadError it
// throws. If no error is thrown, ADD_FAILURE marks the test failed and cfUnreadable is returned, a
// fault that none of the callers here expect, so their comparison fails as well.
TConfigFault FaultOf(const std::string& bytes, const std::function<void(TConfigReader&)>& read)
{
    TConfigReader reader(bytes.data(), bytes.size());
    try {
        read(reader);
    } catch (const EConfigReadError& error) {
        return error.Fault();
    }
    ADD_FAILURE() << "no error for " << Hex(bytes);
    return TConfigFault::cfUnreadable;
}

// Wraps the ten bytes from DoubleToExtended in a string, so that Hex can compare them with the
// expected bytes.
std::string Extended(double value)
{
    uint8_t b[10];
    DoubleToExtended(value, b);
    return std::string(reinterpret_cast<const char*>(b), 10);
}

// Lays out the ten bytes low byte first: the 64-bit significand in bytes 0 to 7, then sign and
// exponent in bytes 8 and 9. For example, 0x3FFF gives 0xFF then 0x3F, the same tail as 1.0 in
// FloatBytes.
double FromExtended(uint64_t significand, uint16_t signAndExponent)
{
    uint8_t b[10];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(significand >> (8 * i));
    b[8] = static_cast<uint8_t>(signAndExponent);
    b[9] = static_cast<uint8_t>(signAndExponent >> 8);
    return ExtendedToDouble(b);
}

// Comparing bit patterns rather than values tells 0.0 from -0.0, and lets a NaN equal itself with
// its payload.
uint64_t BitsOf(double value) { return std::bit_cast<uint64_t>(value); }

} // namespace

// Tag 0x02 carries one signed byte, 0x03 two bytes and 0x04 four, all little-endian. The writer
// picks the smallest that holds the value: 127 and -128 fit one byte, 128 needs two (80 00), and
// 1000 is 0x03E8, written E8 03.
TEST(ConfigItems, IntegersUseTheShortestFormAndReadBack)
{
    const struct {
        int32_t value;
        std::string bytes;
    } cases[] = {
        {0, Bytes({0x02, 0x00})},
        {127, Bytes({0x02, 0x7F})},
        {-128, Bytes({0x02, 0x80})},
        {128, Bytes({0x03, 0x80, 0x00})},
        {-129, Bytes({0x03, 0x7F, 0xFF})},
        {32767, Bytes({0x03, 0xFF, 0x7F})},
        {-32768, Bytes({0x03, 0x00, 0x80})},
        {32768, Bytes({0x04, 0x00, 0x80, 0x00, 0x00})},
        {-32769, Bytes({0x04, 0xFF, 0x7F, 0xFF, 0xFF})},
        {1000, Bytes({0x03, 0xE8, 0x03})},
        {std::numeric_limits<int32_t>::max(), Bytes({0x04, 0xFF, 0xFF, 0xFF, 0x7F})},
        {std::numeric_limits<int32_t>::min(), Bytes({0x04, 0x00, 0x00, 0x00, 0x80})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(Written([&](TConfigWriter& w) { w.WriteInteger(c.value); })), Hex(c.bytes)) << c.value;
        TConfigReader reader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(reader.ReadInteger(), c.value);
        // No bytes are left, so the reader consumed exactly the tag and its payload.
        EXPECT_EQ(reader.BytesLeft(), 0u);
    }
}

// The reader does not insist on the shortest form, and the payload is sign-extended: FF as one,
// two or four bytes is -1 each time.
TEST(ConfigItems, IntegersAreReadInAnyFormAndOtherTagsAreErrors)
{
    const struct {
        std::string bytes;
        int32_t value;
    } forms[] = {
        {Bytes({0x04, 0x05, 0x00, 0x00, 0x00}), 5},
        {Bytes({0x03, 0x05, 0x00}), 5},
        {Bytes({0x03, 0xFF, 0xFF}), -1},
        {Bytes({0x04, 0xFF, 0xFF, 0xFF, 0xFF}), -1},
        {Bytes({0x02, 0xFF}), -1},
    };
    for (const auto& f : forms) {
        TConfigReader reader(f.bytes.data(), f.bytes.size());
        EXPECT_EQ(reader.ReadInteger(), f.value) << Hex(f.bytes);
    }
    // Every tag other than the three integer forms is refused, even the tags of other items such
    // as 0x05 floats, 0x06 strings and 0x09 true. The ten zero bytes after each tag make sure the
    // fault comes from the tag, not from running out of input.
    for (int tag : {0x00, 0x01, 0x05, 0x06, 0x08, 0x09, 0x11, 0x14, 0xFF})
        EXPECT_EQ(
            FaultOf(Bytes({tag, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), [](TConfigReader& r) { r.ReadInteger(); }),
            TConfigFault::cfBadItem)
            << tag;
    // A four-byte form with only two payload bytes, and an empty input, both count as cut short
    // rather than as a bad item.
    EXPECT_EQ(FaultOf(Bytes({0x04, 0x01, 0x02}), [](TConfigReader& r) { r.ReadInteger(); }),
              TConfigFault::cfCutShort);
    EXPECT_EQ(FaultOf("", [](TConfigReader& r) { r.ReadInteger(); }), TConfigFault::cfCutShort);
}

// True is written as 0x09 and false as 0x08. On reading, each call consumes one byte, and any byte
// but 0x09 is false, including 0x00, 0xFF and the integer tag 0x02. Seven bytes give seven reads
// and leave nothing.
TEST(ConfigItems, BooleansAreOneByteAndOnlyTrueIsTrue)
{
    EXPECT_EQ(Hex(Written([](TConfigWriter& w) { w.WriteBoolean(true); })), "09");
    EXPECT_EQ(Hex(Written([](TConfigWriter& w) { w.WriteBoolean(false); })), "08");
    const std::string bytes = Bytes({0x09, 0x08, 0x00, 0x07, 0xFF, 0x02, 0x09});
    TConfigReader reader(bytes.data(), bytes.size());
    const bool expected[] = {true, false, false, false, false, false, true};
    for (bool e : expected)
        EXPECT_EQ(reader.ReadBoolean(), e);
    EXPECT_EQ(reader.BytesLeft(), 0u);
}

// Tag 0x06 has a one-byte length, so it holds up to 255 bytes. Longer ASCII text uses 0x0C with a
// four-byte little-endian length: 70000 is 0x00011170, giving 70 11 01 00. Any non-ASCII text uses
// 0x14 with a four-byte length even when it is short: "Müller" in UTF-8 is 1+2+4 = 7 bytes. 300
// 'a' plus a two-byte umlaut is 302 = 0x12E, giving 2E 01.
TEST(ConfigItems, StringForms)
{
    const std::string muellerUtf8 = "M\xC3\xBCller";
    const struct {
        std::string text;
        std::string head; // item tag and length
        std::string body; // the bytes after it
    } cases[] = {
        {"", Bytes({0x06, 0x00}), ""},
        {"abc", Bytes({0x06, 0x03}), "abc"},
        {std::string(255, 'x'), Bytes({0x06, 0xFF}), std::string(255, 'x')},
        {std::string(256, 'x'), Bytes({0x0C, 0x00, 0x01, 0x00, 0x00}), std::string(256, 'x')},
        {std::string(70000, 'y'), Bytes({0x0C, 0x70, 0x11, 0x01, 0x00}), std::string(70000, 'y')},
        // UTF-8 text is stored as it is.
        {muellerUtf8, Bytes({0x14, 0x07, 0x00, 0x00, 0x00}), muellerUtf8},
        // Windows-1252 text is converted: the umlaut, then the euro sign.
        {"M\xFCller", Bytes({0x14, 0x07, 0x00, 0x00, 0x00}), muellerUtf8},
        {"\x80", Bytes({0x14, 0x03, 0x00, 0x00, 0x00}), "\xE2\x82\xAC"},
        // A long text with one umlaut keeps the UTF-8 form and its 4-byte length.
        {std::string(300, 'a') + "\xC3\xA4", Bytes({0x14, 0x2E, 0x01, 0x00, 0x00}),
         std::string(300, 'a') + "\xC3\xA4"},
    };
    for (const auto& c : cases) {
        const std::string written = Written([&](TConfigWriter& w) { w.WriteString(c.text); });
        // The head is compared in hex and the body as raw bytes. The failure message shows at most
        // the first eight bytes of the text.
        EXPECT_EQ(Hex(written.substr(0, c.head.size())), Hex(c.head)) << Hex(c.text.substr(0, 8));
        EXPECT_EQ(written.substr(c.head.size()), c.body);
        TConfigReader reader(written.data(), written.size());
        // Reading returns the stored UTF-8 body, not the Windows-1252 input that was given to the
        // writer.
        EXPECT_EQ(reader.ReadString(), c.body);
        EXPECT_EQ(reader.BytesLeft(), 0u);
    }
}

// Tag 0x12 counts 16-bit little-endian units, not bytes: six units follow the five-byte head, 17
// bytes in all. The pair D834 DD1E becomes the four bytes F0 9D 84 9E, and each unpaired surrogate
// becomes EF BF BD.
TEST(ConfigItems, Utf16StringsReadAsUtf8)
{
    // "A", u-umlaut, the G clef (a surrogate pair), then a lone low and a
    // lone high surrogate, which become replacement characters.
    const std::string bytes = Bytes({0x12, 0x06, 0x00, 0x00, 0x00, 0x41, 0x00, 0xFC, 0x00, 0x34, 0xD8, 0x1E,
                                     0xDD, 0x00, 0xDC, 0x00, 0xD8});
    TConfigReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(Hex(reader.ReadString()), Hex("A\xC3\xBC\xF0\x9D\x84\x9E\xEF\xBF\xBD\xEF\xBF\xBD"));
    EXPECT_EQ(reader.BytesLeft(), 0u);

    // A high surrogate that is the last unit has nothing to pair with, and also yields a single
    // replacement character.
    const std::string trailingHigh = Bytes({0x12, 0x01, 0x00, 0x00, 0x00, 0x3D, 0xD8});
    TConfigReader reader2(trailingHigh.data(), trailingHigh.size());
    EXPECT_EQ(Hex(reader2.ReadString()), "EF BF BD");
}

TEST(ConfigItems, StringErrors)
{
    auto read = [](TConfigReader& r) { r.ReadString(); };
    // Integer and float tags, and 0x13, which is no string form, are refused before any length is
    // read.
    EXPECT_EQ(FaultOf(Bytes({0x02, 0x03, 0x61}), read), TConfigFault::cfBadItem);
    EXPECT_EQ(FaultOf(Bytes({0x05, 0x03, 0x61}), read), TConfigFault::cfBadItem);
    EXPECT_EQ(FaultOf(Bytes({0x13, 0x00, 0x00, 0x00, 0x00}), read), TConfigFault::cfBadItem);
    // Lengths that the rest of the input cannot hold: never allocated.
    std::string twoGigabytes = Bytes({0x0C, 0xFF, 0xFF, 0xFF, 0x7F}) + std::string(15, 'a');
    // The length is checked against the bytes that remain before anything is read into a string:
    // 0x7FFFFFFF against 15 bytes fails at once.
    EXPECT_EQ(FaultOf(twoGigabytes, read), TConfigFault::cfTooLong);
    EXPECT_EQ(FaultOf(Bytes({0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0x61}), read), TConfigFault::cfTooLong);
    // For UTF-16 the check is in bytes, units times two. 0x80000000 units is too long, and so are
    // two units, which need four bytes when only three follow.
    EXPECT_EQ(FaultOf(Bytes({0x12, 0x00, 0x00, 0x00, 0x80, 0x61, 0x00}), read), TConfigFault::cfTooLong);
    EXPECT_EQ(FaultOf(Bytes({0x12, 0x02, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62}), read),
              TConfigFault::cfTooLong);
    // A length field that is present but larger than the rest is cfTooLong. A length field that is
    // itself incomplete, two of four bytes after 0x0C, is cfCutShort.
    EXPECT_EQ(FaultOf(Bytes({0x06, 0x04, 0x61, 0x62}), read), TConfigFault::cfTooLong);
    EXPECT_EQ(FaultOf(Bytes({0x0C, 0x04, 0x00}), read), TConfigFault::cfCutShort);
    // A length that exactly fits is fine.
    const std::string exact = Bytes({0x06, 0x02, 0x61, 0x62});
    TConfigReader reader(exact.data(), exact.size());
    EXPECT_EQ(reader.ReadString(), "ab");
}

// The extended form has a 64-bit significand with an explicit integer bit (0x80 in its top byte
// for normal numbers), then a 15-bit exponent biased by 0x3FFF with the sign in the top bit. For
// example, -2.5 is -1.25×2^1: significand A0..., exponent 0x4000, and the sign makes it C0 00. The
// smallest subnormal double has exponent 0x3FFF-1074 = 0x3BCD.
TEST(ConfigItems, FloatBytes)
{
    const struct {
        double value;
        std::string bytes;
    } cases[] = {
        {1.0, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
        {-2.5, Bytes({0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0})},
        {3.25, Bytes({0, 0, 0, 0, 0, 0, 0, 0xD0, 0x00, 0x40})},
        {0.0, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {-0.0, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80})},
        {std::numeric_limits<double>::infinity(), Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F})},
        // The smallest subnormal double, 2^-1074, is a normal extended number.
        {std::numeric_limits<double>::denorm_min(), Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xCD, 0x3B})},
        // 1 + 2^-52: the last significand bit of a double lands on bit 11.
        {1.0 + std::numeric_limits<double>::epsilon(), Bytes({0x00, 0x08, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(Extended(c.value)), Hex(c.bytes)) << c.value;
        const std::string item = Written([&](TConfigWriter& w) { w.WriteFloat(c.value); });
        // A float item is tag 0x05 followed by the same ten bytes.
        EXPECT_EQ(Hex(item), Hex("\x05" + c.bytes));
    }
}

// Writing and reading back must keep every bit: signed zeros, subnormals, infinities and NaN
// payloads, including signalling ones. The 200000 random bit patterns come from a fixed seed, so a
// failure can be repeated.
TEST(ConfigItems, EveryDoubleSurvivesTheExtendedForm)
{
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.1,
                                  1e300,
                                  -1e-300,
                                  45000.75,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::nextafter(std::numeric_limits<double>::min(), 0.0),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::bit_cast<double>(uint64_t{0x7FF0000000000001}),
                                  std::bit_cast<double>(uint64_t{0xFFF8000000000123})};
    std::mt19937_64 random(20240501);
    for (int i = 0; i < 200000; ++i)
        values.push_back(std::bit_cast<double>(random()));
    for (double v : values) {
        const std::string item = Written([&](TConfigWriter& w) { w.WriteFloat(v); });
        TConfigReader reader(item.data(), item.size());
        const double back = reader.ReadFloat();
        // ASSERT stops at the first mismatch, rather than reporting thousands.
        ASSERT_EQ(BitsOf(back), BitsOf(v)) << std::hexfloat << v;
    }
}

// Narrowing keeps the top 53 of 64 significand bits and rounds the 11 dropped bits to nearest,
// ties to even. Half a unit is 0x400. Plus 0xC00, the kept part is odd (0x800) and the tie rounds
// up to 0x1000, that is 1 + 4×2^-53. Results past the largest double become infinity. Results
// below the normal range become double subnormals, rounded the same way. An unnormal is read as
// significand×2^(exponent-0x3FFF-63), so 0x4000... with 0x4000 is 1.0.
TEST(ConfigItems, ExtendedNumbersNarrowToTheNearestDouble)
{
    const double one = 1.0;
    const double up = std::nextafter(1.0, 2.0);
    const double min = std::numeric_limits<double>::denorm_min();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        uint64_t significand;
        uint16_t exponent;
        double expected;
    } cases[] = {
        {0x8000000000000400, 0x3FFF, one},                            // exactly half way: to even
        {0x8000000000000401, 0x3FFF, up},                             // just above half way
        {0x80000000000003FF, 0x3FFF, one},                            // just below
        {0x8000000000000C00, 0x3FFF, 1.0 + 4 * std::ldexp(1.0, -53)}, // half way, odd: up
        {0xFFFFFFFFFFFFFFFF, 0x3FFF, 2.0},                            // carries into the exponent
        {0xC000000000000000, 0xBFFF, -1.5},
        {0x8000000000000000, 0x3FFF + 1024, inf}, // 2^1024
        {0xFFFFFFFFFFFFFFFF, 0x3FFF + 1023, inf}, // rounds up past the largest double
        {0xFFFFFFFFFFFFF800, 0x3FFF + 1023, std::numeric_limits<double>::max()},
        {0x8000000000000000, 0x7FFE, inf},
        {0x8000000000000000, 0xFFFE, -inf},
        {0x8000000000000000, 0x3FFF - 1075, 0.0}, // half the smallest subnormal: to even
        {0xC000000000000000, 0x3FFF - 1075, min}, // three quarters of two: up
        {0x8000000000000001, 0x3FFF - 1075, min},
        {0x8000000000000000, 0x3FFF - 1076, 0.0},
        {0x8000000000000000, 0x3FFF - 1023, std::ldexp(1.0, -1023)},             // a subnormal double
        {0xFFFFFFFFFFFFFFFF, 0x3FFF - 1023, std::numeric_limits<double>::min()}, // carries to normal
        {0x0000000000000001, 0x0000, 0.0},                                       // an extended subnormal
        {0x4000000000000000, 0x4000, 1.0}, // an unnormal: the integer bit is clear
        {0x0000000000000000, 0x3FFF, 0.0},
    };
    for (const auto& c : cases) {
        const double got = FromExtended(c.significand, c.exponent);
        EXPECT_EQ(BitsOf(got), BitsOf(c.expected))
            << std::hex << c.significand << " " << c.exponent << ": " << std::hexfloat << got;
    }
    // The all-ones exponent 0x7FFF with any fraction bit set stays a NaN, even when only bit 0 is
    // set. With only the integer bit set, it is infinity.
    EXPECT_TRUE(std::isnan(FromExtended(0xC000000000000000, 0x7FFF)));
    EXPECT_TRUE(std::isnan(FromExtended(0x8000000000000001, 0x7FFF))); // payload below a double's
    EXPECT_EQ(FromExtended(0x8000000000000000, 0x7FFF), inf);
}

// ReadFloat and ReadDate both take integer items and convert them: 03 E8 03 is 1000 and 02 FB is
// -5.
TEST(ConfigItems, FloatsAndDatesAcceptIntegerItems)
{
    const std::string bytes = Bytes({0x03, 0xE8, 0x03, 0x02, 0xFB, 0x04, 0x00, 0x00, 0x01, 0x00, 0x02, 0x07});
    TConfigReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(reader.ReadFloat(), 1000.0);
    EXPECT_EQ(reader.ReadFloat(), -5.0);
    EXPECT_EQ(reader.ReadDate(), 65536.0);
    EXPECT_EQ(reader.ReadDate(), 7.0);

    EXPECT_EQ(FaultOf(Bytes({0x06, 0x00}), [](TConfigReader& r) { r.ReadFloat(); }), TConfigFault::cfBadItem);
    // A float item is refused by ReadDate, although both hold numbers: the tag decides. A float
    // tag with only three of its ten bytes is cut short.
    EXPECT_EQ(FaultOf(Bytes({0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), [](TConfigReader& r) { r.ReadDate(); }),
              TConfigFault::cfBadItem);
    EXPECT_EQ(FaultOf(Bytes({0x05, 0, 0, 0}), [](TConfigReader& r) { r.ReadFloat(); }),
              TConfigFault::cfCutShort);
}

// Tag 0x11 is followed by the IEEE double itself in eight bytes, low byte first. 45000.75 has the
// bits 0x40E5F91800000000.
TEST(ConfigItems, DatesAreEightByteDoubles)
{
    const std::string item = Written([](TConfigWriter& w) { w.WriteDate(45000.75); });
    EXPECT_EQ(Hex(item), "11 00 00 00 00 18 F9 E5 40");
    TConfigReader reader(item.data(), item.size());
    EXPECT_EQ(reader.ReadDate(), 45000.75);
}

// The integers run from -300000 upward through zero, so all three integer widths occur. The string
// lengths 0 to 299 use both the 0x06 and the 0x0C form.
TEST(ConfigItems, ItemsCrossTheBufferBoundaries)
{
    // Many items of odd sizes so that integers, floats and strings are split
    // between two fills of the 1000-byte buffers.
    std::string bytes;
    {
        TConfigWriter writer(bytes);
        for (int i = 0; i < 700; ++i) {
            writer.WriteInteger(i * 977 - 300000);
            writer.WriteFloat(i / 7.0);
            writer.WriteString(
                std::string(static_cast<std::size_t>(i % 300), static_cast<char>('a' + i % 26)));
            writer.WriteBoolean(i % 3 == 0);
        }
        writer.FlushBuffer();
    }
    TConfigReader reader(bytes.data(), bytes.size());
    for (int i = 0; i < 700; ++i) {
        // ASSERT stops at the first mismatch, since every read after it would start at the wrong
        // byte.
        ASSERT_EQ(reader.ReadInteger(), i * 977 - 300000);
        ASSERT_EQ(reader.ReadFloat(), i / 7.0);
        ASSERT_EQ(reader.ReadString(),
                  std::string(static_cast<std::size_t>(i % 300), static_cast<char>('a' + i % 26)));
        ASSERT_EQ(reader.ReadBoolean(), i % 3 == 0);
    }
    EXPECT_EQ(reader.BytesLeft(), 0u);
}

TEST(ConfigText, Windows1252Conversion)
{
    // 0x80 becomes the euro sign and 0x9F becomes U+0178 (C5 B8). 0x81, which Windows-1252 leaves
    // unassigned, passes through as U+0081 (C2 81).
    EXPECT_EQ(Hex(config_text::Windows1252ToUtf8("a\x80\x81\x9F\xA0\xFC\xFF")),
              "61 E2 82 AC C2 81 C5 B8 C2 A0 C3 BC C3 BF");
    // Text that is valid UTF-8 is stored unchanged; anything else converted.
    EXPECT_EQ(config_text::ToStoredUtf8("\xC3\xBC"), "\xC3\xBC");
    // Validity is judged on the whole string: the trailing FC makes it invalid UTF-8, so even the
    // valid C3 BC before it is converted byte by byte.
    EXPECT_EQ(Hex(config_text::ToStoredUtf8("\xC3\xBC\xFC")), "C3 83 C2 BC C3 BC");
}
