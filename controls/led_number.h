// The seven-segment number routine of the scroller's display.
#pragma once

#include <QColor>

#include <cstdint>
#include <string>

class QPainter;

// Height of the number box and of its digits, in pixels.
inline constexpr int LEDNumberHeight = 9;

// How the number display writes the value.
enum TNumberBase : std::uint8_t { nb_none, nb_zero, nb_one, nb_hex };

// The text that DrawLEDNumber shows for a number.
std::string LEDNumberText(TNumberBase mode, int digitCount, std::int32_t number);

// Writes `number` as seven-segment digits of 5 x 9 pixels in a filled box
// whose top-left corner is (x, y) and which is 7 x digitCount - 2 pixels wide
// and 9 high. Characters are drawn from the last to the first, 7 pixels apart.
// Leaves the painter's pen in the segment colour and its brush in the box colour.
void DrawLEDNumber(QPainter& canvas, int x, int y, const QColor& segmentColor, const QColor& boxColor,
                   int digitCount, TNumberBase mode, std::int32_t number);

// A one-pixel line from (x1, y1) up to, not including, (x2, y2), in `color`.
void DrawPixelLine(QPainter& canvas, int x1, int y1, int x2, int y2, const QColor& color);
