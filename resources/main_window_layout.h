// The main window's components: where each one sits, how large it is and
// which picture it shows. The artwork generator cuts the background around
// these rectangles, the gallery puts the window together from them, and the
// window itself places its components by them.
//
// Labels size themselves to their text; their rows give the room the
// artwork leaves for them (the plate or glass they are written on).
//
// Plain C++: usable from programs without Qt.
#pragma once

#include <cstddef>
#include <string_view>

#include "table_rows.h"
#include "tikarem_pictures.h"

namespace MainWindowLayout {

enum class TKind {
    Picture, // a fixed picture
    Button,  // a two-frame picture button
    Label,   // a text
    Knob,    // a round-thumb slider
    Lamp,    // a beat lamp, a plain rectangle
};

struct TComponent {
    const char* Id;
    TKind Kind;
    int Left;
    int Top;
    int Width;
    int Height;
    const char* Picture; // nullptr when the component shows none
    bool Hidden;         // its state when the window is built
};

inline constexpr int ClientWidth = 610;
inline constexpr int ClientHeight = 544;

// The beat lamps: Shape1 ... Shape16 in one row.
inline constexpr int LampCount = 16;
inline constexpr int LampTop = 166;
inline constexpr int LampLeft = 162;
inline constexpr int LampStep = 27;
inline constexpr int LampWidth = 22;
inline constexpr int LampHeight = 20;
constexpr int LampLeftOf(int lampNo) { return LampLeft + LampStep * (lampNo - 1); }

// Rows of the kind and load buttons, and where the markers stand in them.
inline constexpr int RowTops[5] = {305, 351, 397, 443, 489};
inline constexpr int MarkerTops[5] = {316, 362, 408, 454, 500};
inline constexpr int CaptionTops[5] = {309, 356, 402, 448, 494};
inline constexpr int LoadLefts[2] = {336, 558};    // LoadBttn1-5, LoadBttn6-10
inline constexpr int CaptionLefts[2] = {180, 402}; // T1-T5, T6-T10
inline constexpr int CaptionWidth = 150;           // up to the load button's hole
inline constexpr int RedMarkerLefts[2] = {167, 387};
inline constexpr int BlueMarkerLeft = 138;

// The display glass behind WorkType, LoadedFile and the tempo, loop and key
// displays, drawn by the artwork.
inline constexpr int DisplayLeft = 166;
inline constexpr int DisplayTop = 22;
inline constexpr int DisplayWidth = 430;
inline constexpr int DisplayHeight = 102;

inline constexpr int LabelHeight = 22;

namespace TP = TikaremPictures;
using enum TKind;

// In stacking order, lowest first: the background, then pictures and lamps,
// labels above the pictures that frame them, buttons and knobs on top.
inline constexpr TComponent Components[] = {
    {"Image1", Picture, 0, 0, ClientWidth, ClientHeight, TP::BackgroundMain, false},

    {"ImagePage", Picture, 16, 489, 139, 33, TP::FramePage, true},
    {"ImageLoopScroller", Picture, 162, 248, 214, 34, TP::FrameLoop, true},
    {"ImageTonart", Picture, 20, 249, 139, 33, TP::FrameTranspose, true},
    {"MarkerBlau", Picture, BlueMarkerLeft, MarkerTops[0], 11, 11, TP::MarkerBlue, false},
    {"MarkerRot", Picture, 166, MarkerTops[0], 11, 11, TP::MarkerRed, false},

    {"Shape1", Lamp, LampLeftOf(1), LampTop, LampWidth, LampHeight, nullptr, false},
    {"Shape2", Lamp, LampLeftOf(2), LampTop, LampWidth, LampHeight, nullptr, false},
    {"Shape3", Lamp, LampLeftOf(3), LampTop, LampWidth, LampHeight, nullptr, false},
    {"Shape4", Lamp, LampLeftOf(4), LampTop, LampWidth, LampHeight, nullptr, false},
    {"Shape5", Lamp, LampLeftOf(5), LampTop, LampWidth, LampHeight, nullptr, false},
    {"Shape6", Lamp, LampLeftOf(6), LampTop, LampWidth, LampHeight, nullptr, false},
    {"Shape7", Lamp, LampLeftOf(7), LampTop, LampWidth, LampHeight, nullptr, false},
    {"Shape8", Lamp, LampLeftOf(8), LampTop, LampWidth, LampHeight, nullptr, false},
    {"Shape9", Lamp, LampLeftOf(9), LampTop, LampWidth, LampHeight, nullptr, false},
    {"Shape10", Lamp, LampLeftOf(10), LampTop, LampWidth, LampHeight, nullptr, false},
    {"Shape11", Lamp, LampLeftOf(11), LampTop, LampWidth, LampHeight, nullptr, false},
    {"Shape12", Lamp, LampLeftOf(12), LampTop, LampWidth, LampHeight, nullptr, false},
    {"Shape13", Lamp, LampLeftOf(13), LampTop, LampWidth, LampHeight, nullptr, false},
    {"Shape14", Lamp, LampLeftOf(14), LampTop, LampWidth, LampHeight, nullptr, false},
    {"Shape15", Lamp, LampLeftOf(15), LampTop, LampWidth, LampHeight, nullptr, false},
    {"Shape16", Lamp, LampLeftOf(16), LampTop, LampWidth, LampHeight, nullptr, false},

    // On the display glass.
    {"WorkType", Label, 176, 32, 110, LabelHeight, nullptr, false},
    {"LoadedFile", Label, 296, 32, 290, LabelHeight, nullptr, false},
    {"Label23", Label, 176, 54, 110, LabelHeight, nullptr, false},
    {"Tempo", Label, 296, 54, 290, LabelHeight, nullptr, false},
    {"Label24", Label, 176, 76, 110, LabelHeight, nullptr, false},
    {"Loop", Label, 296, 76, 290, LabelHeight, nullptr, false},
    {"LabelTonartDisplay", Label, 176, 98, 110, LabelHeight, nullptr, false},
    {"TransposeValueLabel", Label, 296, 98, 290, LabelHeight, nullptr, false},
    // The practice tools that are on, at the right of the loop row.
    {"PracticeDisplay", Label, 386, 76, 200, LabelHeight, nullptr, false},
    // On the plates of the control rows.
    {"Label5", Label, 56, 210, 80, LabelHeight, nullptr, false},
    {"Label7", Label, 176, 210, 80, LabelHeight, nullptr, false},
    {"Label13", Label, 408, 210, 90, LabelHeight, nullptr, false},
    {"Label8", Label, 408, 254, 90, LabelHeight, nullptr, false},
    {"LabelLoop", Label, 176, 254, 80, LabelHeight, nullptr, false},
    {"LabelTonart", Label, 56, 254, 66, LabelHeight, nullptr, true},
    {"LabelPage", Label, 56, 494, 66, LabelHeight, nullptr, true},
    {"LabelClick", Label, 56, 309, 80, LabelHeight, nullptr, false},
    {"LabelDrum", Label, 56, 356, 80, LabelHeight, nullptr, false},
    {"LabelSongs", Label, 56, 402, 80, LabelHeight, nullptr, false},
    {"T1", Label, CaptionLefts[0], CaptionTops[0], CaptionWidth, LabelHeight, nullptr, false},
    {"T2", Label, CaptionLefts[0], CaptionTops[1], CaptionWidth, LabelHeight, nullptr, false},
    {"T3", Label, CaptionLefts[0], CaptionTops[2], CaptionWidth, LabelHeight, nullptr, false},
    {"T4", Label, CaptionLefts[0], CaptionTops[3], CaptionWidth, LabelHeight, nullptr, false},
    {"T5", Label, CaptionLefts[0], CaptionTops[4], CaptionWidth, LabelHeight, nullptr, false},
    {"T6", Label, CaptionLefts[1], CaptionTops[0], CaptionWidth, LabelHeight, nullptr, false},
    {"T7", Label, CaptionLefts[1], CaptionTops[1], CaptionWidth, LabelHeight, nullptr, false},
    {"T8", Label, CaptionLefts[1], CaptionTops[2], CaptionWidth, LabelHeight, nullptr, false},
    {"T9", Label, CaptionLefts[1], CaptionTops[3], CaptionWidth, LabelHeight, nullptr, false},
    {"T10", Label, CaptionLefts[1], CaptionTops[4], CaptionWidth, LabelHeight, nullptr, false},

    {"CloseBttn", Button, 16, 16, 40, 40, TP::BtnClose, false},
    {"InfoBttn", Button, 16, 205, 32, 33, TP::BtnInfo, false},
    {"ClickBttn", Button, 16, RowTops[0], 32, 32, TP::BtnClick, false},
    {"DrumBttn", Button, 16, RowTops[1], 32, 32, TP::BtnDrum, false},
    {"SongBttn", Button, 16, RowTops[2], 32, 32, TP::BtnSong, false},
    {"LoadBttn1", Button, LoadLefts[0], RowTops[0], 32, 32, TP::BtnLoad, false},
    {"LoadBttn2", Button, LoadLefts[0], RowTops[1], 32, 32, TP::BtnLoad, false},
    {"LoadBttn3", Button, LoadLefts[0], RowTops[2], 32, 32, TP::BtnLoad, false},
    {"LoadBttn4", Button, LoadLefts[0], RowTops[3], 32, 32, TP::BtnLoad, false},
    {"LoadBttn5", Button, LoadLefts[0], RowTops[4], 32, 32, TP::BtnLoad, false},
    {"LoadBttn6", Button, LoadLefts[1], RowTops[0], 32, 32, TP::BtnLoad, false},
    {"LoadBttn7", Button, LoadLefts[1], RowTops[1], 32, 32, TP::BtnLoad, false},
    {"LoadBttn8", Button, LoadLefts[1], RowTops[2], 32, 32, TP::BtnLoad, false},
    {"LoadBttn9", Button, LoadLefts[1], RowTops[3], 32, 32, TP::BtnLoad, false},
    {"LoadBttn10", Button, LoadLefts[1], RowTops[4], 32, 32, TP::BtnLoad, false},
    {"LastBttn", Button, 16, 489, 32, 33, TP::BtnPageLast, true},
    {"NextBttn", Button, 123, 489, 32, 33, TP::BtnPageNext, true},
    {"StartBtn", Button, 510, 205, 79, 34, TP::BtnStart, false},
    {"StopBtn", Button, 510, 248, 79, 34, TP::BtnStop, false},
    {"TransposeMinusBttn", Button, 16, 249, 32, 33, TP::BtnTransposeMinus, true},
    {"TransposePlusBttn", Button, 127, 249, 32, 33, TP::BtnTransposePlus, true},
    {"TempoScroller", Knob, 262, 204, 101, 34, TP::KnobRound, false},
    {"LoopScroller", Knob, 262, 248, 101, 34, TP::KnobRound, true},
};

inline constexpr std::size_t ComponentCount = sizeof(Components) / sizeof(Components[0]);

// The row of a component, or nullptr.
constexpr const TComponent* Find(std::string_view id) { return FindRow(Components, &TComponent::Id, id); }

// The row of a component that must exist: a misspelt id fails to compile
// where it is used in a constant expression.
constexpr const TComponent& At(std::string_view id)
{
    // By index, not by pointer: a pointer compared in a constant expression
    // is refused by compilers that check for null pointers (sanitizers).
    for (std::size_t i = 0; i < ComponentCount; ++i)
        if (id == Components[i].Id)
            return Components[i];
    throw "no such component"; // not a constant expression: compile error
}

// ---- What the artwork draws around the components ---------------------------
// Not components: the window builds nothing from these. The artwork generator
// draws them, and the layout test checks that every label lies on one of them,
// on the display glass or on a frame picture.

// The fader module behind a knob: a plate with the label on its left and the
// knob's slot this far from its left edge. ImageLoopScroller shows it for the
// loop knob; the background carries it under the tempo knob.
inline constexpr int FaderKnobLeft = 100;
inline constexpr int TempoModuleLeft = At("TempoScroller").Left - FaderKnobLeft;
inline constexpr int TempoModuleTop = At("TempoScroller").Top;

// The light plates under labels, so that the window's black text reads.
struct TPlate {
    const char* Label; // the label written on it
    int Left;
    int Top;
    int Width;
    int Height;
};

inline constexpr int KindPlateLeft = 52;                 // LabelClick, LabelDrum, LabelSongs
inline constexpr int KindPlateWidth = 106;               // up to the markers' column
inline constexpr int CaptionPlateLefts[2] = {162, 382};  // T1-T5, T6-T10
inline constexpr int CaptionPlateWidths[2] = {170, 172}; // up to the load button's hole
inline constexpr int RowPlateHeight = 32;

inline constexpr TPlate Plates[] = {
    {"Label5", 52, 205, 100, 33},
    {"Label13", 398, 205, 104, 34},
    {"Label8", 398, 248, 104, 34},
    {"LabelClick", KindPlateLeft, RowTops[0], KindPlateWidth, RowPlateHeight},
    {"LabelDrum", KindPlateLeft, RowTops[1], KindPlateWidth, RowPlateHeight},
    {"LabelSongs", KindPlateLeft, RowTops[2], KindPlateWidth, RowPlateHeight},
    {"T1", CaptionPlateLefts[0], RowTops[0], CaptionPlateWidths[0], RowPlateHeight},
    {"T2", CaptionPlateLefts[0], RowTops[1], CaptionPlateWidths[0], RowPlateHeight},
    {"T3", CaptionPlateLefts[0], RowTops[2], CaptionPlateWidths[0], RowPlateHeight},
    {"T4", CaptionPlateLefts[0], RowTops[3], CaptionPlateWidths[0], RowPlateHeight},
    {"T5", CaptionPlateLefts[0], RowTops[4], CaptionPlateWidths[0], RowPlateHeight},
    {"T6", CaptionPlateLefts[1], RowTops[0], CaptionPlateWidths[1], RowPlateHeight},
    {"T7", CaptionPlateLefts[1], RowTops[1], CaptionPlateWidths[1], RowPlateHeight},
    {"T8", CaptionPlateLefts[1], RowTops[2], CaptionPlateWidths[1], RowPlateHeight},
    {"T9", CaptionPlateLefts[1], RowTops[3], CaptionPlateWidths[1], RowPlateHeight},
    {"T10", CaptionPlateLefts[1], RowTops[4], CaptionPlateWidths[1], RowPlateHeight},
};

// The plate under a label that has one.
constexpr const TPlate& PlateUnder(std::string_view label)
{
    const TPlate* plate = FindRow(Plates, &TPlate::Label, label);
    if (!plate)
        throw "no plate under this label"; // not a constant expression: compile error
    return *plate;
}

} // namespace MainWindowLayout
