// Buttons, thumbs, markers and the scroller control's frames.
#include "art_pictures.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QTransform>
#include <cmath>
#include <string>

#include "art_kit.h"
#include "resources/tikarem_pictures.h"

namespace Art {

namespace {

namespace P = TikaremPictures;

// ---- symbol shapes, centred on c ------------------------------------------

QPainterPath Stroke(const QPainterPath& path, double width, Qt::PenCapStyle cap = Qt::RoundCap)
{
    // Turns a line path into its filled outline with round joins; callers unite such outlines with
    // filled shapes to build one symbol path.
    QPainterPathStroker st;
    st.setWidth(width);
    st.setCapStyle(cap);
    st.setJoinStyle(Qt::RoundJoin);
    return st.createStroke(path);
}

QPainterPath PlayTriangle(QPointF c, double h)
{
    // The triangle is 0.88 times as wide as it is tall, with 40% of its width left of c and 60%
    // right; for h = 15 it spans x - 5.28 to x + 7.92 and y plus or minus 7.5.
    const double w = h * 0.88;
    QPainterPath path;
    path.moveTo(c.x() - w * 0.4, c.y() - h / 2);
    path.lineTo(c.x() + w * 0.6, c.y());
    path.lineTo(c.x() - w * 0.4, c.y() + h / 2);
    path.closeSubpath();
    return path;
}

QPainterPath StopSquare(QPointF c, double size)
{
    QPainterPath path;
    // The corner radius stays at 1.2 whatever the size.
    path.addRoundedRect(QRectF(c.x() - size / 2, c.y() - size / 2, size, size), 1.2, 1.2);
    return path;
}

QPainterPath Cross(QPointF c, double size, double thickness)
{
    QPainterPath lines;
    const double h = size / 2;
    lines.moveTo(c + QPointF(-h, -h));
    lines.lineTo(c + QPointF(h, h));
    lines.moveTo(c + QPointF(h, -h));
    lines.lineTo(c + QPointF(-h, h));
    // Round caps reach half the thickness beyond each line end, so the cross comes out a little
    // larger than size.
    return Stroke(lines, thickness);
}

QPainterPath InfoSign(QPointF c, double radius)
{
    QPainterPath ring;
    ring.addEllipse(c, radius, radius);
    // The ring is a 1.6-wide stroke centred on the radius. The dot is added 0.48 radii above c,
    // and the stem runs from 0.16 radii above c to 0.62 below; for radius 8.5, the dot sits 4.08
    // above and the stem spans y - 1.36 to y + 5.27.
    QPainterPath path = Stroke(ring, 1.6);
    path.addEllipse(c + QPointF(0, -radius * 0.48), 1.45, 1.45);
    QPainterPath stem;
    stem.addRoundedRect(QRectF(c.x() - 1.35, c.y() - radius * 0.16, 2.7, radius * 0.78), 0.6, 0.6);
    return path.united(stem);
}

QPainterPath Chevrons(QPointF c, bool right, double size)
{
    QPainterPath lines;
    const double d = right ? 1 : -1;
    for (int i = 0; i < 2; ++i) {
        // The offsets i * 5 - 4 give -4 and +1 along the direction, placing two chevrons 5 pixels
        // apart. For size 10 pointing right, the tips are at c.x - 1.5 and c.x + 3.5, and the arms
        // reach back to c.x - 7.5 and c.x - 2.5.
        const double x = c.x() + d * (i * 5.0 - 4.0);
        lines.moveTo(x - d * size * 0.35, c.y() - size / 2);
        lines.lineTo(x + d * size * 0.25, c.y());
        lines.lineTo(x - d * size * 0.35, c.y() + size / 2);
    }
    return Stroke(lines, 2.2);
}

QPainterPath Bar(QPointF c, double length, double thickness, bool vertical)
{
    QPainterPath path;
    // vertical decides which axis gets the length; the corners use a fixed 0.8 radius.
    const QRectF r = vertical ? QRectF(c.x() - thickness / 2, c.y() - length / 2, thickness, length)
                              : QRectF(c.x() - length / 2, c.y() - thickness / 2, length, thickness);
    path.addRoundedRect(r, 0.8, 0.8);
    return path;
}

// Two 13 x 3 bars crossed at c; the minus key uses the horizontal bar alone, so the two signs
// match.
QPainterPath PlusSign(QPointF c) { return Bar(c, 13, 3, false).united(Bar(c, 13, 3, true)); }

QPainterPath Metronome(QPointF c)
{
    // A pyramid case with its scale, and the pendulum swung to one side.
    QPainterPath body;
    // Narrow top, half width 3.2, at 8 above c; wide bottom, half width 6.8, at 8 below.
    body.moveTo(c + QPointF(-3.2, -8));
    body.lineTo(c + QPointF(3.2, -8));
    body.lineTo(c + QPointF(6.8, 8));
    body.lineTo(c + QPointF(-6.8, 8));
    body.closeSubpath();
    QPainterPath path = Stroke(body, 1.5);
    QPainterPath base;
    // The base fills the bottom 3 rows of the case solid.
    base.addRect(QRectF(c.x() - 6.8, c.y() + 5, 13.6, 3));
    path = path.united(base);
    QPainterPath pendulum;
    pendulum.moveTo(c + QPointF(0, 4.5));
    // The pendulum runs from 4.5 below c to 10.5 above and 4.6 right, leaving the case through its
    // top.
    pendulum.lineTo(c + QPointF(4.6, -10.5));
    path = path.united(Stroke(pendulum, 1.4));
    QTransform t;
    t.translate(c.x() + 2.7, c.y() - 4.2);
    t.rotate(17);
    QPainterPath weight;
    weight.addRect(QRectF(-1.8, -1.4, 3.6, 2.8));
    return path.united(t.map(weight));
}

QPainterPath Drum(QPointF c)
{
    QPainterPath path;
    // The head is a 16 x 5 ellipse just above c; the shell hangs from its middle down to an arc 7
    // pixels lower.
    const QRectF top(c.x() - 8, c.y() - 2, 16, 5);
    QPainterPath shell;
    shell.moveTo(top.left(), top.center().y());
    shell.lineTo(top.left(), c.y() + 7);
    // Qt angles are in degrees, counterclockwise, so starting at 180 and sweeping 180 traces the
    // lower half of the bottom ellipse.
    shell.arcTo(QRectF(c.x() - 8, c.y() + 4.5, 16, 5), 180, 180);
    shell.lineTo(top.right(), top.center().y());
    shell.closeSubpath();
    path.addPath(shell);
    QPainterPath head;
    head.addEllipse(top);
    // Cutting the head out of the shell and adding back only its outline leaves the drumhead
    // hollow, so the key face shows through it.
    path = path.subtracted(head).united(Stroke(head, 1.3));
    // Lugs on the shell.
    for (double x : {-4.0, 0.0, 4.0}) {
        QPainterPath lug;
        lug.addRect(QRectF(c.x() + x - 0.55, c.y() + 3.6, 1.1, 4.2));
        // Each lug is cut out as a 1.1-pixel gap in the shell at x -4, 0 and +4.
        path = path.subtracted(lug);
    }
    // Two crossed sticks above the head.
    QPainterPath sticks;
    sticks.moveTo(c + QPointF(-7.5, -10));
    sticks.lineTo(c + QPointF(2, -1.5));
    sticks.moveTo(c + QPointF(7.5, -10));
    sticks.lineTo(c + QPointF(-2, -1.5));
    // The sticks cross about 3.3 above c, clear of the head's top edge at 2 above c.
    path = path.united(Stroke(sticks, 1.5));
    QPainterPath tips;
    tips.addEllipse(c + QPointF(-7.6, -10.2), 1.5, 1.5);
    tips.addEllipse(c + QPointF(7.6, -10.2), 1.5, 1.5);
    return path.united(tips);
}

QPainterPath Notes(QPointF c)
{
    QPainterPath path;
    QTransform t;
    for (double x : {-5.0, 5.0}) {
        QPainterPath head;
        head.addEllipse(QPointF(0, 0), 3.3, 2.3);
        t.reset();
        // Each head is a 3.3 x 2.3 ellipse tilted by -22 degrees; the right note is raised 2
        // pixels together with its stem.
        t.translate(c.x() + x - 1.3, c.y() + 6.5 - (x > 0 ? 2 : 0));
        t.rotate(-22);
        path.addPath(t.map(head));
        // The stems sit on the heads' right side and end at the head centre's height; each is 15
        // long, starting 8.5 above c (10.5 for the right note).
        path.addRect(QRectF(c.x() + x + 1.2, c.y() - 8.5 - (x > 0 ? 2 : 0), 1.4, 15.0));
    }
    QPainterPath beam;
    // The beam's ends match the stem tops: it starts at the left stem's outer edge, x -3.8 at y
    // -8.5, reaches the right stem's outer edge, x 7.6 at y -10.5, and is 3.2 thick.
    beam.moveTo(c + QPointF(-3.8, -8.5));
    beam.lineTo(c + QPointF(7.6, -10.5));
    beam.lineTo(c + QPointF(7.6, -7.3));
    beam.lineTo(c + QPointF(-3.8, -5.3));
    beam.closeSubpath();
    path.addPath(beam);
    // addPath keeps overlapping subpaths separate, and with the default odd-even fill their
    // overlaps would paint as holes; simplified merges them into one outline.
    return path.simplified();
}

QPainterPath LoadArrow(QPointF c)
{
    QPainterPath shaft;
    shaft.moveTo(c + QPointF(0, -9));
    shaft.lineTo(c + QPointF(0, 0));
    // The flat cap keeps the shaft's lower end square where it meets the arrow head.
    QPainterPath path = Stroke(shaft, 2.6, Qt::FlatCap);
    QPainterPath head;
    head.moveTo(c + QPointF(-5.5, -1.5));
    head.lineTo(c + QPointF(5.5, -1.5));
    // The tip, at 4.5 below c, reaches past the tray's top at 3, into the open tray.
    head.lineTo(c + QPointF(0, 4.5));
    head.closeSubpath();
    path = path.united(head);
    QPainterPath tray;
    tray.moveTo(c + QPointF(-8, 3));
    tray.lineTo(c + QPointF(-8, 8));
    tray.lineTo(c + QPointF(8, 8));
    tray.lineTo(c + QPointF(8, 3));
    // The tray stroke follows three sides and leaves the top open.
    return path.united(Stroke(tray, 1.8));
}

// ---- keys -----------------------------------------------------------------

using TSymbol = QPainterPath (*)(QPointF c);

// Initialising with two values, as PlainKey does, sets only Print and Lit and keeps the graphite
// cap colours and the 3.5 radius.
struct TKeyLook {
    QColor Print; // symbol colour, normal
    QColor Lit;   // symbol colour, held down
    QColor Top = Palette::KeyTop;
    QColor Bottom = Palette::KeyBottom;
    double Radius = 3.5;
};

// Frame 0 draws the key raised and any other frame draws it held down. The frame size comes from
// the picture table by name, and the symbol is centred on the face KeyCap returns, so it drops two
// pixels with a held key.
void Key(QPainter& p, int frame, const char* name, TSymbol symbol, const TKeyLook& look)
{
    const TikaremPictures::TPictureInfo* info = TikaremPictures::FindPicture(name);
    const QRectF r(0, 0, info->FrameWidth, info->FrameHeight);
    const bool pressed = frame != 0;
    const QRectF face = KeyCap(p, r, pressed, look.Top, look.Bottom, look.Radius);
    const QPointF c(face.center().x(), face.center().y());
    SymbolFill(p, symbol(c), pressed ? look.Lit : look.Print, pressed);
}

// Prints in the symbol colour and lights amber when held.
const TKeyLook PlainKey{Palette::Symbol, Palette::Amber};

void DrawStart(QPainter& p, int f)
{
    // Start and stop use a rounder radius of 4 and light in their own green or red.
    Key(p, f, P::BtnStart, [](QPointF c) { return PlayTriangle(c, 15); },
        {QColor(88, 200, 118), Palette::Green, Palette::KeyTop, Palette::KeyBottom, 4});
}
void DrawStop(QPainter& p, int f)
{
    Key(p, f, P::BtnStop, [](QPointF c) { return StopSquare(c, 12); },
        {QColor(222, 84, 72), Palette::Red, Palette::KeyTop, Palette::KeyBottom, 4});
}
void DrawClose(QPainter& p, int f)
{
    // DrawClose and DrawHelpClose share one look, a reddish cap with radius 5, and differ only in
    // the picture whose size they take.
    Key(p, f, P::BtnClose, [](QPointF c) { return Cross(c, 11, 3); },
        {QColor(226, 110, 98), Palette::Red, QColor(104, 92, 94), QColor(60, 52, 54), 5});
}
void DrawHelpClose(QPainter& p, int f)
{
    Key(p, f, P::BtnHelpClose, [](QPointF c) { return Cross(c, 11, 3); },
        {QColor(226, 110, 98), Palette::Red, QColor(104, 92, 94), QColor(60, 52, 54), 5});
}
void DrawInfo(QPainter& p, int f)
{
    Key(p, f, P::BtnInfo, [](QPointF c) { return InfoSign(c, 8.5); }, {QColor(130, 190, 240), Palette::Blue});
}
void DrawPageLast(QPainter& p, int f)
{
    Key(
        p, f, P::BtnPageLast, [](QPointF c) { return Chevrons(c, false, 10); }, PlainKey);
}
void DrawPageNext(QPainter& p, int f)
{
    Key(
        p, f, P::BtnPageNext, [](QPointF c) { return Chevrons(c, true, 10); }, PlainKey);
}
void DrawMinus(QPainter& p, int f)
{
    Key(
        p, f, P::BtnTransposeMinus, [](QPointF c) { return Bar(c, 13, 3, false); }, PlainKey);
}
void DrawPlus(QPainter& p, int f)
{
    Key(
        p, f, P::BtnTransposePlus, [](QPointF c) { return PlusSign(c); }, PlainKey);
}
void DrawClick(QPainter& p, int f) { Key(p, f, P::BtnClick, Metronome, PlainKey); }
void DrawDrum(QPainter& p, int f) { Key(p, f, P::BtnDrum, Drum, PlainKey); }
void DrawSong(QPainter& p, int f) { Key(p, f, P::BtnSong, Notes, PlainKey); }
// The load key prints warm and lights red.
void DrawLoad(QPainter& p, int f) { Key(p, f, P::BtnLoad, LoadArrow, {QColor(236, 190, 120), Palette::Red}); }

// A latching key: normal, disabled, held down, checked (LED lit).
void DrawToggle(QPainter& p, int f)
{
    // The 32 x 32 frame is fixed here rather than read from the picture table.
    const QRectF r(0, 0, 32, 32);
    const bool disabled = f == 1;
    // Frame 1 is a greyed raised key, frames 2 and above are held down, and only frame 3 lights
    // the LED and symbol; a frame above 3 draws like frame 2.
    const bool down = f >= 2;
    const QRectF face =
        disabled ? KeyCap(p, r, false, QColor(78, 80, 84), QColor(62, 64, 68)) : KeyCap(p, r, down);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // The 12 x 4 LED window is centred 4 pixels below the face's top with a 1-pixel black border,
    // so it follows the face down when held.
    const QRectF led(face.center().x() - 6, face.top() + 4, 12, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(10, 10, 12));
    p.drawRoundedRect(led.adjusted(-1, -1, 1, 1), 1.5, 1.5);
    if (f == 3) {
        QLinearGradient g(led.topLeft(), led.bottomLeft());
        g.setColorAt(0, Mix(Palette::Amber, Qt::white, 0.6));
        g.setColorAt(1, Palette::Amber);
        p.setBrush(g);
    } else {
        p.setBrush(QColor(70, 52, 24));
    }
    p.drawRoundedRect(led, 1, 1);
    p.restore();
    // A loop sign: a ring with an arrow head.
    const QPointF c(face.center().x(), face.center().y() + 3);
    // The sign is centred 3 pixels below the face centre to clear the LED; starting at 60 degrees
    // and sweeping 300 leaves a 60-degree gap at the upper right.
    QPainterPath arc;
    arc.arcMoveTo(QRectF(c.x() - 6, c.y() - 5, 12, 10), 60);
    arc.arcTo(QRectF(c.x() - 6, c.y() - 5, 12, 10), 60, 300);
    QPainterPath sign = Stroke(arc, 1.8);
    QPainterPath head;
    // The offset (3.0, -4.3) is the arc's start point at 60 degrees on radii 6 and 5, that is 6
    // cos 60 and 5 sin 60, so the arrow head sits on the open end.
    const QPointF tip = c + QPointF(3.0, -4.3);
    head.moveTo(tip + QPointF(-3.2, -2.6));
    head.lineTo(tip + QPointF(1.8, 0.2));
    head.lineTo(tip + QPointF(-2.6, 2.8));
    head.closeSubpath();
    sign = sign.united(head);
    if (f == 3)
        SymbolFill(p, sign, Palette::Amber, true);
    else
        SymbolFill(p, sign, disabled ? QColor(120, 122, 126) : Palette::Symbol, false);
}

// ---- the round knob thumb -------------------------------------------------

// Light falling on a disc of `radius` around c: white from `light`, fading
// to black `reach` away from it.
void ShadeDisc(QPainter& p, QPointF c, double radius, QPointF light, double reach, int lightAlpha,
               int darkAlpha)
{
    // Both gradient ends carry alpha, so what lies below shows through tinted. The caller's pen
    // stays in effect, which is why DrawKnobRound sets NoPen first, and the brush is left as this
    // gradient.
    QRadialGradient shade(light, reach);
    shade.setColorAt(0, QColor(255, 255, 255, lightAlpha));
    shade.setColorAt(1, QColor(0, 0, 0, darkAlpha));
    p.setBrush(shade);
    p.drawEllipse(c, radius, radius);
}

void DrawKnobRound(QPainter& p, int)
{
    // The corners show the knob control's own ground and its black bar, so
    // the picture sits seamlessly in the control, drawn opaquely or not.
    p.fillRect(QRectF(0, 0, 34, 34), Palette::KnobGround);
    // Four black rows, 15 to 18, run behind the knob where the control's bar passes.
    p.fillRect(QRectF(0, 15, 34, 4), Qt::black);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    const QPointF c(17, 17);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(c + QPointF(0.4, 0.7), 15.6, 15.6);
    // Knurled skirt.
    QConicalGradient skirt(c, 0);
    // 33 stops at 1/32 steps alternate light and dark, giving 16 dark ribs; stops 0 and 32 are
    // both light, so there is no seam where the angle wraps.
    for (int i = 0; i <= 32; ++i)
        skirt.setColorAt(i / 32.0, (i % 2) ? QColor(36, 37, 40) : QColor(78, 80, 86));
    p.setBrush(skirt);
    p.drawEllipse(c, 15.5, 15.5);
    ShadeDisc(p, c, 15.5, c - QPointF(5, 6), 22, 40, 110);
    // Spun aluminium cap.
    p.setBrush(QColor(20, 20, 22));
    // The dark disc is 0.8 wider than the cap, leaving a thin black gap between skirt and cap.
    p.drawEllipse(c, 12.6, 12.6);
    // Stops every eighth of a turn from 45 degrees alternate light and dark, giving four bright
    // lobes; 0 and 1 share a colour, so the wrap is seamless.
    QConicalGradient cap(c, 45);
    cap.setColorAt(0.00, QColor(236, 238, 242));
    cap.setColorAt(0.12, QColor(150, 152, 158));
    cap.setColorAt(0.25, QColor(214, 216, 220));
    cap.setColorAt(0.38, QColor(128, 130, 136));
    cap.setColorAt(0.50, QColor(232, 234, 238));
    cap.setColorAt(0.62, QColor(146, 148, 154));
    cap.setColorAt(0.75, QColor(210, 212, 216));
    cap.setColorAt(0.88, QColor(126, 128, 134));
    cap.setColorAt(1.00, QColor(236, 238, 242));
    p.setBrush(cap);
    p.drawEllipse(c, 11.8, 11.8);
    ShadeDisc(p, c, 11.8, c - QPointF(3, 4), 14, 60, 60);
    // Position line through the centre: where the value is.
    p.setBrush(QColor(40, 6, 4));
    // A 3 x 25 dark bar under a 2 x 24 red one, both centred on x 17, gives a red line with a dark
    // edge through the centre.
    p.drawRoundedRect(QRectF(15.5, 4.5, 3, 25), 1, 1);
    p.setBrush(QColor(232, 42, 30));
    p.drawRoundedRect(QRectF(16, 5, 2, 24), 0.8, 0.8);
    p.restore();
}

// ---- markers --------------------------------------------------------------

void DrawMarkerBlue(QPainter& p, int) { DrawMarker(p, QColor(17, 120, 196)); }
void DrawMarkerRed(QPainter& p, int) { DrawMarker(p, QColor(242, 6, 0)); }

// ---- the scroller control's own pictures ------------------------------------

// A sunken black window: shadow on the top row and left column, highlight
// on the right column and the bottom row, black inside.
void SunkenBlack(QPainter& p, int w, int h)
{
    // Each layer shares the top-left offset and is smaller, so only the last column and row of
    // each layer stay visible. For 23 x 19: grey frame, light column x 21 and row y 17, dark
    // column x 1 and row y 1, and black from (2, 2) to (20, 16).
    p.fillRect(QRectF(0, 0, w, h), QColor(128, 128, 128));
    p.fillRect(QRectF(1, 1, w - 2, h - 2), QColor(214, 214, 214));
    p.fillRect(QRectF(1, 1, w - 3, h - 3), QColor(64, 64, 64));
    p.fillRect(QRectF(2, 2, w - 4, h - 4), Qt::black);
    // Unlit segments glimmer faintly behind the glass.
    p.fillRect(QRectF(2, 2, w - 4, 1), QColor(18, 30, 30));
}

void DrawScrollerHLED(QPainter& p, int)
{
    SunkenBlack(p, 23, 19);
    // Adds a grey column just right of the 23-wide window, at x 23.
    p.fillRect(QRectF(23, 0, 1, 19), QColor(128, 128, 128));
}
void DrawScrollerH5LED(QPainter& p, int)
{
    SunkenBlack(p, 37, 19);
    p.fillRect(QRectF(37, 0, 1, 19), QColor(128, 128, 128));
}
// The vertical window adds no extra column.
void DrawScrollerVLED(QPainter& p, int) { SunkenBlack(p, 23, 16); }

// Fader cap: light plastic with grip ribs and a red centre line.
void FaderCap(QPainter& p, int w, int h, bool upright)
{
    const QRectF r(0, 0, w, h);
    // Upright caps shade left to right; lying caps shade top to bottom.
    QLinearGradient g(r.topLeft(), upright ? r.topRight() : r.bottomLeft());
    g.setColorAt(0, QColor(236, 236, 238));
    g.setColorAt(0.5, QColor(196, 197, 200));
    g.setColorAt(1, QColor(132, 134, 138));
    p.fillRect(r, g);
    const QColor outline(40, 40, 44);
    p.fillRect(QRectF(0, 0, w, 1), outline);
    p.fillRect(QRectF(0, h - 1, w, 1), outline);
    p.fillRect(QRectF(0, 0, 1, h), outline);
    p.fillRect(QRectF(w - 1, 0, 1, h), outline);
    p.fillRect(QRectF(1, 1, w - 2, 1), QColor(255, 255, 255, 150));
    p.fillRect(QRectF(1, 1, 1, h - 2), QColor(255, 255, 255, 110));
    if (upright) {
        // Ribs at 3, 5, 11 and 13 form two pairs, one on each side of the middle of the 17-pixel
        // length.
        for (int y : {3, 5, 11, 13})
            p.fillRect(QRectF(2, y, w - 4, 1), QColor(0, 0, 0, 70));
        // w / 2 is integer division: 5 for the 11-wide cap, the middle column of 0 to 10.
        p.fillRect(QRectF(w / 2, 1, 1, h - 2), QColor(220, 20, 10));
    } else {
        for (int x : {3, 5, 11, 13})
            p.fillRect(QRectF(x, 2, 1, h - 4), QColor(0, 0, 0, 70));
        // Likewise h / 2 gives row 5, the middle of the 11-pixel height.
        p.fillRect(QRectF(1, h / 2, w - 2, 1), QColor(220, 20, 10));
    }
}

void DrawKnopfH(QPainter& p, int) { FaderCap(p, 11, 17, true); }
void DrawKnopfV(QPainter& p, int) { FaderCap(p, 17, 11, false); }

struct TRoutine {
    const char* Name;
    TDrawFrame Draw;
};

// Maps each picture name to its draw routine; FrameRoutine searches this table in order.
const TRoutine Routines[] = {
    {P::ScrollerHLED, DrawScrollerHLED},
    {P::ScrollerH5LED, DrawScrollerH5LED},
    {P::ScrollerVLED, DrawScrollerVLED},
    {P::KnopfH, DrawKnopfH},
    {P::KnopfV, DrawKnopfV},
    {P::BtnStart, DrawStart},
    {P::BtnStop, DrawStop},
    {P::BtnClose, DrawClose},
    {P::BtnHelpClose, DrawHelpClose},
    {P::BtnInfo, DrawInfo},
    {P::BtnPageLast, DrawPageLast},
    {P::BtnPageNext, DrawPageNext},
    {P::BtnTransposeMinus, DrawMinus},
    {P::BtnTransposePlus, DrawPlus},
    {P::BtnClick, DrawClick},
    {P::BtnDrum, DrawDrum},
    {P::BtnSong, DrawSong},
    {P::BtnLoad, DrawLoad},
    {P::BtnToggle, DrawToggle},
    {P::KnobRound, DrawKnobRound},
    {P::MarkerBlue, DrawMarkerBlue},
    {P::MarkerRed, DrawMarkerRed},
    {P::FramePage, DrawFramePage},
    {P::FrameTranspose, DrawFrameTranspose},
    {P::FrameLoop, DrawFrameLoop},
    {P::BackgroundMain, DrawMainBackground},
    {P::BackgroundHelp, DrawHelpBackground},
    {P::Icon, DrawIcon},
};

} // namespace

// Draws the 11 x 11 socket at the origin, so callers translate to the marker's place first; an
// invalid colour leaves it unlit.
void DrawMarker(QPainter& p, const QColor& lit) { LedSocket(p, QRectF(0, 0, 11, 11), lit); }

TDrawFrame FrameRoutine(std::string_view name)
{
    // Comparing a string_view with a C string compares contents, not pointers; the first match
    // wins, and an unknown name gives nullptr.
    for (const TRoutine& r : Routines)
        if (name == r.Name)
            return r.Draw;
    return nullptr;
}

} // namespace Art
