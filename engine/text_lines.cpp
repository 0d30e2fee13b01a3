#include "text_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "util/Vop_tool.h"

namespace {

constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// Closes a descriptor on every way out.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor() { ::close(fd_); }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

private:
    int fd_;
};

[[noreturn]] void CannotRead(const std::string& fileName, const std::string& why)
{
    throw std::runtime_error("Cannot read '" + fileName + "': " + why);
}

// What keeps a file of this kind and size from being read as text; empty
// for a file that may be read.
std::string ProblemOf(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return "it is a folder, not a file";
    if (!S_ISREG(info.st_mode))
        return "it is not a file but a device, a pipe or a socket";
    if (static_cast<uint64_t>(info.st_size) > MaxTextFileBytes)
        return "it is larger than 64 MB, too large to be read";
    return {};
}

} // namespace

std::string TextFileProblem(const std::string& fileName)
{
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
    return ProblemOf(info);
}

bool TUpperLines::Open(const std::string& fileName)
{
    content_.clear();
    at_ = 0;
    nextLf_ = nextCr_ = std::string::npos;
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0)
        return false;
    // Never waits for a pipe's writer; what was opened is looked at again,
    // as the name may name something else by now.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        CannotRead(fileName, std::strerror(errno));
    TDescriptor file(fd);
    if (::fstat(fd, &info) != 0)
        CannotRead(fileName, std::strerror(errno));
    if (const std::string problem = ProblemOf(info); !problem.empty())
        CannotRead(fileName, problem);
    content_.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            CannotRead(fileName, std::strerror(errno));
        if (got == 0)
            break;
        if (content_.size() + static_cast<std::size_t>(got) > MaxTextFileBytes)
            CannotRead(fileName, "it is larger than 64 MB, too large to be read");
        content_.append(buffer, static_cast<std::size_t>(got));
    }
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
