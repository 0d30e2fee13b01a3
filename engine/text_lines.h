// Reads a whole text file and hands out its non-empty lines, upper-cased.
// Lines may end in CR LF, LF or CR; a UTF-8 byte-order mark is skipped.
#pragma once

#include <string>
#include <string_view>

class TUpperLines {
public:
    // False when the file does not exist; raises std::runtime_error when it
    // exists but cannot be read.
    bool Open(const std::string& fileName);

    // The next non-empty line, upper-cased into a buffer that the next call reuses.
    bool Next(std::string& line);

private:
    std::string content_;
    std::size_t at_ = 0;
    std::size_t nextLf_ = std::string::npos;
    std::size_t nextCr_ = std::string::npos;
};
