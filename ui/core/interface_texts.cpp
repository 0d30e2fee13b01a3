/*
 * Reads the texts file into TInterfaceTexts. LoadInterfaceTexts resets the texts, checks that the
 * path is a regular file within the size limit, reads at most one byte past that limit and passes
 * the content to TakeInterfaceTexts. That function splits the content into lines and hands each
 * line that is short enough to TakeLine. TakeLine searches an upper-cased copy of the line for
 * every key but takes the text from the original line, so keys match in any case while the texts
 * keep their bytes. Failures are thrown as std::runtime_error; over-long lines are counted and
 * reported only after all other lines are taken.
 */
#include "interface_texts.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "util/Vop_tool.h"

namespace {

struct TKeyedText {
    const char* SearchText; // the key, the equals sign and the opening quote
    std::string TInterfaceTexts::*Text;
};

// The order in which each line is searched.
const TKeyedText KeyedTexts[] = {
    {"TONART=\"", &TInterfaceTexts::KeyText},           {"SEITE=\"", &TInterfaceTexts::PageText},
    {"HILFE=\"", &TInterfaceTexts::ManualText},         {"NOLOOP=\"", &TInterfaceTexts::NoLoopText},
    {"EVERLOOP=\"", &TInterfaceTexts::EverLoopText},    {"ERRORMSG=\"", &TInterfaceTexts::ErrorText},
    {"FILEERROR=\"", &TInterfaceTexts::FileExistsText}, {"WRONGFILE=\"", &TInterfaceTexts::WrongFileText},
};

// Only the letters a to z: the keys are plain ASCII.
std::string AsciiUpper(const std::string& line)
{
    std::string upper = line;
    // Only ASCII letters change, so byte offsets in the copy match the original line and multibyte
    // UTF-8 stays intact.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

void TakeLine(std::string line, TInterfaceTexts& texts)
{
    // Passed to TakeText as each key's fallback text.
    static const TInterfaceTexts defaults;
    const std::string upper = AsciiUpper(line);
    // Every key is tried on every line, so one line can set several texts, and a later line
    // overrides an earlier one for the same key.
    for (const TKeyedText& keyed : KeyedTexts)
        if (upper.find(keyed.SearchText) != std::string::npos)
            texts.*keyed.Text = TakeText(keyed.SearchText, line, defaults.*keyed.Text);
}

[[noreturn]] void CannotRead(const std::string& path, const std::string& reason)
{
    throw std::runtime_error("Cannot read the texts file '" + path + "': " + reason);
}

} // namespace

std::size_t TakeInterfaceTexts(std::string_view content, TInterfaceTexts& texts)
{
    std::size_t skipped = 0;
    // An empty content still counts as one empty line, which sets nothing.
    std::size_t start = 0;
    while (start <= content.size()) {
        std::size_t end = content.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last)
            end = content.size();
        std::string_view line = content.substr(start, end - start);
        // The CR is dropped before the length check, so it does not count toward the line limit.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > MaxInterfaceTextsLineBytes)
            ++skipped;
        else
            TakeLine(std::string(line), texts);
        // Stopping when the LF is the last byte keeps a final newline from adding an empty line:
        // "A\nB\n" gives two lines, "A\n\nB" three.
        if (last || end + 1 == content.size())
            break;
        start = end + 1;
    }
    return skipped;
}

void LoadInterfaceTexts(const std::string& folder, TInterfaceTexts& texts)
{
    texts = TInterfaceTexts();
    const std::string path = folder + PathSeparator + InterfaceTextsFileName;
    std::error_code error;
    // Given an error code, status does not throw. A path that cannot be examined reads as not
    // existing, and the defaults stay.
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        return;
    if (std::filesystem::is_directory(status))
        CannotRead(path, "it is a folder");
    // A device or a pipe of that name would never end or never answer.
    if (!std::filesystem::is_regular_file(status))
        CannotRead(path, "it is not a regular file");

    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        CannotRead(path, error.message());
    // Checked before opening, so a huge file is refused without being read.
    if (size > MaxInterfaceTextsBytes)
        CannotRead(path, "it is larger than " + std::to_string(MaxInterfaceTextsBytes >> 10) +
                             " KB; the texts file holds a few short lines");

    std::ifstream file(path, std::ios::binary);
    if (!file)
        CannotRead(path, std::strerror(errno));
    // One byte more than allowed tells a file that has grown since.
    std::string content(MaxInterfaceTextsBytes + 1, '\0');
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    // Reaching end of file sets failbit, not badbit, so only a real read error stops here.
    if (file.bad())
        CannotRead(path, std::strerror(errno));
    // gcount is the number of bytes actually read, which trims the buffer to the file's length.
    content.resize(static_cast<std::size_t>(file.gcount()));
    if (content.size() > MaxInterfaceTextsBytes)
        CannotRead(path, "it is larger than " + std::to_string(MaxInterfaceTextsBytes >> 10) + " KB");
    // The texts from the good lines are already set when this throws.
    if (const std::size_t skipped = TakeInterfaceTexts(content, texts))
        throw std::runtime_error("In the texts file '" + path + "', " + std::to_string(skipped) +
                                 (skipped == 1 ? " line is" : " lines are") + " longer than " +
                                 std::to_string(MaxInterfaceTextsLineBytes) + " bytes and " +
                                 (skipped == 1 ? "was" : "were") + " passed over; the other texts are used.");
}
