/*
 * Draws numbers as seven-segment digits with plain one-pixel fills. LEDNumberText formats the
 * value by base, and RightmostCell picks where the last character starts. Each character is then
 * drawn right to left from a bit mask of lit segments. DrawPixelLine draws each segment and leaves
 * out its end point, which keeps segment corners unlit.
 */
#include "led_number.h"

#include <QPainter>

#include <cstdio>
#include <cstdlib>

namespace {

// Segments in table order.
enum TSegment : unsigned {
    SegTop = 1u << 0,
    SegMiddle = 1u << 1,
    SegBottom = 1u << 2,
    SegUpperLeft = 1u << 3,
    SegUpperRight = 1u << 4,
    SegLowerLeft = 1u << 5,
    SegLowerRight = 1u << 6,
};

// Lit segments of 0-9, A-F; anything else (the minus sign) lights the middle bar.
constexpr unsigned SegmentTable[16] = {
    SegTop | SegBottom | SegUpperLeft | SegUpperRight | SegLowerLeft | SegLowerRight,             // 0
    SegUpperRight | SegLowerRight,                                                                // 1
    SegTop | SegMiddle | SegBottom | SegUpperRight | SegLowerLeft,                                // 2
    SegTop | SegMiddle | SegBottom | SegUpperRight | SegLowerRight,                               // 3
    SegMiddle | SegUpperLeft | SegUpperRight | SegLowerRight,                                     // 4
    SegTop | SegMiddle | SegBottom | SegUpperLeft | SegLowerRight,                                // 5
    SegMiddle | SegBottom | SegUpperLeft | SegLowerLeft | SegLowerRight,                          // 6
    SegTop | SegUpperRight | SegLowerRight,                                                       // 7
    SegTop | SegMiddle | SegBottom | SegUpperLeft | SegUpperRight | SegLowerLeft | SegLowerRight, // 8
    SegTop | SegMiddle | SegUpperLeft | SegUpperRight | SegLowerRight,                            // 9
    SegTop | SegMiddle | SegUpperLeft | SegUpperRight | SegLowerLeft | SegLowerRight,             // A
    SegMiddle | SegBottom | SegUpperLeft | SegLowerLeft | SegLowerRight,                          // B
    SegTop | SegBottom | SegUpperLeft | SegLowerLeft,                                             // C
    SegMiddle | SegBottom | SegUpperRight | SegLowerLeft | SegLowerRight,                         // D
    SegTop | SegMiddle | SegBottom | SegUpperLeft | SegLowerLeft,                                 // E
    SegTop | SegMiddle | SegUpperLeft | SegLowerLeft,                                             // F
};
constexpr unsigned OtherCharacter = SegMiddle;

unsigned SegmentsOf(char c)
{
    // Only digits and uppercase A-F have table entries; lowercase letters and the minus sign light
    // only the middle bar.
    if (c >= '0' && c <= '9')
        return SegmentTable[c - '0'];
    if (c >= 'A' && c <= 'F')
        return SegmentTable[10 + (c - 'A')];
    return OtherCharacter;
}

// Left edge of the rightmost character, relative to the box.
int RightmostCell(TNumberBase mode, int digitCount, std::size_t length)
{
    // Example: in decimal with three digits, "42" has length 2, so its last character starts at 11
    // and the "4" at 4.
    if (mode == nb_hex)
        return digitCount == 3 ? 12 : 26;
    if (digitCount <= 3) {
        if (length <= 1)
            return 8;
        return length == 2 ? 11 : 13;
    }
    switch (length) {
    case 0:
    case 1:
        return 15;
    case 2:
        return 17;
    case 3:
        return 22;
    case 4:
        return 24;
    default:
        return 27;
    }
}

void DrawCell(QPainter& canvas, int a, int y, unsigned segments, const QColor& color)
{
    // A cell spans a to a + 4 and y to y + 8. Because DrawPixelLine stops short of its end point,
    // the top bar fills a + 1 to a + 3 and the upper-left bar y + 1 to y + 3, so bars never meet
    // at the corners.
    if (segments & SegTop)
        DrawPixelLine(canvas, a + 1, y, a + 4, y, color);
    if (segments & SegMiddle)
        DrawPixelLine(canvas, a + 1, y + 4, a + 4, y + 4, color);
    if (segments & SegBottom)
        DrawPixelLine(canvas, a + 1, y + 8, a + 4, y + 8, color);
    if (segments & SegUpperLeft)
        DrawPixelLine(canvas, a, y + 1, a, y + 4, color);
    if (segments & SegUpperRight)
        DrawPixelLine(canvas, a + 4, y + 1, a + 4, y + 4, color);
    if (segments & SegLowerLeft)
        DrawPixelLine(canvas, a, y + 5, a, y + 8, color);
    if (segments & SegLowerRight)
        DrawPixelLine(canvas, a + 4, y + 5, a + 4, y + 8, color);
}

} // namespace

std::string LEDNumberText(TNumberBase mode, int digitCount, std::int32_t number)
{
    char text[24];
    switch (mode) {
    case nb_one:
        // Widened to long long before adding one, so 2147483647 shows as 2147483648 instead of
        // overflowing.
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(number) + 1);
        break;
    case nb_hex:
        // Negative numbers show their 32-bit two's complement.
        std::snprintf(text, sizeof text, "%0*X", digitCount == 3 ? 2 : 4, static_cast<unsigned>(number));
        break;
    default:
        // nb_none and nb_zero both print plain decimal.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(number));
        break;
    }
    return text;
}

void DrawPixelLine(QPainter& canvas, int x1, int y1, int x2, int y2, const QColor& color)
{
    if (x1 == x2 && y1 == y2)
        return;
    if (y1 == y2) {
        // A leftward line starts its fill one pixel right of the end point: (5, 0) to (1, 0) fills
        // x = 2 to 5, keeping the start and dropping the end.
        const int left = x1 < x2 ? x1 : x2 + 1;
        canvas.fillRect(QRect(left, y1, std::abs(x2 - x1), 1), color);
        return;
    }
    if (x1 == x2) {
        const int top = y1 < y2 ? y1 : y2 + 1;
        canvas.fillRect(QRect(x1, top, 1, std::abs(y2 - y1)), color);
        return;
    }
    // Slanted lines: Bresenham's steps, the end point left out.
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1;
    int y = y1;
    // Stops on reaching (x2, y2) without plotting it, as the straight cases do.
    while (x != x2 || y != y2) {
        canvas.fillRect(QRect(x, y, 1, 1), color);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void DrawLEDNumber(QPainter& canvas, int x, int y, const QColor& segmentColor, const QColor& boxColor,
                   int digitCount, TNumberBase mode, std::int32_t number)
{
    canvas.setRenderHint(QPainter::Antialiasing, false);
    // The box: right and bottom edges excluded.
    const int boxWidth = 7 * digitCount - 2;
    if (boxWidth > 0)
        canvas.fillRect(QRect(x, y, boxWidth, LEDNumberHeight), boxColor);

    const std::string text = LEDNumberText(mode, digitCount, number);
    int a = x + RightmostCell(mode, digitCount, text.size());
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        DrawCell(canvas, a, y, SegmentsOf(*it), segmentColor);
        // Each step left is 7 pixels: 5 for the cell and 2 of gap.
        a -= 7;
    }
    canvas.setPen(QPen(segmentColor, 1));
    canvas.setBrush(boxColor);
}
