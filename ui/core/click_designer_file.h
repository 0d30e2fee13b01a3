// A click design saved as an example file in the user's Clicks folder: the
// lowest free click slot, named "Cnn_<title>.MDI", placed under the same
// naming and copy rules as a dropped example (never replacing a file, never
// leaving half a file behind). A bundled click opened in the designer is
// saved this way too, so it is never written over.
//
// Plain C++: no Qt.
#pragma once

#include <string>

#include "engine/click_design.h"
#include "example_library.h"

// The design's example file: the long layout, with the title, meter and
// tempo in the header and the design itself in its DESIGN attribute.
std::string ClickDesignFileText(const TClickDesign& design);

struct TClickPlacement {
    bool Ok = false;
    std::string Reason;     // why nothing was saved
    std::string TargetName; // the file's name in the Clicks folder
    int32_t Slot = 0;
};

// Writes the design into the lowest free click slot of exeDir's Clicks
// folder (made when missing).
TClickPlacement PlaceClickDesign(const TClickDesign& design, const TExampleLibrary& library,
                                 const std::string& exeDir);
