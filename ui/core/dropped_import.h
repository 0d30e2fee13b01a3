// Adding examples by dropping files on the window: which folder and name a
// dropped file gets, and the copy that never replaces a file and never
// leaves half a file behind.
//
// Plain C++: no Qt.
#pragma once

#include <cstdint>
#include <string>

#include "engine/example_file.h"
#include "example_library.h"

// The longest file name the folders take, in bytes.
inline constexpr std::size_t MaxImportNameBytes = 255;
// The largest file taken: the largest example file the reader accepts.
inline constexpr uint64_t MaxImportBytes = MaxExampleFileBytes;
// The reason ImportDroppedFile gives when the target name is taken.
inline constexpr const char* ImportTargetExists = "the file exists already";

enum class TImportVerdict {
    Refused,    // not an example file: the user is told
    Copy,       // copy to Kind's folder as TargetName
    NoSongSlot, // needs a song number and none below 40 is free: nothing copied
};

struct TImportPlan {
    TImportVerdict Verdict = TImportVerdict::Refused;
    TWorkKind Kind = TWorkKind::None;
    std::string TargetName;
    // For a refused name that is an example file's: why it is refused.
    // Empty when the name is not an example file's at all.
    std::string Reason;
};

// Decides for a dropped file's name (no folder). Names in the usual form
// (kind letter C, D or S, two characters, an underscore, more) keep their
// name and go to their kind's folder; other example files become songs
// named "sNN_" + name with the lowest free song slot below 40, the part
// before the extension shortened (never inside a character) where the
// whole would pass MaxImportNameBytes. Names without the extension .MDI,
// and names that hold a control character, are refused without a reason;
// names that are not UTF-8 or are too long to keep, with one. A name
// planned is never longer than MaxImportNameBytes.
TImportPlan PlanImport(const std::string& name, const TExampleLibrary& library);

// Copies `source` to folder + "/" + name. Never replaces a file, not even
// one that appears while the copy runs: the data goes to a temporary file in
// the folder, which is moved to its name only when it is complete and only
// if that name is still free. A source larger than MaxImportBytes is refused
// before anything is written, and no more than the size the source had when
// it was opened is copied (a file that grows meanwhile is cut there). False,
// with the reason, when the target exists (ImportTargetExists) or the copy
// fails or is refused; nothing is left behind then.
bool ImportDroppedFile(const std::string& source, const std::string& folder, const std::string& name,
                       std::string& reason);
