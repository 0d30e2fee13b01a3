#include "file_replace.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

[[noreturn]] void Fail(const std::string& what, int error)
{
    throw EFileWriteError(what + " (" + std::strerror(error) + ")");
}

// Closes a descriptor once, on every way out.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor() { Close(); }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Close()
    {
        if (fd_ < 0)
            return 0;
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// A name that a replacement of `base` gives its temporary file:
// <base>.tmp<pid>.<number>. Gives the pid.
bool IsTemporaryName(const std::string& name, const std::string& base, long& pid)
{
    const std::string lead = base + ".tmp";
    if (name.compare(0, lead.size(), lead) != 0)
        return false;
    const char* at = name.c_str() + lead.size();
    auto digits = [&at]() {
        const char* start = at;
        while (*at >= '0' && *at <= '9')
            ++at;
        return at > start && at - start <= 10;
    };
    const char* pidStart = at;
    if (!digits() || *at != '.')
        return false;
    pid = std::strtol(pidStart, nullptr, 10);
    ++at;
    return digits() && *at == '\0';
}

// Removes the temporary files that replacements of `path` by programs that
// have ended (killed while saving) left behind. Those of running programs,
// and every other name, stay.
void RemoveStaleTemporaries(const std::string& folder, const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const long self = static_cast<long>(::getpid());
    while (const dirent* entry = ::readdir(dir)) {
        long pid = 0;
        if (!IsTemporaryName(entry->d_name, base, pid) || pid == self || pid <= 0)
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

void SyncFolder(const std::string& folder)
{
    // Makes the rename itself durable; where the system cannot sync a
    // folder, the file has been replaced all the same.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string FinalPath(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size())
            return current;
        target.resize(static_cast<std::size_t>(n));
        if (target.empty() || target[0] != '/')
            target = FolderOf(current) + "/" + target;
        current = std::move(target);
    }
    return current; // a loop of links: renaming over the last one is safe enough
}

int WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

TFileReplacement::TFileReplacement(const std::string& path) : path_(path), folder_(FolderOf(path))
{
    struct stat old {};
    const bool hadFile = ::stat(path.c_str(), &old) == 0;
    if (hadFile && !S_ISREG(old.st_mode))
        throw EFileWriteError("it is not a file");
    // Renaming needs only the folder's permission; a file that its own
    // permissions protect from writing is left as it is, as writing it in
    // place would leave it.
    if (hadFile && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        Fail("the file is protected from writing", errno);

    // A name of our own beside the file; a file left over by an earlier
    // program that was killed while saving is never opened again, and is
    // removed here.
    RemoveStaleTemporaries(folder_, path);
    for (unsigned n = 0; fd_ < 0; ++n) {
        temp_ = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(n);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     hadFile ? S_IRUSR | S_IWUSR : 0666);
        if (fd_ < 0 && (errno != EEXIST || n >= 1000))
            Fail("a new file could not be created in \"" + folder_ + "\"", errno);
    }
    if (hadFile) {
        // Keep the owner (where allowed) and the permissions of the old file.
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
            // Not the owner: the new file stays ours, which is all we can do.
        }
        if (::fchmod(fd_, old.st_mode & 07777) != 0) {
            const int error = errno;
            Discard();
            Fail("the new file's permissions could not be set", error);
        }
    }
}

TFileReplacement::~TFileReplacement()
{
    if (!committed_)
        Discard();
}

void TFileReplacement::Discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
}

void TFileReplacement::Commit()
{
    // A file system that cannot sync (EINVAL) has the file written all the same.
    if (::fsync(fd_) != 0 && errno != EINVAL) {
        const int error = errno;
        Discard();
        Fail("the new file could not be written to the disk", error);
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        const int error = errno;
        Discard();
        Fail("the new file could not be written to the disk", error);
    }
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        Discard();
        Fail("the new file could not take the old one's place", error);
    }
    committed_ = true;
    SyncFolder(folder_);
}

namespace {

constexpr std::size_t WriterBuffer = 1 << 16;

// The descriptor that a path stands for by name ("-", /dev/stdout,
// /dev/fd/N ...), or -1. Opening such a path anew would start a second
// description of the file, writing over what the shell appends to.
int NamedDescriptor(const std::string& path)
{
    if (path == "-" || path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
        if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size() ||
            path.size() > prefix.size() + 9)
            continue;
        int fd = 0;
        for (std::size_t i = prefix.size(); i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9')
                return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

// Opens an existing character device or named pipe for writing into, or
// returns -1 when `path` names neither. A pipe is opened without waiting: one
// that no program reads is refused rather than hanging the program.
int OpenStream(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)))
        return -1;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == ENXIO)
        throw EFileWriteError("cannot write " + path + ": no program reads from the named pipe");
    if (fd < 0)
        throw EFileWriteError("cannot write " + path + ": " + std::strerror(errno));
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        throw EFileWriteError("cannot write " + path + ": " + std::strerror(error));
    }
    return fd;
}

} // namespace

