/*
 * Writes text to a fresh, uniquely named file in the system temporary folder and removes that file
 * when the object is destroyed. Path gives the file's name to the code that copies it.
 */
#include "temporary_example.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "util/file_replace.h"

bool TTemporaryExample::Write(const std::string& text, std::string& reason)
{
    std::error_code error;
    path_ = (std::filesystem::temp_directory_path(error) / "tikarem-example-XXXXXX").string();
    // mkostemp replaces the trailing XXXXXX in path_ in place, so path_ then holds the created
    // file's name.
    const int fd = mkostemp(path_.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = std::string("cannot write a temporary file (") + std::strerror(errno) + ")";
        path_.clear();
        return false;
    }
    const bool ok = WriteAll(fd, text.data(), text.size()) == 0;
    ::close(fd);
    if (!ok)
        reason = "cannot write a temporary file";
    return ok;
}

TTemporaryExample::~TTemporaryExample()
{
    if (!path_.empty())
        ::unlink(path_.c_str());
}
