// What tikarem answers on the terminal, before any window exists: --help
// (or -h) and --version. Every other argument is left to Qt, which takes its
// own (-platform, -style ...); the files among what it leaves are taken in as
// dropped files are.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "program_folders.h"

// The program's version, as the build gives it ("0.1").
const char* TikaremVersion();

// When `args` (the arguments after the program's name) ask for --help, -h or
// --version, writes the answer to `out` and returns the exit status (0).
// Otherwise writes nothing and returns nullopt: the program starts its
// window. The help names the folders in `folders`.
std::optional<int> AnswerCommandLine(const std::vector<std::string>& args, const TProgramFolders& folders,
                                     std::ostream& out);

// The files named among the arguments that Qt leaves (after the program's
// name): every argument that does not start with '-', and every one after
// "--".
std::vector<std::string> FileArguments(const std::vector<std::string>& args);
