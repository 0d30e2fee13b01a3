// Reads a whole text file and hands out its non-empty lines, upper-cased.
// Lines may end in CR LF, LF or CR; a UTF-8 byte-order mark is skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The largest text file read: far larger than any file the program reads.
inline constexpr uint64_t MaxTextFileBytes = 64 << 20;

// Why the file cannot be read as a text file: "no such file", that it is a
// folder, a device, a pipe or a socket, that it is larger than
// MaxTextFileBytes, or the system's reason; empty when it can be read.
std::string TextFileProblem(const std::string& fileName);

class TUpperLines {
public:
    // False when the file does not exist; raises std::runtime_error when it
    // exists but cannot be read, or is no file (a folder, a device, a pipe)
    // or larger than MaxTextFileBytes; such a file is not read at all.
    bool Open(const std::string& fileName);

    // The next non-empty line, upper-cased into a buffer that the next call reuses.
    bool Next(std::string& line);

private:
    std::string content_;
    std::size_t at_ = 0;
    std::size_t nextLf_ = std::string::npos;
    std::size_t nextCr_ = std::string::npos;
};
