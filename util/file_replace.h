// Replacing a file as a whole: a temporary file in the same folder is
// written, synced and renamed over the file, so that the path holds either
// the old file or the new one, also when the program is killed or the disk
// fills up. The settings store saves this way, and the renderer writes its
// WAV files this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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

// A file written from its start through a buffer, as a whole replacement of
// the file that `path` names (through symbolic links): that file stays as it
// was until Commit, and stays so when the writer is destroyed uncommitted.
// Errors raise EFileWriteError with "cannot write <path>: " before the cause.
//
// A stream is written into as it is, never replaced: "-" and /dev/stdout
// are standard output, /dev/stderr, /dev/fd/N and /proc/self/fd/N the
// descriptors they name, and a character device (/dev/null) or a named pipe
// that exists is opened for writing. What was written to a stream stays
// written, Commit or not.
class TFileWriter {
public:
    // Refuses a path that names something other than a file or a stream (a
    // folder, a socket), a named pipe that no program reads, a file that may
    // not be written, or a folder where no file can be made.
    explicit TFileWriter(const std::string& path);
    ~TFileWriter();
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    void Write(const void* data, std::size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // Writes over bytes written before, from `offset`. A stream takes this
    // only for bytes still in the buffer (the first 64 KB before any more
    // come); beyond that it raises EFileWriteError.
    void WriteAt(uint64_t offset, const void* data, std::size_t size);
    // Whether the path names a stream, written into as it comes.
    bool IsStream() const { return streamFd_ >= 0; }
    // The bytes written so far.
    uint64_t Size() const { return size_; }
    // Writes out the buffer and puts the new file in the old one's place.
    void Commit();
    const std::string& Path() const { return path_; }

private:
    void Flush();
    [[noreturn]] void Failed(int error) const;

    int Descriptor() const;

    std::string path_;
    std::optional<TFileReplacement> replacement_; // a file; none for a stream
    int streamFd_ = -1;
    bool ownsStream_ = false; // opened here, closed by the destructor
    std::string buffer_;
    uint64_t flushed_ = 0; // bytes handed to the descriptor
    uint64_t size_ = 0;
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
