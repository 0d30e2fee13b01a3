// The program's pictures: every name the windows and controls ask for is
// linked in, with its exact size and frame count, and the pictures fit the
// places the windows put them in.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <set>
#include <string>

#include "artwork_probe.h"
#include "qt/named_picture.h"
#include "resources/decoded_picture.h"
#include "resources/tikarem_pictures.h"

namespace {

namespace TP = TikaremPictures;

void EnsureApplication()
{
    if (QGuiApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "artwork_test";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
}

class Artwork : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }

    static QImage Picture(const char* name)
    {
        return ProbePicture(name).convertToFormat(QImage::Format_RGB32);
    }
};

double Luminance(QRgb c) { return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c); }

double MeanLuminance(const QImage& img, const QRect& r)
{
    double sum = 0;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            sum += Luminance(img.pixel(x, y));
            ++n;
        }
    return n ? sum / n : 0;
}

// Pixels that differ between two equal-sized regions of an image.
int DifferentPixels(const QImage& a, const QRect& ra, const QImage& b, const QRect& rb)
{
    int count = 0;
    for (int y = 0; y < ra.height(); ++y)
        for (int x = 0; x < ra.width(); ++x)
            if (a.pixel(ra.x() + x, ra.y() + y) != b.pixel(rb.x() + x, rb.y() + y))
                ++count;
    return count;
}

// The pictures are registered by a static library that the test reaches
// only through another static library (the probe), as the program's
// windows do: nothing has to call an initialiser.
TEST_F(Artwork, EveryPictureIsLinkedInAtItsSizeAndTwiceThat)
{
    for (const TP::TPictureInfo& info : TP::Pictures) {
        SCOPED_TRACE(info.Name);
        const QImage one = ProbePicture(info.Name);
        ASSERT_FALSE(one.isNull());
        EXPECT_EQ(one.size(), QSize(info.Width(), info.Height()));
        const QImage two = ProbePicture(std::string(info.Name) + "@2x");
        ASSERT_FALSE(two.isNull());
        EXPECT_EQ(two.size(), QSize(2 * info.Width(), 2 * info.Height()));
    }
}

TEST_F(Artwork, TheNamedPictureLoaderFindsEveryNameAtItsLayoutSize)
{
    for (const TP::TPictureInfo& info : TP::Pictures) {
        SCOPED_TRACE(info.Name);
        const QPixmap picture = LoadNamedPicture(QString::fromLatin1(info.Name));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(PictureSize(picture), QSize(info.Width(), info.Height()));
    }
    // A name without a picture stays empty (the slider's thumb "Knopf_r").
    EXPECT_TRUE(LoadNamedPicture(QStringLiteral("Knopf_r")).isNull());
}

// The window copies stored pixels instead of decoding the PNGs: they must be
// the PNGs' pixels exactly, and stored bytes that are damaged are no picture.
TEST_F(Artwork, StoredPixelsAreThePngsPixels)
{
    for (const TP::TPictureInfo& info : TP::Pictures) {
        SCOPED_TRACE(info.Name);
        const QString base = QStringLiteral(":") + QLatin1String(TP::ResourcePrefix) + QLatin1Char('/') +
                             QString::fromLatin1(info.Name);
        QFile stored(base + QLatin1String(DecodedPictureSuffix));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        const QByteArray bytes = stored.readAll();
        const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
        const QImage pixels = DecodeDecodedPicture(data, bytes.size());
        const QImage png(base + QStringLiteral(".png"), "PNG");
        ASSERT_FALSE(pixels.isNull());
        EXPECT_EQ(pixels, png);
        EXPECT_EQ(pixels.format(), png.format());
        EXPECT_EQ(LoadNamedPicture(QString::fromLatin1(info.Name)).toImage(),
                  QPixmap::fromImage(png).toImage());

        EXPECT_TRUE(DecodeDecodedPicture(data, bytes.size() - 1).isNull()) << "cut short";
        EXPECT_TRUE(DecodeDecodedPicture(data, 12).isNull()) << "header cut";
        QByteArray wrongMark = bytes;
        wrongMark[0] = 'X';
        EXPECT_TRUE(
            DecodeDecodedPicture(reinterpret_cast<const uchar*>(wrongMark.constData()), wrongMark.size())
                .isNull());
        QByteArray wrongWidth = bytes;
        wrongWidth[8] = static_cast<char>(wrongWidth[8] + 1);
        EXPECT_TRUE(
            DecodeDecodedPicture(reinterpret_cast<const uchar*>(wrongWidth.constData()), wrongWidth.size())
                .isNull());
    }
}

