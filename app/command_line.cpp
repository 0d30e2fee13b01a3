/*
 * Answers --help and --version on the terminal before any window exists, and picks the file names
 * out of the arguments. AnswerCommandLine scans the arguments in order and returns exit status 0
 * for the first of these options it meets, or nullopt when none comes before "--". FileArguments
 * keeps each argument that does not start with '-', and every argument after the first "--".
 */
#include "command_line.h"

#ifndef TIKAREM_VERSION
#error "the build defines TIKAREM_VERSION"
#endif

// The build must define TIKAREM_VERSION, or the #error above stops compiling.
const char* TikaremVersion() { return TIKAREM_VERSION; }

namespace {

void WriteHelp(const TProgramFolders& folders, std::ostream& out)
{
    out << "Usage: tikarem [--help | --version] [FILE...]\n"
           "\n"
           "Tikarem is a practice partner for musicians: it plays metronome clicks,\n"
           "drum grooves and song accompaniments to play along with. Everything else\n"
           "happens in its window: choose a kind and an example, press Start or the\n"
           "space bar.\n"
           "\n"
           "Each FILE is taken into the examples as a file dropped on the window is:\n"
           "an example file (.MDI) is copied, a Standard MIDI File (.mid, .midi,\n"
           ".smf) is converted into a groove or a song.\n"
           "\n"
           "  -h, --help     show this text and quit\n"
           "      --version  show the version and quit\n"
           "\n"
           "Examples (Clicks/, Drums/, Songs/), the texts file Tikarem.ini and the\n"
           "settings file Tikarem.cfd:\n"
           "  "
        << folders.ExeDir << "\n";
    // Installed means BundledDir is non-empty; only then is ExeDir seeded from it, so only then is
    // the bundled folder shown.
    if (folders.Installed())
        out << "  (copied from " << folders.BundledDir << " at the first start)\n";
    out << "The manual and the about page:\n"
           "  "
        << folders.DocDir << "/Manual.pdf\n"
        << "  " << folders.DocDir << "/about.html\n";
}

} // namespace

std::optional<int> AnswerCommandLine(const std::vector<std::string>& args, const TProgramFolders& folders,
                                     std::ostream& out)
{
    // The first matching option wins: "-h --version" writes only the help.
    for (const std::string& arg : args) {
        // Options after "--" are not answered: "-- --help" starts the window and takes "--help" as
        // a file.
        if (arg == "--") // what follows is not ours
            break;
        if (arg == "--help" || arg == "-h") {
            WriteHelp(folders, out);
            return 0;
        }
        if (arg == "--version") {
            out << "tikarem " << TikaremVersion() << "\n";
            return 0;
        }
    }
    return std::nullopt;
}

std::vector<std::string> FileArguments(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        // Only the first "--" is dropped; a later "--" counts as a file. Empty arguments are
        // skipped before "--" but kept after it.
        if (!optionsEnded && arg == "--")
            optionsEnded = true;
        else if (optionsEnded || (!arg.empty() && arg[0] != '-'))
            files.push_back(arg);
    }
    return files;
}
