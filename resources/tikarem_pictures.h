// The program's pictures, by the names the windows and controls ask for.
//
// Every picture is a Qt resource ":/pictures/<Name>.png". A picture with
// more than one frame is a strip: the frames lie side by side, each
// FrameWidth wide and FrameHeight high, so the file is
// FrameWidth * Frames x FrameHeight pixels. Two-frame strips of the buttons
// hold the normal look in frame 0 and the held-down look in frame 1; a
// four-frame strip holds normal, disabled, held down and checked.
// Beside each picture lies "<Name>@2x.png" at twice the size, for screens
// with a device pixel ratio of 2; the sizes below are those of the 1x file.
//
// Plain C++: usable from programs without Qt.
#pragma once

#include <cstddef>
#include <string_view>

#include "table_rows.h"

namespace TikaremPictures {

struct TPictureInfo {
    const char* Name;
    int FrameWidth;
    int FrameHeight;
    int Frames;
    const char* Role;

    constexpr int Width() const { return FrameWidth * Frames; }
    constexpr int Height() const { return FrameHeight; }
};

// The prefix of the pictures among the program's Qt resources: picture
// <Name> is the file ":" ResourcePrefix "/<Name>.png".
inline constexpr const char* ResourcePrefix = "/pictures";

// Names as constants, so that a misspelt name fails to compile.
inline constexpr const char* ScrollerHLED = "Scroller_HLED";
inline constexpr const char* ScrollerH5LED = "Scroller_H5LED";
inline constexpr const char* ScrollerVLED = "Scroller_VLED";
inline constexpr const char* KnopfH = "Knopf_h";
inline constexpr const char* KnopfV = "Knopf_v";
// The slider's thumb when it has no picture of its own. The program has no
// picture of this name (it is not in the table below), so that thumb stays
// empty.
inline constexpr const char* KnopfR = "Knopf_r";

inline constexpr const char* BtnStart = "Btn_Start";
inline constexpr const char* BtnStop = "Btn_Stop";
inline constexpr const char* BtnClose = "Btn_Close";
inline constexpr const char* BtnHelpClose = "Btn_HelpClose";
inline constexpr const char* BtnInfo = "Btn_Info";
inline constexpr const char* BtnPageLast = "Btn_PageLast";
inline constexpr const char* BtnPageNext = "Btn_PageNext";
inline constexpr const char* BtnTransposeMinus = "Btn_TransposeMinus";
inline constexpr const char* BtnTransposePlus = "Btn_TransposePlus";
inline constexpr const char* BtnClick = "Btn_Click";
inline constexpr const char* BtnDrum = "Btn_Drum";
inline constexpr const char* BtnSong = "Btn_Song";
inline constexpr const char* BtnLoad = "Btn_Load";
inline constexpr const char* BtnToggle = "Btn_Toggle";

inline constexpr const char* KnobRound = "Knob_Round";
inline constexpr const char* MarkerBlue = "Marker_Blue";
inline constexpr const char* MarkerRed = "Marker_Red";
inline constexpr const char* FramePage = "Frame_Page";
inline constexpr const char* FrameTranspose = "Frame_Transpose";
inline constexpr const char* FrameLoop = "Frame_Loop";
inline constexpr const char* BackgroundMain = "Background_Main";
inline constexpr const char* BackgroundHelp = "Background_Help";
inline constexpr const char* Icon = "Icon";

inline constexpr TPictureInfo Pictures[] = {
    // The scroller control's own pictures.
    {ScrollerHLED, 24, 19, 1, "sunken black frame of the 3-digit display of the horizontal bar"},
    {ScrollerH5LED, 38, 19, 1, "sunken black frame of the 5-digit display of the horizontal bar"},
    {ScrollerVLED, 23, 16, 1, "sunken black frame of the display of the vertical bar"},
    {KnopfH, 11, 17, 1, "thumb of the horizontal bar: upright cap with a red centre line"},
    {KnopfV, 17, 11, 1, "thumb of the vertical bar: flat cap with a red centre line"},

    // Buttons of the main window (two frames: normal, held down).
    {BtnStart, 79, 34, 2, "StartBtn: play triangle"},
    {BtnStop, 79, 34, 2, "StopBtn: stop square"},
    {BtnClose, 40, 40, 2, "CloseBttn of the main window: cross"},
    {BtnInfo, 32, 33, 2, "InfoBttn: letter i in a ring"},
    {BtnPageLast, 32, 33, 2, "LastBttn: arrow to the previous page"},
    {BtnPageNext, 32, 33, 2, "NextBttn: arrow to the next page"},
    {BtnTransposeMinus, 32, 33, 2, "TransposeMinusBttn: minus"},
    {BtnTransposePlus, 32, 33, 2, "TransposePlusBttn: plus"},
    {BtnClick, 32, 32, 2, "ClickBttn: metronome"},
    {BtnDrum, 32, 32, 2, "DrumBttn: drum and sticks"},
    {BtnSong, 32, 32, 2, "SongBttn: beamed notes"},
    {BtnLoad, 32, 32, 2, "LoadBttn1 ... LoadBttn10: arrow into the player"},
    // Button of the help window.
    {BtnHelpClose, 40, 40, 2, "CloseBttn of the help window: cross"},
    // A four-frame strip (normal, disabled, held down, checked) for a
    // toggle button that takes its picture by name.
    {BtnToggle, 32, 32, 4, "toggle button by name: LED key"},

    // Pictures of the main window.
    {KnobRound, 34, 34, 1, "round thumb of the tempo and loop knobs"},
    {MarkerBlue, 11, 11, 1, "MarkerBlau: lit blue LED in its socket"},
    {MarkerRed, 11, 11, 1, "MarkerRot: lit red LED in its socket"},
    {FramePage, 139, 33, 1, "ImagePage: frame of the page display and buttons"},
    {FrameTranspose, 139, 33, 1, "ImageTonart: frame of the transposition buttons"},
    {FrameLoop, 214, 34, 1, "ImageLoopScroller: frame of the loop knob"},
    {BackgroundMain, 610, 544, 1, "Image1 of the main window"},
    {BackgroundHelp, 349, 377, 1, "Image1 of the help window"},

    // The program's icon (also installed beside the .desktop file).
    {Icon, 256, 256, 1, "program icon"},
};

inline constexpr std::size_t PictureCount = sizeof(Pictures) / sizeof(Pictures[0]);

// The entry for a name, or nullptr.
constexpr const TPictureInfo* FindPicture(std::string_view name)
{
    return FindRow(Pictures, &TPictureInfo::Name, name);
}

} // namespace TikaremPictures
