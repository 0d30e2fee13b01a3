#include "text_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

#include "Vop_tool.h"

namespace {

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
    if (content_.starts_with("\xEF\xBB\xBF"))
        at_ = 3;
    return true;
}

bool TUpperLines::Next(std::string& line)
{
    while (at_ < content_.size()) {
        std::size_t end = content_.find_first_of("\r\n", at_);
        if (end == std::string::npos)
            end = content_.size();
        std::size_t start = at_;
        at_ = end + 1;
        if (end > start) {
            line.assign(content_, start, end - start);
            UpperCaseInPlace(line);
            return true;
        }
    }
    return false;
}
