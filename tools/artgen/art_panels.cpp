// The window backgrounds, the frames laid over them, and the icon.
//
// The main background is drawn from the main window's layout: every button
// sits in a hole cut for it, labels sit on light plates or on the display
// glass (the window writes them in black), the beat lamps sit in bezels and
// the markers' places hold unlit LEDs that the marker pictures light up.
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include <string>
#include <string_view>

#include "art_kit.h"
#include "art_pictures.h"
#include "resources/main_window_layout.h"
#include "resources/tikarem_pictures.h"

namespace Art {

namespace {

namespace ML = MainWindowLayout;

// ---- the main window's geometry, from its layout (client pixels) ------------

QRectF Area(const ML::TComponent& c) { return QRectF(c.Left, c.Top, c.Width, c.Height); }
QRectF Area(std::string_view id) { return Area(ML::At(id)); }
QRectF Area(const ML::TPlate& plate) { return QRectF(plate.Left, plate.Top, plate.Width, plate.Height); }

QRectF PictureArea(const char* name)
{
    const TikaremPictures::TPictureInfo* info = TikaremPictures::FindPicture(name);
    return QRectF(0, 0, info->FrameWidth, info->FrameHeight);
}

// The glass of a frame between the two keys that lie on its ends, in the
// frame's own pixels: from 3 pixels past the left key to 2 before the right
// one, 4 pixels from the top and bottom edges.
QRectF GlassBetweenKeys(std::string_view frame, std::string_view leftKey, std::string_view rightKey)
{
    const ML::TComponent& f = ML::At(frame);
    const ML::TComponent& l = ML::At(leftKey);
    const ML::TComponent& r = ML::At(rightKey);
    const double left = l.Left + l.Width + 3 - f.Left;
    const double right = r.Left - 2 - f.Left;
    return QRectF(left, 4, right - left, f.Height - 8);
}

void ChassisFill(QPainter& p, const QRectF& r, std::uint32_t seed)
{
    FillBrushed(p, r, Palette::Chassis, 9, seed);
    // Light falls from the upper left.
    QRadialGradient light(r.topLeft() + QPointF(r.width() * 0.25, r.height() * 0.1),
                          std::max(r.width(), r.height()) * 1.1);
    light.setColorAt(0, QColor(255, 255, 255, 20));
    light.setColorAt(1, QColor(0, 0, 0, 50));
    p.fillRect(r, light);
}

void OuterEdge(QPainter& p, const QRectF& r)
{
    Bevel(p, r, true, 120, 200);
    Bevel(p, r.adjusted(1, 1, -1, -1), true, 50, 90);
    Groove(p, r.adjusted(4, 4, -4, -4), 6);
}

void Corners(QPainter& p, const QRectF& r)
{
    Screw(p, r.topLeft() + QPointF(8, 8), 3.2, 30);
    Screw(p, r.topRight() + QPointF(-8, 8), 3.2, 75);
    Screw(p, r.bottomLeft() + QPointF(8, -8), 3.2, 120);
    Screw(p, r.bottomRight() + QPointF(-8, -8), 3.2, 10);
}

// A blank cover where a module shows up only for some kinds.
void BlankSlot(QPainter& p, const QRectF& r, const QString& name)
{
    p.fillRect(r.adjusted(1, 1, -1, -1), QColor(0, 0, 0, 36));
    Groove(p, r, 3);
    Print(p, r, name, 9, true, Qt::AlignCenter, QColor(112, 115, 120), 1.5);
}

// A raised dark strip holding an LCD field, under two keys.
void LcdBar(QPainter& p, const QRectF& r, const QRectF& glass, std::uint32_t seed)
{
    FillBrushed(p, r, Shade(Palette::Chassis, 8), 8, seed);
    Bevel(p, r, true, 90, 160);
    const QRectF bezel = glass.adjusted(-2, -2, 2, 2);
    p.fillRect(bezel, QColor(12, 12, 14));
    LcdGlass(p, glass, 5, 80);
}

// An engraved line: a shadow line along r and a lit line one pixel below.
void EngravedRule(QPainter& p, const QRectF& r, int shadowAlpha, int lightAlpha)
{
    p.fillRect(r, QColor(0, 0, 0, shadowAlpha));
    p.fillRect(r.translated(0, 1), QColor(255, 255, 255, lightAlpha));
}

// The program's name over an engraved rule, and the tagline under it.
struct TBrand {
    QRectF Name;
    double NameSize;
    QColor NameColour;
    double NameSpacing;
    QRectF Rule; // its shadow line; the lit line lies below
    int RuleShadow;
    QRectF Tagline;
    double TaglineSize;
    double TaglineSpacing;
};

// Name, size, colour, spacing; rule, its shadow; tagline, size, spacing.
const TBrand MainBrand{
    {16, 70, 138, 28}, 22, {214, 217, 222}, 2.5, {28, 101, 114, 1}, 120, {16, 105, 138, 12}, 8, 0.8};
const TBrand HelpBrand{
    {0, 70, 349, 52}, 44, {220, 223, 228}, 5, {74, 126, 201, 1}, 130, {0, 132, 349, 18}, 12, 2};

void Brand(QPainter& p, const TBrand& b)
{
    Print(p, b.Name, QStringLiteral("TIKAREM"), b.NameSize, true, Qt::AlignCenter, b.NameColour,
          b.NameSpacing);
    EngravedRule(p, b.Rule, b.RuleShadow, 40);
    Print(p, b.Tagline, QStringLiteral("MIDI PRACTICE PLAYER"), b.TaglineSize, true, Qt::AlignCenter,
          Palette::Print, b.TaglineSpacing);
}

void SpeakerGrille(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    for (double y = r.top() + 4; y < r.bottom() - 2; y += 7) {
        for (double x = r.left() + 4; x < r.right() - 2; x += 7) {
            p.setBrush(QColor(255, 255, 255, 30));
            p.drawEllipse(QPointF(x + 0.4, y + 0.7), 2.2, 2.2);
            p.setBrush(QColor(6, 6, 8));
            p.drawEllipse(QPointF(x, y), 2.1, 2.1);
        }
    }
    p.restore();
}

} // namespace

void DrawFaderModule(QPainter& p, std::uint32_t seed)
{
    const QRectF r = PictureArea(TikaremPictures::FrameLoop);
    Plate(p, r, seed);
    // The knob's slot, as the knob control itself draws it, between two rails.
    const ML::TComponent& knob = ML::At("LoopScroller");
    const QRectF slot(ML::FaderKnobLeft, 0, knob.Width, knob.Height);
    p.fillRect(slot, Palette::KnobGround);
    p.fillRect(QRectF(slot.left(), knob.Height / 2 - 2, slot.width(), 4), Qt::black);
    p.fillRect(QRectF(slot.left() - 2, 0, 2, r.height()), QColor(40, 41, 44));
    p.fillRect(QRectF(slot.left() - 1, 1, 1, r.height() - 2), QColor(90, 92, 96));
    p.fillRect(QRectF(slot.right(), 0, 2, r.height()), QColor(40, 41, 44));
    p.fillRect(QRectF(slot.right() + 1, 1, 1, r.height() - 2), QColor(236, 238, 240));
    Screw(p, QPointF(r.right() - 6, r.center().y()), 3, 60);
}

void DrawMainBackground(QPainter& p, int)
{
    const QRectF all(0, 0, ML::ClientWidth, ML::ClientHeight);
    ChassisFill(p, all, 1);
    OuterEdge(p, all);
    Corners(p, all);

    // Close key, brand and power lamp.
    HoleRim(p, Area("CloseBttn"));
    Brand(p, MainBrand);
    LedSocket(p, QRectF(60, 128, 9, 9), Palette::Green);
    Print(p, QRectF(73, 126, 60, 13), QStringLiteral("POWER"), 8, true, Qt::AlignLeft | Qt::AlignVCenter,
          Palette::Print, 1);

    // The display glass for kind, example, tempo, loop and key.
    LcdWindow(p, QRectF(ML::DisplayLeft, ML::DisplayTop, ML::DisplayWidth, ML::DisplayHeight), 3);

    // Beat lamps: sixteen bezels in a deep strip, numbered, accents brighter.
    const double lampsRight = ML::LampLeftOf(ML::LampCount) + ML::LampWidth;
    const QRectF strip(ML::LampLeft - 8, ML::LampTop - 10, lampsRight + 9 - (ML::LampLeft - 8),
                       10 + ML::LampHeight + 13);
    FillBrushed(p, strip, Palette::ChassisDeep, 6, 7);
    HoleRim(p, strip);
    Print(p, QRectF(60, 170, 86, 14), QStringLiteral("BEAT"), 9, true, Qt::AlignRight | Qt::AlignVCenter,
          Palette::Print, 1.5);
    for (int n = 1; n <= ML::LampCount; ++n) {
        const QRectF lamp(ML::LampLeftOf(n), ML::LampTop, ML::LampWidth, ML::LampHeight);
        LampBezel(p, lamp);
        const bool first = (n - 1) % 4 == 0;
        Print(p, QRectF(lamp.left() - 2, lamp.bottom() + 3, lamp.width() + 4, 9), QString::number(n), 8,
              first, Qt::AlignCenter, first ? QColor(236, 238, 242) : QColor(150, 153, 158));
    }

    // Transport row: info, tempo, play and stop.
    HoleRim(p, Area("InfoBttn"));
    Plate(p, Area(ML::PlateUnder("Label5")), 11);
    p.save();
    p.translate(ML::TempoModuleLeft, ML::TempoModuleTop);
    DrawFaderModule(p, 12);
    p.restore();
    Plate(p, Area(ML::PlateUnder("Label13")), 13);
    Plate(p, Area(ML::PlateUnder("Label8")), 14);
    HoleRim(p, Area("StartBtn"));
    HoleRim(p, Area("StopBtn"));

    // Covers of the song-only modules and of the page display.
    const QRectF transposeSlot = Area("TransposeMinusBttn").united(Area("TransposePlusBttn"));
    BlankSlot(p, transposeSlot, QStringLiteral("TRANSPOSE"));
    BlankSlot(p, Area("ImageLoopScroller"), QStringLiteral("LOOP"));
    BlankSlot(p, Area("ImagePage"), QStringLiteral("PAGE"));

    // The library section below a groove.
    EngravedRule(p, QRectF(14, 292, 582, 1), 140, 36);
    const char* kindKeys[3] = {"ClickBttn", "DrumBttn", "SongBttn"};
    const char* kindLabels[3] = {"LabelClick", "LabelDrum", "LabelSongs"};
    for (int k = 0; k < 3; ++k) {
        HoleRim(p, Area(kindKeys[k]));
        Plate(p, Area(ML::PlateUnder(kindLabels[k])), 20 + static_cast<std::uint32_t>(k));
        p.save();
        p.translate(ML::BlueMarkerLeft, ML::MarkerTops[k]);
        DrawMarker(p, QColor());
        p.restore();
    }
    SpeakerGrille(p, QRectF(18, 441, 138, 38));
    for (int side = 0; side < 2; ++side) {
        for (int k = 0; k < 5; ++k) {
            const std::string n = std::to_string(side * 5 + k + 1);
            Plate(p, Area(ML::PlateUnder("T" + n)), 30 + static_cast<std::uint32_t>(side * 5 + k));
            p.save();
            p.translate(ML::RedMarkerLefts[side], ML::MarkerTops[k]);
            DrawMarker(p, QColor());
            p.restore();
            HoleRim(p, Area("LoadBttn" + n));
        }
    }
}

void DrawFramePage(QPainter& p, int)
{
    // LastBttn and NextBttn lie on its ends; the page text starts at 40.
    LcdBar(p, PictureArea(TikaremPictures::FramePage), GlassBetweenKeys("ImagePage", "LastBttn", "NextBttn"),
           40);
}

void DrawFrameTranspose(QPainter& p, int)
{
    // The frame starts 4 pixels right of the minus key; the plus key covers
    // its right end, the text starts at 36.
    LcdBar(p, PictureArea(TikaremPictures::FrameTranspose),
           GlassBetweenKeys("ImageTonart", "TransposeMinusBttn", "TransposePlusBttn"), 41);
}

void DrawFrameLoop(QPainter& p, int) { DrawFaderModule(p, 42); }

void DrawHelpBackground(QPainter& p, int)
{
    const QRectF all(0, 0, 349, 377);
    ChassisFill(p, all, 50);
    OuterEdge(p, all);
    Corners(p, all);

    // Emblem: the beat lamps in small, then the name.
    const QRectF lamps(74, 34, 201, 22);
    FillBrushed(p, lamps, Palette::ChassisDeep, 6, 51);
    HoleRim(p, lamps);
    for (int n = 0; n < 8; ++n) {
        const QRectF lamp(80 + 24.5 * n, 39, 16, 12);
        p.fillRect(lamp.adjusted(-2, -2, 2, 2), QColor(14, 14, 16));
        const QColor c = n == 0 ? QColor(242, 6, 0) : n == 4 ? QColor(17, 120, 196) : QColor(55, 55, 55);
        p.fillRect(lamp, c);
        if (n == 0 || n == 4)
            p.fillRect(QRectF(lamp.left(), lamp.top(), lamp.width(), 3), QColor(255, 255, 255, 70));
    }
    Brand(p, HelpBrand);
    Print(p, QRectF(0, 154, 349, 16), QStringLiteral("Clicks  \u00B7  Drums  \u00B7  Songs"), 11, false,
          Qt::AlignCenter, QColor(150, 154, 160), 1);

    // The maker's card: a light label for the blue texts and the web link.
    const QRectF card(40, 199, 269, 97);
    p.fillRect(card.translated(1, 1), QColor(0, 0, 0, 90));
    FillBrushed(p, card, QColor(236, 233, 224), 6, 52);
    Bevel(p, card, true, 160, 90);

    // The manual's link, printed in cream on a deep strip; the close key.
    const QRectF strip(12, 300, 325, 23);
    FillBrushed(p, strip, Palette::ChassisDeep, 5, 53);
    HoleRim(p, strip);
    HoleRim(p, QRectF(294, 326, 40, 40));
}

void DrawIcon(QPainter& p, int)
{
    // A small panel with a glowing play key and four beat lamps.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath body;
    body.addRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
    p.fillPath(body.translated(0, 4), QColor(0, 0, 0, 90));
    FillBrushed(p, body, Palette::Chassis, 10, 60);
    QLinearGradient sheen(0, 8, 0, 248);
    sheen.setColorAt(0, QColor(255, 255, 255, 50));
    sheen.setColorAt(1, QColor(0, 0, 0, 70));
    p.fillPath(body, sheen);
    p.setPen(QPen(QColor(255, 255, 255, 60), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(9.5, 9.5, 237, 237), 43, 43);

    QPainterPath play;
    play.moveTo(92, 52);
    play.lineTo(178, 104);
    play.lineTo(92, 156);
    play.closeSubpath();
    for (int i = 5; i >= 1; --i) {
        QPainterPathStroker st;
        st.setWidth(i * 7.0);
        st.setJoinStyle(Qt::RoundJoin);
        QColor glow = Palette::Green;
        glow.setAlpha(22);
        p.fillPath(st.createStroke(play).united(play), glow);
    }
    QLinearGradient g(0, 52, 0, 156);
    g.setColorAt(0, QColor(170, 255, 190));
    g.setColorAt(1, QColor(40, 190, 90));
    p.fillPath(play, g);

    const QColor lampColors[4] = {QColor(242, 6, 0), QColor(17, 120, 196), QColor(55, 55, 55),
                                  QColor(55, 55, 55)};
    for (int n = 0; n < 4; ++n) {
        const QRectF lamp(40 + 46 * n, 182, 38, 32);
        p.fillRect(lamp.adjusted(-4, -4, 4, 4), QColor(12, 12, 14));
        p.fillRect(lamp, lampColors[n]);
        p.fillRect(QRectF(lamp.left(), lamp.top(), lamp.width(), 8), QColor(255, 255, 255, 60));
    }
    p.restore();
}

} // namespace Art
