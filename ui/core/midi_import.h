// Standard MIDI Files taken into the user's example folders: read and
// converted (on a worker thread), then placed as an example file under the
// same naming and copy rules as a dropped example file, as a groove (the
// next free drum slot) or a song (the next free song number).
//
// Plain C++: no Qt.
#pragma once

#include <string>

#include "dropped_import.h"
#include "example_library.h"
#include "midifile/smf_conversion.h"

struct TMidiImport {
    std::string Path; // the MIDI file
    bool Ok = false;  // converted; else Reason says why not
    std::string Reason;
    TImportedExample Example; // its caption is the track name or the file's name
};

// Reads and converts a MIDI file.
TMidiImport PrepareMidiImport(const std::string& path);

struct TMidiPlacement {
    bool Ok = false;
    std::string Reason; // why nothing was placed
    TWorkKind Kind = TWorkKind::None;
    std::string TargetName; // the example file's name in the kind's folder
};

// Writes the converted example as an example file of the kind into exeDir's
// folder of that kind. Never replaces a file; leaves nothing behind when it
// fails.
TMidiPlacement PlaceMidiImport(const TMidiImport& import, TImportKind kind, const TExampleLibrary& library,
                               const std::string& exeDir);
