#include "text_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

#include "Vop_tool.h"

namespace {

constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void CannotRead(const std::string& fileName, int error)
{
    throw std::runtime_error("Cannot read '" + fileName + "': " + std::strerror(error));
}

} // namespace

bool TUpperLines::Open(const std::string& fileName)
{
    content_.clear();
    at_ = 0;
    nextLf_ = nextCr_ = std::string::npos;
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
        CannotRead(fileName, EISDIR);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file)
        CannotRead(fileName, errno);
    if (info.st_size > 0)
        content_.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        content_.append(buffer, got);
    if (std::ferror(file.get()))
        CannotRead(fileName, EIO);
    if (content_.starts_with(Utf8ByteOrderMark))
        at_ = Utf8ByteOrderMark.size();
    return true;
}

namespace {

// The next position of ch at or after from, remembered in next so that the
// whole file is searched only once however its lines end.
std::size_t NextOf(const std::string& content, char ch, std::size_t from, std::size_t& next)
{
    if (next == std::string::npos || next < from) {
        const void* found =
            from < content.size() ? std::memchr(content.data() + from, ch, content.size() - from) : nullptr;
        next = found ? static_cast<std::size_t>(static_cast<const char*>(found) - content.data())
                     : content.size();
    }
    return next;
}

} // namespace

bool TUpperLines::Next(std::string& line)
{
    while (at_ < content_.size()) {
        std::size_t start = at_;
        std::size_t end =
            std::min(NextOf(content_, '\n', start, nextLf_), NextOf(content_, '\r', start, nextCr_));
        at_ = end + 1;
        if (end > start) {
            line.assign(content_, start, end - start);
            UpperCaseInPlace(line);
            return true;
        }
    }
    return false;
}
