// Adding examples by dropping files on the window: which folder and name a
// dropped file gets, and the copy that never replaces a file and never
// leaves half a file behind.
//
// Plain C++: no Qt.
#pragma once

#include <string>

#include "example_library.h"

enum class TImportVerdict {
    Refused,    // not an example file: the user is told
    Copy,       // copy to Kind's folder as TargetName
    NoSongSlot, // needs a song number and none below 40 is free: nothing copied
};

struct TImportPlan {
    TImportVerdict Verdict = TImportVerdict::Refused;
    TWorkKind Kind = TWorkKind::None;
    std::string TargetName;
};

// Decides for a dropped file's name (no folder). Names in the usual form
// (kind letter C, D or S, two characters, an underscore, more) keep their
// name and go to their kind's folder; other example files become songs
// named "sNN_" + name with the lowest free song slot below 40. Names without
// the extension .MDI, and names that hold a control character, are refused.
TImportPlan PlanImport(const std::string& name, const TExampleLibrary& library);

// Copies `source` to folder + "/" + name. Never replaces a file, not even
// one that appears while the copy runs: the data goes to a temporary file in
// the folder, which is moved to its name only when it is complete and only
// if that name is still free. False, with the reason, when the target exists
// or the copy fails; nothing is left behind then.
bool ImportDroppedFile(const std::string& source, const std::string& folder, const std::string& name,
                       std::string& reason);
