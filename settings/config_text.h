// Text conversions of the settings file. The program keeps text as bytes:
// UTF-8, or Windows-1252 in texts that are not valid UTF-8. The file stores
// text with bytes of 0x80 and above as UTF-8, and older files may hold UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/Vop_tool.h"

namespace config_text {

// True when some byte is 0x80 or above.
bool HasHighBytes(std::string_view text);

// Each byte taken as a Windows-1252 character, as UTF-8. The five bytes that
// Windows-1252 leaves undefined become the control characters of the same
// number, as the system's own conversion does.
std::string Windows1252ToUtf8(std::string_view text);

// The UTF-8 form in which a program text is stored: valid UTF-8 (IsValidUtf8)
// as it is, anything else converted from Windows-1252.
std::string ToStoredUtf8(std::string_view text);

// UTF-16 code units (little-endian byte pairs) as UTF-8. Surrogate pairs
// become one character; a surrogate without its partner becomes U+FFFD.
std::string Utf16LeToUtf8(const uint8_t* bytes, std::size_t units);

void AppendUtf8(std::string& out, uint32_t codePoint);

} // namespace config_text
