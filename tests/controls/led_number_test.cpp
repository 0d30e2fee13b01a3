// The seven-segment number display, checked pixel by pixel on an image.
#include "control_test_support.h"
#include "controls/led_number.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>

namespace {

// Three colours that nothing else in these tests uses: segments are drawn in Aqua, the number's
// box in Black, and the untouched canvas stays White, so every pixel tells which of the three it
// is.
const QColor Aqua(0, 255, 255);
const QColor Black(0, 0, 0);
const QColor White(255, 255, 255);

// Every picture starts all white, so a pixel of any other colour afterwards was painted by the
// call under test.
QImage Canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(White);
    return image;
}

// Draws `number` with its box at (x, y) on a white canvas of the given size, with Aqua segments on
// a Black box.
QImage DrawNumber(int width, int height, int x, int y, int digits, TNumberBase mode, std::int32_t number)
{
    QImage image = Canvas(width, height);
    QPainter painter(&image);
    DrawLEDNumber(painter, x, y, Aqua, Black, digits, mode, number);
    return image;
}

// A 5 x 9 digit cell, rows joined with '|'; lit pixels 'o', others '.'.
std::string Cell(const QImage& image, int a, int y)
{
    // Box and canvas both read as '.', so only the lit segments count, and a cell may lie partly
    // outside the box.
    std::string art =
        ImageArt(image, QRect(a, y, 5, 9), {{Black.rgb(), '.'}, {White.rgb(), '.'}, {Aqua.rgb(), 'o'}});
    for (char& c : art)
        if (c == '\n')
            c = '|';
    // ImageArt ends every row with a newline, now a '|'. Dropping the last one gives the form of
    // the Glyphs strings.
    art.pop_back();
    return art;
}

// Each cell is 9 rows of 5. Rows 0, 4 and 8 are the top, middle and bottom bars in columns 1 to 3.
// Rows 1-3 and 5-7 are the upper and lower verticals in columns 0 and 4.
const std::map<char, std::string> Glyphs = {
    {'0', ".ooo.|o...o|o...o|o...o|.....|o...o|o...o|o...o|.ooo."},
    {'1', ".....|....o|....o|....o|.....|....o|....o|....o|....."},
    {'2', ".ooo.|....o|....o|....o|.ooo.|o....|o....|o....|.ooo."},
    {'3', ".ooo.|....o|....o|....o|.ooo.|....o|....o|....o|.ooo."},
    {'4', ".....|o...o|o...o|o...o|.ooo.|....o|....o|....o|....."},
    {'5', ".ooo.|o....|o....|o....|.ooo.|....o|....o|....o|.ooo."},
    {'6', ".....|o....|o....|o....|.ooo.|o...o|o...o|o...o|.ooo."},
    {'7', ".ooo.|....o|....o|....o|.....|....o|....o|....o|....."},
    {'8', ".ooo.|o...o|o...o|o...o|.ooo.|o...o|o...o|o...o|.ooo."},
    {'9', ".ooo.|o...o|o...o|o...o|.ooo.|....o|....o|....o|....."},
    {'A', ".ooo.|o...o|o...o|o...o|.ooo.|o...o|o...o|o...o|....."},
    {'B', ".....|o....|o....|o....|.ooo.|o...o|o...o|o...o|.ooo."},
    {'C', ".ooo.|o....|o....|o....|.....|o....|o....|o....|.ooo."},
    {'D', ".....|....o|....o|....o|.ooo.|o...o|o...o|o...o|.ooo."},
    {'E', ".ooo.|o....|o....|o....|.ooo.|o....|o....|o....|.ooo."},
    {'F', ".ooo.|o....|o....|o....|.ooo.|o....|o....|o....|....."},
    {'-', ".....|.....|.....|.....|.ooo.|.....|.....|.....|....."},
};

// The whole set is returned, so a comparison fails on a missing pixel and on a stray one alike.
std::set<std::pair<int, int>> PixelsOf(const QImage& image, const QColor& color)
{
    std::set<std::pair<int, int>> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == color)
                pixels.insert({x, y});
    return pixels;
}

} // namespace

TEST(LEDNumber, EveryCharacterLightsItsSegments)
{
    // Hexadecimal with 3 digits puts the last character in the cell at x + 12.
    for (int n = 0; n < 16; ++n) {
        // With x = 1 the two cells lie at 6 and 13. Hexadecimal pads 0 to 15 to two characters, as
        // "05" in TextByMode.
        const QImage image = DrawNumber(22, 11, 1, 1, 3, nb_hex, n);
        const char c = "0123456789ABCDEF"[n];
        EXPECT_EQ(Cell(image, 13, 1), Glyphs.at(c)) << "character " << c;
        EXPECT_EQ(Cell(image, 6, 1), Glyphs.at('0')) << "leading zero of " << c;
    }
}

