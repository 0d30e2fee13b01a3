/*
 * Saves a click design as an example file. ClickDesignFileText turns the sanitized design into an
 * imported example (events, title as caption, tempo, meter), renders it as example file text and
 * adds the design's own text to the header as a DESIGN attribute. PlaceClickDesign picks the
 * lowest free click slot and asks PlanImport to approve the name "Cnn_<caption>.MDI". It then
 * writes the text to a temporary file and copies that into the Clicks folder through
 * ImportDroppedFile, so the rules for dropped files apply: no file is replaced and nothing
 * half-written is left behind.
 */
#include "click_designer_file.h"

#include <cstdio>
#include <filesystem>
#include <tuple>

#include "dropped_import.h"
#include "midifile/smf_conversion.h"
#include "temporary_example.h"
#include "util/Vop_tool.h"

std::string ClickDesignFileText(const TClickDesign& raw)
{
    // Sanitized first, so the events, the meter and the DESIGN attribute all come from the same
    // cleaned design.
    const TClickDesign design = raw.Sanitized();
    TImportedExample example;
    example.Events = ClickDesignEvents(design);
    example.Caption = design.Title;
    example.Tempo = design.Tempo;
    std::tie(example.MeterBeats, example.MeterUnit) = DesignMeter(design);
    std::string text = ExampleFileText(example);
    // The header ends at its first '>': the title holds none.
    text.insert(text.find('>'), " DESIGN=\"" + ClickDesignText(design) + "\"");
    return text;
}

TClickPlacement PlaceClickDesign(const TClickDesign& raw, const TExampleLibrary& library,
                                 const std::string& exeDir)
{
    const TClickDesign design = raw.Sanitized();
    TClickPlacement placement;
    // The loop stops at the first empty entry, so the lowest free slot wins; with slots 1 and 2
    // taken, Slot becomes 3 and the prefix reads "C03_".
    for (int slot = 1; slot <= ExampleSlots && placement.Slot == 0; ++slot)
        if (library.ClickFiles[static_cast<std::size_t>(slot)].empty())
            placement.Slot = slot;
    if (placement.Slot == 0) {
        placement.Reason = "all 40 click places are taken";
        return placement;
    }
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "C%02d_", placement.Slot);
    const TImportPlan plan = PlanImport(prefix + CaptionForName(design.Title, "Click") + ".MDI", library);
    // The "Cnn_" prefix puts the name in the usual form with kind Click. Anything else here means
    // PlanImport refused the name, for example for invalid UTF-8 or a length over the limit.
    if (plan.Verdict != TImportVerdict::Copy || plan.Kind != TWorkKind::Click) {
        placement.Reason = plan.Reason.empty() ? "its name cannot be used" : plan.Reason;
        return placement;
    }
    TTemporaryExample temporary;
    // On failure Ok stays false, and Reason holds whatever the failed step put there.
    if (!temporary.Write(ClickDesignFileText(design), placement.Reason))
        return placement;
    const std::string folder = exeDir + PathSeparator + KindFolder(TWorkKind::Click);
    std::error_code error;
    // Errors are ignored here; a folder that still cannot be made shows up as ImportDroppedFile
    // failing to write there.
    std::filesystem::create_directories(folder, error);
    if (!ImportDroppedFile(temporary.Path(), folder, plan.TargetName, placement.Reason))
        return placement;
    placement.Ok = true;
    placement.TargetName = plan.TargetName;
    return placement;
}
