#include "Vop_tool.h"

#include <atomic>
#include <limits>

EConvertError::EConvertError(const std::string& cleanedText)
    : std::runtime_error("'" + cleanedText + "' ist kein gültiger Integerwert"), text_(cleanedText)
{
}

int32_t StrToInt(std::string_view text)
{
    std::string_view digits = text;
    bool negative = !digits.empty() && digits.front() == '-';
    if (negative)
        digits.remove_prefix(1);
    // Ten digits fit into 64 bits with room to spare; more never fit 32 bits,
    // except behind leading zeros.
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 10)
        throw EConvertError(std::string(text));
    bool plain = true;
    int64_t value = 0;
    for (char c : digits) {
        plain = plain && c >= '0' && c <= '9';
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    if (!plain || value < INT32_MIN || value > INT32_MAX)
        throw EConvertError(std::string(text));
    return static_cast<int32_t>(value);
}

namespace {

// Windows-1252 lower-case letters and their capitals (same length: one byte).
unsigned char UpperCp1252(unsigned char c)
{
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<unsigned char>(c - 0x20);
    switch (c) {
    case 0x9A:
        return 0x8A; // š
    case 0x9C:
        return 0x8C; // œ
    case 0x9E:
        return 0x8E; // ž
    case 0xFF:
        return 0x9F; // ÿ
    default:
        return c;
    }
}

} // namespace

void UpperCaseInPlace(std::string& text)
{
    // Plain ASCII, by far the most common text, takes one branch-free pass.
    unsigned char seen = 0;
    for (char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        seen |= byte;
        c = static_cast<char>(byte - (static_cast<unsigned char>(byte - 'a') < 26 ? 0x20 : 0));
    }
    if (seen < 0x80)
        return;
    const bool utf8 = IsValidUtf8(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 && !utf8) {
            text[i] = static_cast<char>(UpperCp1252(c));
        } else if (c == 0xC3 && utf8 && i + 1 < text.size()) {
            // U+00E0..U+00FE (but not the division sign) lie 0x20 above their capitals.
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7)
                text[i + 1] = static_cast<char>(next - 0x20);
            ++i;
        }
    }
}

bool IsValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0; // overlong
            else if (c == 0xED)
                hi = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90; // overlong
            else if (c == 0xF4)
                hi = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        if (n - i < len)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (std::size_t k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += len;
    }
    return true;
}

std::string UpperCase(std::string_view text)
{
    std::string upper(text);
    UpperCaseInPlace(upper);
    return upper;
}

namespace {

// Takes the value between the key found at keyAt and the next double quote
// out of the line, together with the key and the quote. False, with the line
// unchanged, when the key or the closing quote is missing.
bool CutKeyedValue(std::string_view key, std::string& line, std::size_t keyAt, std::string& value)
{
    if (keyAt == std::string::npos)
        return false;
    const std::size_t valueStart = keyAt + key.size();
    const std::size_t quote = line.find('"', valueStart);
    if (quote == std::string::npos)
        return false;
    value.assign(line, valueStart, quote - valueStart);
    line.erase(keyAt, quote + 1 - keyAt);
    return true;
}

} // namespace

std::string TakeText(std::string_view key, std::string& line, std::string_view defaultText)
{
    std::string value;
    if (!CutKeyedValue(key, line, UpperCase(line).find(key), value))
        return std::string(defaultText);
    return value;
}

namespace {

// CleanNumber followed by StrToInt, without allocating for ordinary numbers.
int32_t CleanToInt(std::string_view raw)
{
    // Up to nine plain digits, the usual case, need no cleaning and cannot overflow.
    if (!raw.empty() && raw.size() <= 9) {
        uint32_t value = 0;
        bool digits = true;
        for (char c : raw) {
            const auto digit = static_cast<uint32_t>(static_cast<unsigned char>(c) - '0');
            digits = digits && digit < 10;
            value = value * 10 + digit;
        }
        if (digits)
            return static_cast<int32_t>(value);
    }
    return StrToInt(CleanNumber(raw));
}

// The line loses key, value and quote before the conversion can fail.
int32_t TakeNumberAt(std::string_view key, std::string& line, std::size_t keyAt, int32_t defaultValue)
{
    std::string value;
    if (!CutKeyedValue(key, line, keyAt, value))
        return defaultValue;
    return CleanToInt(value);
}

} // namespace

int32_t TakeNumber(std::string_view key, std::string& line, int32_t defaultValue)
{
    return TakeNumberAt(key, line, UpperCase(line).find(key), defaultValue);
}

int32_t TakeNumberUpper(std::string_view key, std::string& upperLine, int32_t defaultValue)
{
    return TakeNumberAt(key, upperLine, upperLine.find(key), defaultValue);
}

int32_t TakeNextNumber(std::string_view& rest, int32_t defaultValue)
{
    std::size_t separator = rest.find(',');
    if (separator == std::string_view::npos)
        separator = rest.find(' ');
    if (separator == std::string_view::npos)
        separator = rest.find('"');
    if (separator == std::string_view::npos)
        return defaultValue;
    std::string_view text = rest.substr(0, separator);
    rest.remove_prefix(separator + 1);
    return CleanToInt(text);
}

int32_t TakeNextNumber(std::string& line, int32_t defaultValue)
{
    std::string_view rest = line;
    // The line loses the number text and its separator even when the conversion fails.
    struct Consume {
        std::string& line;
        std::string_view& rest;
        ~Consume() { line.erase(0, line.size() - rest.size()); }
    } consume{line, rest};
    return TakeNextNumber(rest, defaultValue);
}

std::string CleanNumber(std::string_view text)
{
    if (text.empty())
        return "0";
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ',')
            clean += '.';
        else if (c == '.' || (c >= '0' && c <= '9'))
            clean += c;
        else if (c == '-' && i == 0)
            clean += c;
    }
    return clean.empty() ? "0" : clean;
}

std::string SplitPath(std::string& path)
{
    std::size_t last = path.rfind(PathSeparator);
    if (last == std::string::npos)
        return path;
    std::string name = path.substr(last + 1);
    path.erase(last);
    return name;
}

std::string StripExtension(std::string_view fileName)
{
    std::size_t point = fileName.rfind('.');
    if (point == std::string_view::npos)
        return std::string(fileName);
    if (fileName.find_first_of(std::string_view("/:", 2), point) != std::string_view::npos)
        return std::string(fileName);
    return std::string(fileName.substr(0, point));
}

bool InRect(const TRect& rect, int32_t x, int32_t y)
{
    return rect.Left <= x && x <= rect.Right && rect.Top <= y && y < rect.Bottom;
}

namespace {
std::atomic<ErrorBeepHook> beepHook{nullptr};
}

ErrorBeepHook SetErrorBeepHook(ErrorBeepHook hook) { return beepHook.exchange(hook); }

void ErrorBeep()
{
    if (ErrorBeepHook hook = beepHook.load())
        hook();
}
