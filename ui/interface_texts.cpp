#include "interface_texts.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "Vop_tool.h"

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
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

void TakeLine(std::string line, TInterfaceTexts& texts)
{
    static const TInterfaceTexts defaults;
    const std::string upper = AsciiUpper(line);
    for (const TKeyedText& keyed : KeyedTexts)
        if (upper.find(keyed.SearchText) != std::string::npos)
            texts.*keyed.Text = TakeText(keyed.SearchText, line, defaults.*keyed.Text);
}

[[noreturn]] void CannotRead(const std::string& path, const std::string& reason)
{
    throw std::runtime_error("Cannot read the texts file '" + path + "': " + reason);
}

} // namespace

void LoadInterfaceTexts(const std::string& folder, TInterfaceTexts& texts)
{
    texts = TInterfaceTexts();
    const std::string path = folder + PathSeparator + InterfaceTextsFileName;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        return;
    if (std::filesystem::is_directory(status))
        CannotRead(path, "it is a folder");
    // A device or a pipe of that name would never end or never answer.
    if (!std::filesystem::is_regular_file(status))
        CannotRead(path, "it is not a regular file");

    std::ifstream file(path, std::ios::binary);
    if (!file)
        CannotRead(path, std::strerror(errno));
    std::string line;
    // An empty file still counts as one empty line, which sets nothing.
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        TakeLine(line, texts);
    }
    if (file.bad())
        CannotRead(path, std::strerror(errno));
}
