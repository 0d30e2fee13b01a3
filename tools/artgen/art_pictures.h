// One drawing routine per picture of the program. Each draws frame `frame`
// of its picture into (0, 0, frame width, frame height) in logical pixels.
#pragma once

#include <QPainter>
#include <string_view>

namespace Art {

using TDrawFrame = void (*)(QPainter& p, int frame);

// The routine for a picture name, or nullptr for a name without one.
TDrawFrame FrameRoutine(std::string_view name);

// Pictures of the windows (art_panels.cpp).
void DrawMainBackground(QPainter& p, int frame);
void DrawHelpBackground(QPainter& p, int frame);
void DrawFramePage(QPainter& p, int frame);
void DrawFrameTranspose(QPainter& p, int frame);
void DrawFrameLoop(QPainter& p, int frame);
void DrawIcon(QPainter& p, int frame);

// Shared with the backgrounds, so that a picture placed on the panel
// matches the panel under it.
void DrawMarker(QPainter& p, const QColor& lit); // 11 x 11 at (0, 0)
// The fader module of the tempo and loop knobs: a plate of the loop frame's
// size with a label field and the knob's slot (main_window_layout.h).
void DrawFaderModule(QPainter& p, std::uint32_t seed);

} // namespace Art
