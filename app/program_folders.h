// Where the program keeps its things.
//
// Beside the program (the build tree, or a portable copy of it): when an
// example folder (Clicks, Drums or Songs) lies beside the program file, the
// program's own folder holds everything: the examples, the texts file
// Tikarem.ini, the settings file Tikarem.cfd, the manual and the about page.
//
// Installed (the program in <prefix>/bin, its bundled files in
// <prefix>/share/tikarem, the examples in its folder examples): an installed
// program cannot write its own folder, so the user's folder
// $XDG_DATA_HOME/tikarem (by default ~/.local/share/tikarem) takes the role
// of the program's folder. It is created at the first start and seeded with
// copies of the bundled examples. The manual and the about page are read
// from <prefix>/share/tikarem. With the prefix ~/.local that folder is the
// user's folder itself; the bundled examples, apart in examples/, never mix
// with the user's, so installing again or uninstalling leaves them alone.
//
// Plain C++ (no Qt), so that the decision is tested without a display.
#pragma once

#include <functional>
#include <optional>
#include <string>

inline constexpr const char* ExampleFolderNames[] = {"Clicks", "Drums", "Songs"};

struct TProgramFolders {
    // The folder that plays the program's folder: the example folders, the
    // texts file and the settings file lie in it. No trailing separator.
    std::string ExeDir;
    // The folder of Manual.pdf and about.html.
    std::string DocDir;
    // An installed program's bundled examples, which seed ExeDir; empty when
    // the program runs from beside its examples.
    std::string BundledDir;
    // What went wrong while the folders were decided or prepared, in words
    // for the user; empty when nothing did.
    std::string Problem;

    bool Installed() const { return !BundledDir.empty(); }
};

// The value of an environment variable, or nullopt when it is not set.
using TEnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// Decides the folders for the program file `exePath` (an absolute path).
// Looks at which folders exist and at XDG_DATA_HOME and HOME through `env`;
// creates and changes nothing.
//
// - An example folder beside the program: everything is the program's folder.
// - Else <program folder>/../share/tikarem is a folder: installed. ExeDir is
//   $XDG_DATA_HOME/tikarem when XDG_DATA_HOME is an absolute path, else
//   $HOME/.local/share/tikarem; DocDir is the share folder, BundledDir its
//   folder examples. Without either variable there is no user's folder:
//   ExeDir is BundledDir (read only) and Problem says so.
// - Else (a lone program file): everything is the program's folder.
TProgramFolders ResolveProgramFolders(const std::string& exePath, const TEnvLookup& env);

// Creates `userDir` (and its parents) and copies into it every example folder
// of `bundledDir` that it does not have yet, with the regular files in it.
// A folder the user already has is left alone, so the user's files are never
// replaced, and a bundled example that the user deleted does not come back.
// Each folder arrives whole or not at all: it is filled under a temporary name
// and renamed into place. Returns "" or what failed, in words for the user.
std::string SeedUserFolder(const std::string& bundledDir, const std::string& userDir);

// The running program's folders: resolved from /proc/self/exe and the
// process environment (HOME from the password database when it is not set).
// Creates and changes nothing.
TProgramFolders ResolveRunningProgramFolders();

// ResolveRunningProgramFolders, then, when installed, the user's folder is
// created and seeded (SeedUserFolder; a failure goes into Problem). Remembers
// the result for DocumentFolder. Called once at start-up.
TProgramFolders PrepareProgramFolders();

// The folder of Manual.pdf and about.html as PrepareProgramFolders found it;
// before that, the folder of the running program.
std::string DocumentFolder();