// The single "7" sits in the cell at x + 8 = 9. Its top bar fills columns 10 to 12 of row 5, and
// its right column 13 lights rows 6-8 and 10-12, leaving out the middle row 9 and the bottom row
// 13.
TEST(LEDNumber, SevenInTheMiddleCellHasExactPixels)
{
    const QImage image = DrawNumber(22, 16, 1, 5, 3, nb_zero, 7);
    std::set<std::pair<int, int>> expectedLit;
    for (int x = 10; x <= 12; ++x)
        expectedLit.insert({x, 5});
    for (int y : {6, 7, 8, 10, 11, 12})
        expectedLit.insert({13, y});
    EXPECT_EQ(PixelsOf(image, Aqua), expectedLit);

    // The box covers x 1 to 19 and y 5 to 13; nothing outside it is touched.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The box is 19 x 9 pixels, 3 x 7 - 2 wide for three digits and as high as one cell.
            const bool inBox = x >= 1 && x <= 19 && y >= 5 && y <= 13;
            if (expectedLit.count({x, y}) != 0)
                continue;
            EXPECT_EQ(image.pixelColor(x, y), inBox ? Black : White) << x << "," << y;
        }
}

// Three characters take the cells at x - 1, x + 6 and x + 13, seven apart. The '1' lights column
// 4, the '2' starts at 7 and the '7' at 14. Column 0 of the first cell lies left of the box and
// stays white.
TEST(LEDNumber, ThreeDigitsStartOnePixelLeftOfTheBox)
{
    const QImage image = DrawNumber(22, 16, 1, 5, 3, nb_zero, 127);
    const std::string expected = "                      \n"
                                 "                      \n"
                                 "                      \n"
                                 "                      \n"
                                 "                      \n"
                                 " #######ooo####ooo##  \n"
                                 " ###o######o######o#  \n"
                                 " ###o######o######o#  \n"
                                 " ###o######o######o#  \n"
                                 " #######ooo#########  \n"
                                 " ###o##o##########o#  \n"
                                 " ###o##o##########o#  \n"
                                 " ###o##o##########o#  \n"
                                 " #######ooo#########  \n"
                                 "                      \n"
                                 "                      \n";
    EXPECT_EQ(ImageArt(image, image.rect(), {{White.rgb(), ' '}, {Black.rgb(), '#'}, {Aqua.rgb(), 'o'}}),
              expected);
}

// "FF" fills the cells at x + 5 and x + 12. 1000 is 0x3E8, shown as "03E8" over the cells x + 5 to
// x + 26, seven apart.
TEST(LEDNumber, HexadecimalIsFlushRight)
{
    const QImage ff = DrawNumber(40, 16, 1, 5, 3, nb_hex, 255);
    EXPECT_EQ(Cell(ff, 1 + 12, 5), Glyphs.at('F'));
    EXPECT_EQ(Cell(ff, 1 + 5, 5), Glyphs.at('F'));

    const QImage wide = DrawNumber(40, 16, 1, 5, 5, nb_hex, 1000);
    EXPECT_EQ(Cell(wide, 1 + 26, 5), Glyphs.at('8'));
    EXPECT_EQ(Cell(wide, 1 + 19, 5), Glyphs.at('E'));
    EXPECT_EQ(Cell(wide, 1 + 12, 5), Glyphs.at('3'));
    EXPECT_EQ(Cell(wide, 1 + 5, 5), Glyphs.at('0'));
    // The 5-digit box covers x 1 to 33.
    EXPECT_EQ(wide.pixelColor(33, 5), Black);
    // Five digits make the box 5 x 7 - 2 = 33 pixels wide, so column 34 is the first one left
    // white.
    EXPECT_EQ(wide.pixelColor(34, 5), White);
}

TEST(LEDNumber, MinusSignAndOneBasedMode)
{
    // "-5" has two characters, at x + 4 and x + 11, and the minus lights only the middle bar.
    const QImage negative = DrawNumber(22, 16, 1, 5, 3, nb_zero, -5);
    EXPECT_EQ(Cell(negative, 1 + 11, 5), Glyphs.at('5'));
    EXPECT_EQ(Cell(negative, 1 + 4, 5), Glyphs.at('-'));

    // In nb_one mode 0 is shown as "1", alone in the cell at x + 8.
    const QImage one = DrawNumber(22, 16, 1, 5, 3, nb_one, 0);
    EXPECT_EQ(Cell(one, 1 + 8, 5), Glyphs.at('1'));
}

