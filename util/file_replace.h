// Replacing a file as a whole: a temporary file in the same folder is
// written, synced and renamed over the file, so that the path holds either
// the old file or the new one, also when the program is killed or the disk
// fills up. The settings store saves this way, and the renderer writes its
// WAV files this way.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

// A file could not be replaced; the file from before stays. The message
// names the cause, with the system's reason in parentheses.
class EFileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file could not be read (the source of CopyFile). The message names the
// cause, with the system's reason in parentheses where it has one.
class EFileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file that a path names in the end, following symbolic links, so that
// replacing it keeps the links. A path that does not exist is returned as is.
std::string FinalPath(const std::string& path);

// One replacement in progress: the temporary file beside `path`, open for
// writing. Destroying it before Commit removes the temporary file, and the
// file at `path` stays as it was.
class TFileReplacement {
public:
    // Creates the temporary file, <path>.tmp<pid>.<number>, after removing
    // those that programs killed while replacing `path` left behind. The new
    // file gets the old one's owner (where allowed) and permissions. Raises EFileWriteError when `path`
    // names something that is not a file, a file that may not be written, or
    // a folder where no file can be made.
    explicit TFileReplacement(const std::string& path);
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // The temporary file's descriptor, to write the new file to.
    int Descriptor() const { return fd_; }
    // Syncs the new file and renames it over `path`. Raises EFileWriteError
    // when that fails; the temporary file is then removed.
    void Commit();

private:
    void Discard();

    std::string path_;
    std::string folder_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// Replaces the file at `path` with what `write` writes to the descriptor it
// is given. Whatever `write` raises passes on, and the file from before stays.
void ReplaceFile(const std::string& path, const std::function<void(int fd)>& write);

// Copies `from` to `to` the same safe way: the bytes `from` holds when it is
// opened, no more. Returns false when `from` does not exist. Raises
// EFileReadError when it is not a file (a folder, a device, a pipe: those
// are not read, and opening never waits) or cannot be read, and
// EFileWriteError when `to` cannot be written.
bool CopyFile(const std::string& from, const std::string& to);

// Writes all `size` bytes, going on after interruptions. Returns 0, or the
// system's error number.
int WriteAll(int fd, const void* data, std::size_t size);
