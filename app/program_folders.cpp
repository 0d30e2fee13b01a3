#include "program_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

bool HasExampleFolder(const fs::path& folder)
{
    for (const char* name : ExampleFolderNames)
        if (IsFolder(folder / name))
            return true;
    return false;
}

// The path as text, without "." and ".." steps and without a trailing
// separator.
std::string Clean(const fs::path& path)
{
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// The user's data folder by the XDG rule: $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share; nullopt without either.
std::optional<fs::path> UserDataHome(const TEnvLookup& env)
{
    if (const std::optional<std::string> xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
        return fs::path(*xdg);
    if (const std::optional<std::string> home = env("HOME"); home && !home->empty() && (*home)[0] == '/')
        return fs::path(*home) / ".local" / "share";
    return std::nullopt;
}

std::string& RememberedDocumentFolder()
{
    static std::string folder;
    return folder;
}

std::mutex& DocumentFolderLock()
{
    static std::mutex lock;
    return lock;
}

std::string RunningProgramPath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return "./tikarem";
    return std::string(path, static_cast<std::size_t>(length));
}

std::optional<std::string> ProcessEnvironment(const std::string& name)
{
    if (const char* value = std::getenv(name.c_str()))
        return std::string(value);
    if (name == "HOME") {
        // A program started without HOME (by a service, say) still has a home.
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            return std::string(found->pw_dir);
    }
    return std::nullopt;
}

// Copies the regular files of `source` into the new folder `target`, which
// appears whole or not at all. A `target` that exists already is left alone.
void SeedFolder(const fs::path& source, const fs::path& target)
{
    // A name of our own beside the target, so that a half-filled folder is
    // never taken for the user's.
    fs::path temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = target.parent_path() / ("." + target.filename().string() + ".seeding-" +
                                            std::to_string(getpid()) + "-" + std::to_string(attempt));
        if (fs::create_directory(temporary))
            break;
    }
    try {
        for (const fs::directory_entry& entry : fs::directory_iterator(source))
            if (entry.is_regular_file())
                fs::copy_file(entry.path(), temporary / entry.path().filename());
        std::error_code error;
        fs::rename(temporary, target, error);
        if (error) {
            // Another start of the program was quicker: its folder stays.
            if (IsFolder(target)) {
                fs::remove_all(temporary, error);
                return;
            }
            throw fs::filesystem_error("cannot rename", temporary, target, error);
        }
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        throw;
    }
}

} // namespace

TProgramFolders ResolveProgramFolders(const std::string& exePath, const TEnvLookup& env)
{
    const fs::path programDir = fs::path(exePath).parent_path();
    TProgramFolders folders;
    folders.ExeDir = Clean(programDir);
    folders.DocDir = folders.ExeDir;
    if (HasExampleFolder(programDir))
        return folders;

    const fs::path shareDir = programDir / ".." / "share" / "tikarem";
    if (!IsFolder(shareDir))
        return folders;

    folders.DocDir = Clean(shareDir);
    // A folder of their own: with the prefix ~/.local the share folder is
    // the user's folder itself, whose examples are the user's alone.
    folders.BundledDir = Clean(shareDir / "examples");
    if (const std::optional<fs::path> dataHome = UserDataHome(env)) {
        folders.ExeDir = Clean(*dataHome / "tikarem");
    } else {
        folders.ExeDir = folders.BundledDir;
        folders.Problem =
            "Tikarem finds no home folder (neither HOME nor XDG_DATA_HOME is set), so it plays the "
            "bundled examples from " +
            folders.BundledDir + " and cannot keep its settings.";
    }
    return folders;
}

std::string SeedUserFolder(const std::string& bundledDir, const std::string& userDir)
{
    try {
        fs::create_directories(userDir);
        for (const char* name : ExampleFolderNames) {
            const fs::path source = fs::path(bundledDir) / name;
            const fs::path target = fs::path(userDir) / name;
            std::error_code error;
            if (!IsFolder(source) || fs::exists(fs::symlink_status(target, error)))
                continue;
            SeedFolder(source, target);
        }
        return "";
    } catch (const std::exception& error) {
        return "Tikarem could not copy its examples into your folder " + userDir + ": " + error.what();
    }
}

TProgramFolders ResolveRunningProgramFolders()
{
    return ResolveProgramFolders(RunningProgramPath(), ProcessEnvironment);
}

TProgramFolders PrepareProgramFolders()
{
    TProgramFolders folders = ResolveRunningProgramFolders();
    if (folders.Installed() && folders.ExeDir != folders.BundledDir) {
        const std::string problem = SeedUserFolder(folders.BundledDir, folders.ExeDir);
        if (!problem.empty())
            folders.Problem = problem;
    }
    std::lock_guard<std::mutex> guard(DocumentFolderLock());
    RememberedDocumentFolder() = folders.DocDir;
    return folders;
}

std::string DocumentFolder()
{
    {
        std::lock_guard<std::mutex> guard(DocumentFolderLock());
        if (!RememberedDocumentFolder().empty())
            return RememberedDocumentFolder();
    }
    return Clean(fs::path(RunningProgramPath()).parent_path());
}
