#include "dropped_import.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/Vop_tool.h"

namespace {

bool HasExampleExtension(const std::string& name)
{
    const std::size_t point = name.rfind('.');
    return point != std::string::npos && UpperCase(std::string_view(name).substr(point)) == ".MDI";
}

// A name is used as a file name in an example folder: it must stay one.
bool IsSafeName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find(PathSeparator) != std::string::npos)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

bool InUsualForm(const std::string& name)
{
    if (name.size() <= 4 || name[3] != '_')
        return false;
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return kind == 'C' || kind == 'D' || kind == 'S';
}

std::string SystemReason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Writes all of `size` bytes, through short writes and interruptions.
bool WriteAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Copies at most `limit` bytes.
bool CopyData(int from, int to, uint64_t limit, std::string& reason)
{
    char buffer[1 << 16];
    while (limit > 0) {
        const ssize_t got =
            read(from, buffer, static_cast<size_t>(std::min<uint64_t>(limit, sizeof(buffer))));
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            reason = SystemReason("cannot read the dropped file");
            return false;
        }
        if (!WriteAll(to, buffer, got)) {
            reason = SystemReason("cannot write the copy");
            return false;
        }
        limit -= static_cast<uint64_t>(got);
    }
    return true;
}

// prefix + name, the part of the name before its extension shortened where
// the whole would be too long; `name` is valid UTF-8 and has an extension.
std::string FitName(const std::string& prefix, const std::string& name)
{
    if (prefix.size() + name.size() <= MaxImportNameBytes)
        return prefix + name;
    const std::size_t point = name.rfind('.');
    const std::string extension = name.substr(point);
    std::size_t keep = MaxImportNameBytes - prefix.size() - extension.size();
    // Back to the first byte of the character that does not fit.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return prefix + name.substr(0, keep) + extension;
}

// Moves the finished temporary file to its name, refusing to replace one.
bool PlaceExclusively(const std::string& temporary, const std::string& target, std::string& reason)
{
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without that kind of rename: a hard link is just as
        // exclusive.
        if (link(temporary.c_str(), target.c_str()) == 0) {
            unlink(temporary.c_str());
            return true;
        }
    }
    reason = errno == EEXIST ? ImportTargetExists : SystemReason("cannot create the file");
    return false;
}

} // namespace

TImportPlan PlanImport(const std::string& name, const TExampleLibrary& library)
{
    TImportPlan plan;
    if (!IsSafeName(name) || !HasExampleExtension(name))
        return plan;
    // Shown in the window and kept in the folder, the name must read back
    // as it is.
    if (!IsValidUtf8(name)) {
        plan.Reason = "its name is not valid UTF-8; rename the file and drop it again";
        return plan;
    }
    if (name.size() > MaxImportNameBytes) {
        plan.Reason = "its name is longer than " + std::to_string(MaxImportNameBytes) + " bytes";
        return plan;
    }
    if (InUsualForm(name)) {
        plan.Verdict = TImportVerdict::Copy;
        plan.Kind = KindOfName(name);
        plan.TargetName = name;
        return plan;
    }
    // Slot 40 stays free for files named for it.
    for (int slot = 1; slot < ExampleSlots; ++slot) {
        if (library.SongFiles[static_cast<std::size_t>(slot)].empty()) {
            char prefix[8];
            std::snprintf(prefix, sizeof(prefix), "s%02d_", slot);
            plan.Verdict = TImportVerdict::Copy;
            plan.Kind = TWorkKind::Song;
            plan.TargetName = FitName(prefix, name);
            return plan;
        }
    }
    plan.Verdict = TImportVerdict::NoSongSlot;
    return plan;
}

bool ImportDroppedFile(const std::string& source, const std::string& folder, const std::string& name,
                       std::string& reason)
{
    if (!IsSafeName(name)) {
        reason = "not a file name";
        return false;
    }
    const std::string target = folder + PathSeparator + name;
    struct stat info {};
    if (lstat(target.c_str(), &info) == 0) {
        reason = ImportTargetExists;
        return false;
    }
    // Not blocking: a pipe put in the file's place would wait for ever.
    const int from = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (from < 0) {
        reason = SystemReason("cannot open the dropped file");
        return false;
    }
    if (fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(from);
        reason = "the dropped file is not a regular file";
        return false;
    }
    // The reader would refuse it anyway; and a file that grows without end
    // or a vast sparse one must not fill the disk.
    const auto size = static_cast<uint64_t>(info.st_size);
    if (size > MaxImportBytes) {
        close(from);
        reason = "the file is larger than an example file can be (" + std::to_string(MaxImportBytes >> 20) +
                 " MB)";
        return false;
    }
    std::string temporary = folder + PathSeparator + ".tikarem-import-XXXXXX";
    const int to = mkostemp(temporary.data(), O_CLOEXEC);
    if (to < 0) {
        close(from);
        reason = SystemReason("cannot write in the example folder");
        return false;
    }
    bool ok = CopyData(from, to, size, reason);
    if (ok && fsync(to) != 0) {
        reason = SystemReason("cannot write the copy");
        ok = false;
    }
    if (close(to) != 0 && ok) {
        reason = SystemReason("cannot write the copy");
        ok = false;
    }
    close(from);
    ok = ok && PlaceExclusively(temporary, target, reason);
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}
