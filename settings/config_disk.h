// File-system steps of the settings store: replacing a file as a whole.
#pragma once

#include <functional>
#include <string>

namespace config_disk {

// The file that a path names in the end, following symbolic links, so that
// replacing it keeps the links. A path that does not exist is returned as is.
std::string FinalPath(const std::string& path);

// Replaces the file at `path` with what `write` writes to the descriptor it
// is given: a temporary file in the same folder is written, synced and
// renamed over `path`, so that `path` holds either the old or the new file,
// also when the program is killed or the disk fills up. The new file gets
// the old one's permissions; a file that may not be written is not replaced.
// Raises EConfigWriteError (the file from before
// stays) with a message that names the cause.
void ReplaceFile(const std::string& path, const std::function<void(int fd)>& write);

// Copies `from` to `to` the same safe way. Returns false when `from` does not
// exist; raises EConfigWriteError when it cannot be read or `to` not written.
bool CopyFile(const std::string& from, const std::string& to);

} // namespace config_disk
