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

#include <string>

inline constexpr const char* InterfaceTextsFileName = "Tikarem.ini";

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
// permission, a read error) raises std::runtime_error naming the file and
// the reason; the texts keep what they held at that moment.
void LoadInterfaceTexts(const std::string& folder, TInterfaceTexts& texts);
