/*
 * Turns a MIDI file into an example file in two steps. PrepareMidiImport reads and converts the
 * file, with the caption from the conversion or else the file's stem. PlaceMidiImport takes that
 * result and, if it converted, chooses the name, writes the example text to a temporary file and
 * copies it in through ImportDroppedFile. Grooves get the lowest free drum slot as a "Dnn_"
 * prefix. Songs go to PlanImport unprefixed; it gives them an "sNN_" name unless the caption
 * already reads as a usual-form name, which then keeps its name and the kind of its first letter.
 */
#include "midi_import.h"

#include <cstdio>
#include <filesystem>

#include "midifile/smf_file.h"
#include "temporary_example.h"
#include "util/Vop_tool.h"

TMidiImport PrepareMidiImport(const std::string& path)
{
    TMidiImport import;
    import.Path = path;
    TSmfSong song;
    // Conversion runs only when reading succeeded; Ok stays false when either step fails.
    if (!ReadSmfFile(path, song, import.Reason) || !ImportSong(song, import.Example, import.Reason))
        return import;
    import.Example.Caption =
        CaptionForName(import.Example.Caption, std::filesystem::path(path).stem().string());
    import.Ok = true;
    return import;
}

TMidiPlacement PlaceMidiImport(const TMidiImport& import, TImportKind kind, const TExampleLibrary& library,
                               const std::string& exeDir)
{
    TMidiPlacement placement;
    if (!import.Ok) {
        placement.Reason = import.Reason;
        return placement;
    }
    const std::string name = import.Example.Caption + ".MDI";
    if (kind == TImportKind::Groove) {
        // Stops at the first free slot; with drums 1 to 3 taken, the name becomes "D04_" + caption
        // + ".MDI".
        for (int slot = 1; slot <= ExampleSlots && placement.TargetName.empty(); ++slot)
            if (library.DrumFiles[static_cast<std::size_t>(slot)].empty()) {
                char prefix[16];
                std::snprintf(prefix, sizeof prefix, "D%02d_", slot);
                placement.TargetName = prefix + name;
            }
        if (placement.TargetName.empty()) {
            placement.Reason = "all 40 groove places are taken";
            return placement;
        }
    }
    // A groove's "Dnn_" name is in the usual form, so PlanImport keeps it and files it under Drum.
    const TImportPlan plan = PlanImport(placement.TargetName.empty() ? name : placement.TargetName, library);
    if (plan.Verdict == TImportVerdict::NoSongSlot) {
        placement.Reason = "all song places are taken";
        return placement;
    }
    if (plan.Verdict != TImportVerdict::Copy) {
        placement.Reason = plan.Reason.empty() ? "its name cannot be used" : plan.Reason;
        return placement;
    }
    TTemporaryExample temporary;
    if (!temporary.Write(ExampleFileText(import.Example), placement.Reason))
        return placement;
    // The folder follows plan.Kind, not the requested kind, so a song whose caption begins "C01_"
    // lands in Clicks.
    const std::string folder = exeDir + PathSeparator + KindFolder(plan.Kind);
    std::error_code error;
    // Errors are ignored here; a folder that cannot be made shows up as ImportDroppedFile failing.
    std::filesystem::create_directories(folder, error);
    if (!ImportDroppedFile(temporary.Path(), folder, plan.TargetName, placement.Reason))
        return placement;
    placement.Ok = true;
    placement.Kind = plan.Kind;
    placement.TargetName = plan.TargetName;
    return placement;
}
