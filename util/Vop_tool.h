// Text field helpers shared by the readers of the program's text files, the
// point-in-rectangle test of the controls and the warning beep.
//
// Text is bytes (UTF-8, or Windows-1252 in older files). The line helpers
// take a value out of one line and remove what they consumed from it, so the
// next call on the same line sees only the rest.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "VopList.h"

// Raised when a number text is not a plain decimal 32-bit integer.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& cleanedText);
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Strict decimal conversion: an optional leading minus, then digits only,
// within the 32-bit signed range. Anything else raises EConvertError.
int32_t StrToInt(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF). Text that is not is taken as
// Windows-1252 wherever the program reads text.
bool IsValidUtf8(std::string_view text);

// Upper-cases a copy of the text without changing its length: ASCII letters,
// and the Latin letters with accents and umlauts both in UTF-8 and in
// Windows-1252 (the text is UTF-8 when IsValidUtf8), so positions found in the
// copy are positions in the original.
std::string UpperCase(std::string_view text);
void UpperCaseInPlace(std::string& text);

// The value between `key` (which ends with =") and the next double quote.
std::string TakeText(std::string_view key, std::string& line, std::string_view defaultText);
int32_t TakeNumber(std::string_view key, std::string& line, int32_t defaultValue);
// TakeNumber for a line that is upper-cased already (the example reader's).
int32_t TakeNumberUpper(std::string_view key, std::string& upperLine, int32_t defaultValue);
// The next number of a comma (or blank) separated list at the start of the line.
int32_t TakeNextNumber(std::string& line, int32_t defaultValue);
// The same on a view of the rest of a line, which it moves past the number.
int32_t TakeNextNumber(std::string_view& rest, int32_t defaultValue);
// Reduces any text to digits, points and a leading minus; never empty.
std::string CleanNumber(std::string_view text);

// Splits at the last path separator: returns the file name and leaves the
// folder (without the separator) in `path`.
std::string SplitPath(std::string& path);
std::string StripExtension(std::string_view fileName);

inline constexpr char PathSeparator = '/';

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

// The right edge belongs to the rectangle, the bottom edge does not.
bool InRect(const TRect& rect, int32_t x, int32_t y);

// The system's warning beep, through a hook that the application installs.
// Without a hook it does nothing. The hook must be safe to call from any thread.
using ErrorBeepHook = void (*)();
// Installs the hook (null: no beep) and returns the one it replaces.
ErrorBeepHook SetErrorBeepHook(ErrorBeepHook hook);
void ErrorBeep();