TEST(LEDNumber, LongTextRunsPastTheBoxAndIsClipped)
{
    // The five characters of 12345 run past a three-digit box. The last three keep the
    // three-character cells at x - 1, x + 6 and x + 13.
    const QImage image = DrawNumber(22, 16, 1, 5, 3, nb_zero, 12345);
    EXPECT_EQ(Cell(image, 14, 5), Glyphs.at('5'));
    EXPECT_EQ(Cell(image, 7, 5), Glyphs.at('4'));
    EXPECT_EQ(Cell(image, 0, 5), Glyphs.at('3'));
}

TEST(LEDNumber, DecimalPlacementByLength)
{
    // A trailing 8 lights the cell's right column at a + 4, the rightmost
    // lit column of the whole number.
    struct Case {
        int digits;
        std::int32_t number;
        int cell;
    };
    // This is the cell of the last character, by text length. With 3 digits, 1, 2 and 3 characters
    // end at 8, 11 and 13, and a fourth character ("1008") leaves it at 13. With 5 digits the
    // cells are 15, 17, 22, 24 and 27, and a sixth character keeps 27.
    const Case cases[] = {
        {3, 8, 8},   {3, 18, 11},  {3, 108, 13},  {3, 1008, 13},  {5, 8, 15},
        {5, 18, 17}, {5, 108, 22}, {5, 1008, 24}, {5, 10008, 27}, {5, 100008, 27},
    };
    for (const Case& c : cases) {
        // The box starts at x = 10, so text that reaches left of the box still lands inside the
        // image.
        const QImage image = DrawNumber(50, 12, 10, 1, c.digits, nb_zero, c.number);
        int rightmost = -1;
        for (const auto& [x, y] : PixelsOf(image, Aqua))
            rightmost = std::max(rightmost, x);
        // For example, 108 with 3 digits ends in the cell at 13, so its rightmost lit column is 10
        // + 13 + 4 = 27.
        EXPECT_EQ(rightmost, 10 + c.cell + 4) << c.number << " with " << c.digits << " digits";
        EXPECT_EQ(Cell(image, 10 + c.cell, 1), Glyphs.at('8')) << c.number;
    }
}

TEST(LEDNumber, TextByMode)
{
    struct Case {
        TNumberBase mode;
        int digits;
        std::int32_t number;
        const char* text;
    };
    // nb_one shows the number plus one without wrapping at INT_MAX. Hexadecimal pads to one
    // character fewer than the digit count and lets a longer value run to more characters. It
    // shows -1 as its 32 bits, "FFFFFFFF".
    const Case cases[] = {
        {nb_zero, 3, 7, "7"},
        {nb_none, 3, -5, "-5"},
        {nb_one, 3, 0, "1"},
        {nb_one, 3, INT_MAX, "2147483648"},
        {nb_zero, 5, INT_MIN, "-2147483648"},
        {nb_hex, 3, 5, "05"},
        {nb_hex, 3, 255, "FF"},
        {nb_hex, 3, 0x1AB, "1AB"},
        {nb_hex, 5, 5, "0005"},
        {nb_hex, 5, 1000, "03E8"},
        {nb_hex, 3, -1, "FFFFFFFF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LEDNumberText(c.mode, c.digits, c.number), c.text) << c.number;
}

TEST(LEDNumber, LeavesPenInSegmentColourAndBrushInBoxColour)
{
    QImage image = Canvas(30, 12);
    QPainter painter(&image);
    // Red and green are set first, so a pen or brush that DrawLEDNumber left unchanged would show.
    painter.setPen(Qt::red);
    painter.setBrush(Qt::green);
    DrawLEDNumber(painter, 0, 0, Aqua, Black, 3, nb_zero, 42);
    EXPECT_EQ(painter.pen().color(), Aqua);
    EXPECT_EQ(painter.brush().color(), Black);
}

// In every direction the start pixel is drawn and the end pixel is not. A line of length 3 gives 3
// pixels, and a line from a point to itself gives none.
TEST(PixelLine, LeavesOutTheEndPoint)
{
    using Pixels = std::set<std::pair<int, int>>;
    struct Case {
        int x1, y1, x2, y2;
        Pixels expected;
    };
    const Case cases[] = {
        {1, 1, 4, 1, {{1, 1}, {2, 1}, {3, 1}}}, {4, 1, 1, 1, {{4, 1}, {3, 1}, {2, 1}}},
        {2, 0, 2, 3, {{2, 0}, {2, 1}, {2, 2}}}, {2, 3, 2, 0, {{2, 3}, {2, 2}, {2, 1}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}}, {1, 1, 1, 1, {}},
    };
    for (const Case& c : cases) {
        QImage image = Canvas(6, 6);
        QPainter painter(&image);
        DrawPixelLine(painter, c.x1, c.y1, c.x2, c.y2, Black);
        // Painting is ended before the pixels are read back.
        painter.end();
        EXPECT_EQ(PixelsOf(image, Black), c.expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}