// The sizes that the windows and controls rely on, written out once more
// so that a change of the table cannot go unnoticed.
TEST_F(Artwork, SizesAndFramesAreThoseTheProgramRelies)
{
    struct TCase {
        const char* Name;
        int Width, Height, Frames;
    };
    const TCase cases[] = {
        {"Scroller_HLED", 24, 19, 1},
        {"Scroller_H5LED", 38, 19, 1},
        {"Scroller_VLED", 23, 16, 1},
        {"Knopf_h", 11, 17, 1},
        {"Knopf_v", 17, 11, 1},
        {"Btn_Start", 158, 34, 2},
        {"Btn_Stop", 158, 34, 2},
        {"Btn_Close", 80, 40, 2},
        {"Btn_HelpClose", 80, 40, 2},
        {"Btn_Info", 64, 33, 2},
        {"Btn_PageLast", 64, 33, 2},
        {"Btn_PageNext", 64, 33, 2},
        {"Btn_TransposeMinus", 64, 33, 2},
        {"Btn_TransposePlus", 64, 33, 2},
        {"Btn_Click", 64, 32, 2},
        {"Btn_Drum", 64, 32, 2},
        {"Btn_Song", 64, 32, 2},
        {"Btn_Load", 64, 32, 2},
        {"Btn_Toggle", 128, 32, 4},
        {"Knob_Round", 34, 34, 1},
        {"Marker_Blue", 11, 11, 1},
        {"Marker_Red", 11, 11, 1},
        {"Frame_Page", 139, 33, 1},
        {"Frame_Transpose", 139, 33, 1},
        {"Frame_Loop", 214, 34, 1},
        {"Background_Main", 610, 544, 1},
        {"Background_Help", 349, 377, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TP::TPictureInfo* info = TP::FindPicture(c.Name);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->Width(), c.Width);
        EXPECT_EQ(info->Height(), c.Height);
        EXPECT_EQ(info->Frames, c.Frames);
        EXPECT_EQ(Picture(c.Name).size(), QSize(c.Width, c.Height));
    }
    EXPECT_EQ(TP::FindPicture("Knopf_r"), nullptr);
}

// Each frame of a strip is a drawing of its own: the held-down look differs
// clearly from the normal look, and a four-frame strip has four looks.
TEST_F(Artwork, StripFramesShowDifferentStates)
{
    for (const TP::TPictureInfo& info : TP::Pictures) {
        if (info.Frames < 2)
            continue;
        SCOPED_TRACE(info.Name);
        const QImage img = Picture(info.Name);
        const int area = info.FrameWidth * info.FrameHeight;
        for (int a = 0; a < info.Frames; ++a)
            for (int b = a + 1; b < info.Frames; ++b) {
                const QRect ra(a * info.FrameWidth, 0, info.FrameWidth, info.FrameHeight);
                const QRect rb(b * info.FrameWidth, 0, info.FrameWidth, info.FrameHeight);
                EXPECT_GT(DifferentPixels(img, ra, img, rb), area / 5) << "frames " << a << " and " << b;
            }
    }
}

// No picture is a flat fill or a placeholder: each has real drawing in it.
TEST_F(Artwork, EveryPictureHasDrawingInIt)
{
    for (const TP::TPictureInfo& info : TP::Pictures) {
        SCOPED_TRACE(info.Name);
        const QImage img = Picture(info.Name);
        std::set<QRgb> colours;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                colours.insert(img.pixel(x, y));
        EXPECT_GE(colours.size(), 4u);
    }
}

// The window writes its labels in black: every label of the main window
// must sit on a light part of the background, or of the frame behind it.
TEST_F(Artwork, MainWindowLabelsSitOnLightGround)
{
    struct TLabel {
        const char* What;
        QRect Area; // where the label's text lies, in client pixels
    };
    const TLabel labels[] = {
        {"WorkType", {176, 32, 100, 18}},    {"LoadedFile", {296, 32, 290, 18}},
        {"Tempo:", {176, 54, 100, 18}},      {"Tempo", {296, 54, 60, 18}},
        {"Loop:", {176, 76, 100, 18}},       {"Loop", {296, 76, 120, 18}},
        {"Tonart +/-:", {176, 98, 110, 18}}, {"TransposeValue", {296, 98, 40, 18}},
        {"Infos", {56, 210, 60, 20}},        {"Tempo label", {176, 210, 60, 20}},
        {"Play", {408, 210, 60, 20}},        {"Stop", {408, 254, 60, 20}},
        {"Click", {56, 309, 60, 20}},        {"Drum", {56, 356, 60, 20}},
        {"Songs", {56, 402, 70, 20}},
    };
    const QImage bg = Picture(TP::BackgroundMain);
    for (const TLabel& l : labels) {
        SCOPED_TRACE(l.What);
        EXPECT_GT(MeanLuminance(bg, l.Area), 140.0);
    }
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_GT(MeanLuminance(bg, QRect(180, 309 + 46 * n, 150, 20)), 140.0); // T1 .. T5
        EXPECT_GT(MeanLuminance(bg, QRect(402, 309 + 46 * n, 150, 20)), 140.0); // T6 .. T10
    }
    // Labels over the frames (shown for songs and for more than ten examples).
    EXPECT_GT(MeanLuminance(Picture(TP::FramePage), QRect(40, 6, 60, 20)), 140.0);
    EXPECT_GT(MeanLuminance(Picture(TP::FrameTranspose), QRect(36, 6, 66, 20)), 140.0);
    EXPECT_GT(MeanLuminance(Picture(TP::FrameLoop), QRect(14, 6, 60, 20)), 140.0);
}

