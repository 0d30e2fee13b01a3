/*
 * Converts the program's byte texts to UTF-8 for the settings file. ToStoredUtf8 keeps a text that
 * IsValidUtf8 accepts and otherwise reads it byte by byte as Windows-1252, while Utf16LeToUtf8
 * decodes UTF-16 code units from older files. Both converters emit every character through
 * AppendUtf8, which encodes one code point at a time. HasHighBytes only scans, returning at the
 * first byte of 0x80 or above.
 */
#include "config_text.h"

namespace config_text {

namespace {

// Windows-1252 characters 0x80 to 0x9F; the undefined ones keep their number.
constexpr uint16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

bool HasHighBytes(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

// Picks one to four bytes by the code point's range, with the lead byte marking the length and
// each continuation byte carrying six bits; e.g. 0xE9 is at least 0x80 but below 0x800, so it
// gives 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Windows1252ToUtf8(std::string_view text)
{
    std::string out;
    // Only a first guess at the size: bytes below 0x80 stay one byte, others take two or three,
    // and the string grows past the reserve when needed.
    out.reserve(text.size() + text.size() / 2);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Only 0x80 to 0x9F go through the table, indexed from 0; every other byte is encoded as
        // the code point of the same number, which is where Windows-1252 and Latin-1 agree.
        if (c >= 0x80 && c < 0xA0)
            AppendUtf8(out, HighControls[c - 0x80]);
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::string ToStoredUtf8(std::string_view text)
{
    if (IsValidUtf8(text))
        return std::string(text);
    return Windows1252ToUtf8(text);
}

std::string Utf16LeToUtf8(const uint8_t* bytes, std::size_t units)
{
    std::string out;
    out.reserve(units * 2);
    // Unit i is the little-endian pair at bytes 2i and 2i+1, so the caller must supply 2 * units
    // readable bytes.
    auto unitAt = [bytes](std::size_t i) {
        return static_cast<uint32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    };
    for (std::size_t i = 0; i < units; ++i) {
        const uint32_t u = unitAt(i);
        // The `i + 1 < units` test keeps a high surrogate in the last unit from reading past the
        // end; e.g. 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i skips
        // the low unit.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // Reached by a low surrogate with no high one before it, or by a high one not followed by
        // a low one.
        if (u >= 0xD800 && u <= 0xDFFF)
            AppendUtf8(out, 0xFFFD);
        else
            AppendUtf8(out, u);
    }
    return out;
}

} // namespace config_text