TFileWriter::TFileWriter(const std::string& path) : path_(path)
{
    if (const int named = NamedDescriptor(path); named >= 0) {
        const int flags = ::fcntl(named, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
            throw EFileWriteError("cannot write " + path + ": it is not open for writing");
        streamFd_ = named;
    } else if ((streamFd_ = OpenStream(path)) >= 0) {
        ownsStream_ = true;
    } else {
        try {
            replacement_.emplace(FinalPath(path));
        } catch (const EFileWriteError& error) {
            throw EFileWriteError("cannot write " + path + ": " + error.what());
        }
    }
    buffer_.reserve(WriterBuffer);
}

TFileWriter::~TFileWriter()
{
    if (ownsStream_)
        ::close(streamFd_);
}

int TFileWriter::Descriptor() const { return replacement_ ? replacement_->Descriptor() : streamFd_; }

void TFileWriter::Failed(int error) const
{
    throw EFileWriteError("cannot write " + path_ + ": the file could not be written (" +
                          std::strerror(error) + ")");
}

void TFileWriter::Flush()
{
    if (buffer_.empty())
        return;
    if (const int error = WriteAll(Descriptor(), buffer_.data(), buffer_.size()))
        Failed(error);
    flushed_ += buffer_.size();
    buffer_.clear();
}

void TFileWriter::Write(const void* data, std::size_t size)
{
    if (buffer_.size() + size > WriterBuffer)
        Flush();
    if (size >= WriterBuffer) {
        if (const int error = WriteAll(Descriptor(), data, size))
            Failed(error);
        flushed_ += size;
    } else {
        buffer_.append(static_cast<const char*>(data), size);
    }
    size_ += size;
}

void TFileWriter::WriteAt(uint64_t offset, const void* data, std::size_t size)
{
    // Bytes not yet handed on are changed in the buffer, in a file as in a
    // stream.
    if (offset >= flushed_ && offset + size <= flushed_ + buffer_.size()) {
        buffer_.replace(static_cast<std::size_t>(offset - flushed_), size, static_cast<const char*>(data),
                        size);
        return;
    }
    if (IsStream())
        throw EFileWriteError("cannot write " + path_ + ": what went to the stream cannot be written over");
    Flush();
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pwrite(Descriptor(), bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Failed(errno);
        done += static_cast<std::size_t>(n);
    }
}

void TFileWriter::Commit()
{
    Flush();
    if (!replacement_)
        return;
    try {
        replacement_->Commit();
    } catch (const EFileWriteError& error) {
        throw EFileWriteError("cannot write " + path_ + ": " + error.what());
    }
}

void ReplaceFile(const std::string& path, const std::function<void(int fd)>& write)
{
    TFileReplacement replacement(path);
    write(replacement.Descriptor());
    replacement.Commit();
}

bool CopyFile(const std::string& from, const std::string& to)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        if (errno == ENOENT)
            return false;
        throw EFileReadError(std::string("it could not be read (") + std::strerror(errno) + ")");
    }
    TDescriptor source(in);
    struct stat st {};
    if (::fstat(in, &st) != 0)
        throw EFileReadError(std::string("it could not be read (") + std::strerror(errno) + ")");
    if (!S_ISREG(st.st_mode))
        throw EFileReadError("it is not a file");
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    auto left = static_cast<uint64_t>(st.st_size);
    ReplaceFile(to, [in, &left](int out) {
        char buffer[64 * 1024];
        while (left > 0) {
            const ssize_t got =
                ::read(in, buffer, left < sizeof buffer ? static_cast<std::size_t>(left) : sizeof buffer);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throw EFileReadError(std::string("it could not be read (") + std::strerror(errno) + ")");
            }
            if (got == 0)
                break; // the file has become shorter meanwhile
            if (const int error = WriteAll(out, buffer, static_cast<std::size_t>(got)))
                Fail("the copy could not be written", error);
            left -= static_cast<uint64_t>(got);
        }
    });
    return true;
}