// The help window writes blue texts on the card and the manual's link in
// cream: the card is light, the link's strip dark.
TEST_F(Artwork, HelpWindowTextsHaveContrast)
{
    const QImage bg = Picture(TP::BackgroundHelp);
    const QRect blueTexts[] = {
        {144, 208, 31, 16}, {64, 223, 214, 16}, {112, 239, 94, 16}, {104, 255, 112, 16}, {62, 272, 201, 20}};
    for (const QRect& r : blueTexts)
        EXPECT_GT(MeanLuminance(bg, r), 180.0);
    EXPECT_LT(MeanLuminance(bg, QRect(16, 304, 313, 20)), 70.0);
}

// A marker covers its socket exactly: the marker's rim is the socket's rim
// on the background, at each place the window may put it.
TEST_F(Artwork, MarkersFitTheirSockets)
{
    const QImage bg = Picture(TP::BackgroundMain);
    const QImage blue = Picture(TP::MarkerBlue);
    const QImage red = Picture(TP::MarkerRed);
    auto rimMatches = [&](const QImage& marker, int left, int top) {
        int differing = 0;
        for (int i = 0; i < 11; ++i) {
            const QPoint rim[4] = {{i, 0}, {i, 10}, {0, i}, {10, i}};
            for (QPoint p : rim)
                if (marker.pixel(p) != bg.pixel(left + p.x(), top + p.y()))
                    ++differing;
        }
        return differing;
    };
    for (int top : {316, 362, 408})
        EXPECT_EQ(rimMatches(blue, 138, top), 0) << top;
    for (int left : {167, 387})
        for (int top : {316, 362, 408, 454, 500})
            EXPECT_EQ(rimMatches(red, left, top), 0) << left;
    // And the lit lens differs from the unlit one.
    EXPECT_GT(DifferentPixels(blue, QRect(3, 3, 5, 5), bg, QRect(141, 319, 5, 5)), 20);
}

// The knob control fills its ground with grey 172 and a black bar in rows
// 15 .. 18; the thumb's corners show the same, so the thumb sits seamlessly.
TEST_F(Artwork, KnobThumbBlendsIntoTheKnobControl)
{
    const QImage knob = Picture(TP::KnobRound);
    const QRgb grey = qRgb(172, 172, 172);
    const QRgb black = qRgb(0, 0, 0);
    for (int x : {0, 33}) {
        EXPECT_EQ(knob.pixel(x, 0), grey);
        EXPECT_EQ(knob.pixel(x, 33), grey);
        EXPECT_EQ(knob.pixel(x, 14), grey);
        EXPECT_EQ(knob.pixel(x, 19), grey);
        for (int y = 15; y <= 18; ++y)
            EXPECT_EQ(knob.pixel(x, y), black) << x << "," << y;
    }
    // The centre line of the knob marks the value: red in the middle column.
    const QRgb centre = knob.pixel(16, 8);
    EXPECT_GT(qRed(centre), 150);
    EXPECT_LT(qGreen(centre), 90);
}

// The tempo knob's slot on the background and the loop knob's frame are
// the same module: the loop row looks like the tempo row when shown.
TEST_F(Artwork, LoopFrameMatchesTheTempoModule)
{
    const QImage bg = Picture(TP::BackgroundMain);
    const QImage loop = Picture(TP::FrameLoop);
    // The knob covers x 100 .. 200 of the module; its slot shows grey and
    // the black bar, and the rails around it are the same on both.
    for (int x : {98, 99, 100, 150, 200, 201, 202})
        for (int y : {0, 10, 16, 25, 33}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(loop.pixel(x, y), bg.pixel(162 + x, 204 + y));
        }
}

// The controls' own display frames: a black window where the number box
// is drawn, with the box's extent inside it.
TEST_F(Artwork, DisplayFramesAreBlackWhereTheDigitsGo)
{
    struct TCase {
        const char* Name;
        QRect Box;
    };
    const TCase cases[] = {{TP::ScrollerHLED, {1, 5, 19, 9}},
                           {TP::ScrollerH5LED, {1, 5, 33, 9}},
                           {TP::ScrollerVLED, {1, 3, 19, 9}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage img = Picture(c.Name);
        // Around the box (one pixel out, where the frame shows) it is dark.
        const QRect around = c.Box.adjusted(1, -1, 1, 1);
        EXPECT_LT(MeanLuminance(img, around), 25.0);
        // The frame's edge is lighter than its window: it reads as sunken.
        EXPECT_GT(Luminance(img.pixel(0, 0)), 80.0);
    }
}

} // namespace
