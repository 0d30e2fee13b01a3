// The interface texts: eight words of the window and its message boxes that
// a texts file beside the program ("Tikarem.ini") can replace, so the
// program can speak another language without being rebuilt.
//
// An entry is KEY="text" anywhere in a line, the key in any letter case, no
// blank around the equals sign; the text keeps its bytes exactly. Lines
// without a key are ignored; a key on several lines takes the last one; a key
// without its closing quote sets its text back to the default.
//
// Plain C++: no Qt. Texts are bytes as they stand in the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr const char* InterfaceTextsFileName = "Tikarem.ini";
// Far beyond eight short texts in any language: a larger file, or a longer
// line, is a mistake, and reading it would keep the window from coming up.
inline constexpr std::size_t MaxInterfaceTextsBytes = 1 << 20;
inline constexpr std::size_t MaxInterfaceTextsLineBytes = 4096;

struct TInterfaceTexts {
    std::string KeyText = "Key";                                    // TONART
    std::string PageText = "Page";                                  // SEITE
    std::string ManualText = "Open manual as PDF-file";             // HILFE
    std::string NoLoopText = "No Loop Set";                         // NOLOOP
    std::string EverLoopText = "ever";                              // EVERLOOP
    std::string ErrorText = "Error";                                // ERRORMSG
    std::string FileExistsText = "File aleady exits.";              // FILEERROR
    std::string WrongFileText = "Unknown file format for Tikarem."; // WRONGFILE
};

// Sets every text to its default, then reads folder + "/Tikarem.ini" if it
// exists. A file that exists but cannot be read (a folder of that name, no
// permission, a read error, larger than MaxInterfaceTextsBytes, which is
// then not read at all) raises std::runtime_error naming the file and the
// reason; the texts keep what they held at that moment. So does a line
// longer than MaxInterfaceTextsLineBytes, once the other lines are read.
void LoadInterfaceTexts(const std::string& folder, TInterfaceTexts& texts);

// The entries of a texts file's content, taken into `texts` line by line (a
// line ends at LF, a CR before it is dropped). Lines longer than
// MaxInterfaceTextsLineBytes are passed over; returns how many were.
std::size_t TakeInterfaceTexts(std::string_view content, TInterfaceTexts& texts);
