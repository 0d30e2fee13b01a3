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

#include "art_kit.h"
#include "art_pictures.h"

namespace Art {

namespace {

// ---- the main window's layout (client pixels) ------------------------------
constexpr int kMainW = 610;
constexpr int kMainH = 544;
const QRectF kCloseKey(16, 16, 40, 40);
const QRectF kInfoKey(16, 205, 32, 33);
const QRectF kStartKey(510, 205, 79, 34);
const QRectF kStopKey(510, 248, 79, 34);
const QRectF kDisplay(166, 22, 430, 102); // WorkType, LoadedFile, tempo, loop, key
constexpr int kLampTop = 166;
constexpr int kLampLeft = 162;
constexpr int kLampStep = 27;
const QSizeF kLamp(22, 20);
const QPointF kTempoModule(162, 204);      // tempo label and knob (262,204)
const QRectF kLoopSlot(162, 248, 214, 34); // ImageLoopScroller when shown
const QRectF kTransposeSlot(16, 249, 143, 33);
const QRectF kPageSlot(16, 489, 139, 33);
constexpr int kRowTop[5] = {305, 351, 397, 443, 489};
constexpr int kKindLeft = 16;
constexpr int kBlueMarkerLeft = 138;
constexpr int kRedMarkerLeft[2] = {167, 387};
constexpr int kLoadLeft[2] = {336, 558};
constexpr int kCaptionLeft[2] = {162, 382};
constexpr int kCaptionWidth[2] = {170, 172};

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
    const QRectF r(0, 0, 214, 34);
    Plate(p, r, seed);
    // The knob's slot, as the knob control itself draws it, between two rails.
    const QRectF slot(100, 0, 101, 34);
    p.fillRect(slot, Palette::KnobGround);
    p.fillRect(QRectF(slot.left(), 15, slot.width(), 4), Qt::black);
    p.fillRect(QRectF(slot.left() - 2, 0, 2, 34), QColor(40, 41, 44));
    p.fillRect(QRectF(slot.left() - 1, 1, 1, 32), QColor(90, 92, 96));
    p.fillRect(QRectF(slot.right(), 0, 2, 34), QColor(40, 41, 44));
    p.fillRect(QRectF(slot.right() + 1, 1, 1, 32), QColor(236, 238, 240));
    Screw(p, QPointF(208, 17), 3, 60);
}

void DrawMainBackground(QPainter& p, int)
{
    const QRectF all(0, 0, kMainW, kMainH);
    ChassisFill(p, all, 1);
    OuterEdge(p, all);
    Corners(p, all);

    // Close key, brand and power lamp.
    HoleRim(p, kCloseKey);
    Print(p, QRectF(16, 70, 138, 28), QStringLiteral("TIKAREM"), 22, true, Qt::AlignCenter,
          QColor(214, 217, 222), 2.5);
    p.fillRect(QRectF(28, 101, 114, 1), QColor(0, 0, 0, 120));
    p.fillRect(QRectF(28, 102, 114, 1), QColor(255, 255, 255, 40));
    Print(p, QRectF(16, 105, 138, 12), QStringLiteral("MIDI PRACTICE PLAYER"), 8, true, Qt::AlignCenter,
          Palette::Print, 0.8);
    LedSocket(p, QRectF(60, 128, 9, 9), Palette::Green);
    Print(p, QRectF(73, 126, 60, 13), QStringLiteral("POWER"), 8, true, Qt::AlignLeft | Qt::AlignVCenter,
          Palette::Print, 1);

    // The display glass for kind, example, tempo, loop and key.
    LcdWindow(p, kDisplay, 3);

    // Beat lamps: sixteen bezels in a deep strip, numbered, accents brighter.
    const QRectF strip(154, 156, 444, 43);
    FillBrushed(p, strip, Palette::ChassisDeep, 6, 7);
    HoleRim(p, strip);
    Print(p, QRectF(60, 170, 86, 14), QStringLiteral("BEAT"), 9, true, Qt::AlignRight | Qt::AlignVCenter,
          Palette::Print, 1.5);
    for (int n = 1; n <= 16; ++n) {
        const QRectF lamp(kLampLeft + kLampStep * (n - 1), kLampTop, kLamp.width(), kLamp.height());
        LampBezel(p, lamp);
        const bool first = (n - 1) % 4 == 0;
        Print(p, QRectF(lamp.left() - 2, 189, lamp.width() + 4, 9), QString::number(n), 8, first,
              Qt::AlignCenter, first ? QColor(236, 238, 242) : QColor(150, 153, 158));
    }

    // Transport row: info, tempo, play and stop.
    HoleRim(p, kInfoKey);
    Plate(p, QRectF(52, 205, 100, 33), 11);
    p.save();
    p.translate(kTempoModule);
    DrawFaderModule(p, 12);
    p.restore();
    Plate(p, QRectF(398, 205, 104, 34), 13);
    Plate(p, QRectF(398, 248, 104, 34), 14);
    HoleRim(p, kStartKey);
    HoleRim(p, kStopKey);

    // Covers of the song-only modules and of the page display.
    BlankSlot(p, kTransposeSlot, QStringLiteral("TRANSPOSE"));
    BlankSlot(p, kLoopSlot, QStringLiteral("LOOP"));
    BlankSlot(p, kPageSlot, QStringLiteral("PAGE"));

    // The library section below a groove.
    p.fillRect(QRectF(14, 292, 582, 1), QColor(0, 0, 0, 140));
    p.fillRect(QRectF(14, 293, 582, 1), QColor(255, 255, 255, 36));
    for (int k = 0; k < 3; ++k) {
        const int top = kRowTop[k];
        HoleRim(p, QRectF(kKindLeft, top, 32, 32));
        Plate(p, QRectF(52, top, 106, 32), 20 + static_cast<std::uint32_t>(k));
        p.save();
        p.translate(kBlueMarkerLeft, top + 11);
        DrawMarker(p, QColor());
        p.restore();
    }
    SpeakerGrille(p, QRectF(18, 441, 138, 38));
    for (int side = 0; side < 2; ++side) {
        for (int k = 0; k < 5; ++k) {
            const int top = kRowTop[k];
            Plate(p, QRectF(kCaptionLeft[side], top, kCaptionWidth[side], 32),
                  30 + static_cast<std::uint32_t>(side * 5 + k));
            p.save();
            p.translate(kRedMarkerLeft[side], top + 11);
            DrawMarker(p, QColor());
            p.restore();
            HoleRim(p, QRectF(kLoadLeft[side], top, 32, 32));
        }
    }
}

void DrawFramePage(QPainter& p, int)
{
    // Keys at 0 and 107 (LastBttn, NextBttn); the page text starts at 40.
    LcdBar(p, QRectF(0, 0, 139, 33), QRectF(35, 4, 70, 25), 40);
}

void DrawFrameTranspose(QPainter& p, int)
{
    // The frame starts 4 pixels right of the minus key; the plus key covers
    // 107 .. 138, the text starts at 36.
    LcdBar(p, QRectF(0, 0, 139, 33), QRectF(31, 4, 74, 25), 41);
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
    Print(p, QRectF(0, 70, 349, 52), QStringLiteral("TIKAREM"), 44, true, Qt::AlignCenter,
          QColor(220, 223, 228), 5);
    p.fillRect(QRectF(74, 126, 201, 1), QColor(0, 0, 0, 130));
    p.fillRect(QRectF(74, 127, 201, 1), QColor(255, 255, 255, 40));
    Print(p, QRectF(0, 132, 349, 18), QStringLiteral("MIDI PRACTICE PLAYER"), 12, true, Qt::AlignCenter,
          Palette::Print, 2);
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
