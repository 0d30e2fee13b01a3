/*
 * Paints the reusable pieces of the panel artwork with a QPainter: grain-filled metal, bevels,
 * hole rims, plates, grooves, key caps, glowing symbols, LED sockets, lamp bezels, screws,
 * shadowed text and display glass. Shade and Mix derive colours for the other routines, and
 * FillBrushed is the one place that builds a texture, which Plate uses in turn. Routines that
 * change render hints, pens, brushes or the transform wrap their work in save and restore, while
 * the plain fillRect routines leave painter state alone. Colours with alpha are composed over what
 * is already painted, so call order decides which layer shows on top.
 */
#include "art_kit.h"

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <vector>

namespace Art {

namespace {

// Rounds to the nearest integer before clamping, so 255.6 becomes 255 and -0.4 becomes 0.
int Clamp255(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }

// Brushed grain: each row has its own brightness, and along the row a
// smoothed noise makes the long fibres of a brushed sheet.
QImage BrushedTexture(int w, int h, const QColor& base, int amplitude, std::uint32_t seed)
{
    // A zero or negative size still yields a 1 x 1 image, so an empty path still gets a valid
    // brush.
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    // The seed is scrambled before use so that neighbouring seeds start from different generator
    // states; the same seed always gives the same grain.
    TRng rng(seed * 2654435761u + 12345u);
    const double amp = amplitude;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // One brightness offset per row, within plus or minus 0.45 amplitude, which makes the
        // horizontal streaks.
        const double rowShift = rng.Centered() * amp * 0.9;
        double fibre = rng.Centered() * amp;
        for (int x = 0; x < img.width(); ++x) {
            // A low-pass step: each pixel keeps 92% of the previous fibre value and adds fresh
            // noise, so the value drifts slowly along the row. Its size can never exceed 0.175 *
            // amp / 0.08, about 2.2 times the amplitude.
            fibre = fibre * 0.92 + rng.Centered() * amp * 0.35;
            // The last term adds fine per-pixel speckle of plus or minus 0.25 amplitude; with
            // amplitude 10, the row shift reaches 4.5 and the speckle 1.25.
            const double v = rowShift + fibre + rng.Centered() * amp * 0.25;
            // Blue moves 5% further than red and green, so brighter grain turns slightly cooler
            // and darker grain slightly warmer.
            line[x] =
                qRgb(Clamp255(base.red() + v), Clamp255(base.green() + v), Clamp255(base.blue() + v * 1.05));
        }
    }
    return img;
}

} // namespace

// Adds the same delta to red, green and blue, clamping each to 0..255 and keeping alpha; Shade of
// (96, 99, 105) by 48 gives (144, 147, 153).
QColor Shade(const QColor& c, int delta)
{
    return QColor(std::clamp(c.red() + delta, 0, 255), std::clamp(c.green() + delta, 0, 255),
                  std::clamp(c.blue() + delta, 0, 255), c.alpha());
}

// Linear blend per channel, alpha included: t = 0 gives a, t = 1 gives b, and t = 0.35 from (40,
// 150, 235) toward white gives (115, 187, 242).
QColor Mix(const QColor& a, const QColor& b, double t)
{
    auto m = [t](int x, int y) { return Clamp255(x + (y - x) * t); };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()),
                  m(a.alpha(), b.alpha()));
}

void FillBrushed(QPainter& p, const QPainterPath& path, const QColor& base, int amplitude, std::uint32_t seed)
{
    const QTransform t = p.transform();
    // The path's bounds are mapped through the painter's transform so the texture gets one texel
    // per device pixel: under a scale of 2, a 20 x 5 logical rect becomes a 40 x 10 image.
    const QRect dev = t.mapRect(path.boundingRect()).toAlignedRect();
    // The brush transform set next moves texel (0, 0) to the device rect's corner and then undoes
    // the painter's transform, because Qt applies the painter's transform to the brush as well;
    // without the inverse the grain would be scaled twice.
    QBrush brush(BrushedTexture(dev.width(), dev.height(), base, amplitude, seed));
    // Texture space -> device (one texel per device pixel) -> logical.
    brush.setTransform(QTransform::fromTranslate(dev.x(), dev.y()) * t.inverted());
    // The texture only spans the path's bounds; fillPath limits it to the path's actual shape.
    p.fillPath(path, brush);
}

void FillBrushed(QPainter& p, const QRectF& r, const QColor& base, int amplitude, std::uint32_t seed)
{
    // Wrapping the rectangle in a path lets both overloads share the same texture placement.
    QPainterPath path;
    path.addRect(r);
    FillBrushed(p, path, base, amplitude, seed);
}

void Bevel(QPainter& p, const QRectF& r, bool raised, int lightAlpha, int darkAlpha)
{
    const QColor light(255, 255, 255, lightAlpha);
    const QColor dark(0, 0, 0, darkAlpha);
    const QColor& tl = raised ? light : dark;
    const QColor& br = raised ? dark : light;
    // The four strips do not overlap, so no pixel gets its alpha twice: the top-left, top-right
    // and bottom-left corners take the first colour, and the bottom-right corner takes the second.
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), tl);
    p.fillRect(QRectF(r.left(), r.top() + 1, 1, r.height() - 1), tl);
    p.fillRect(QRectF(r.left() + 1, r.bottom() - 1, r.width() - 1, 1), br);
    p.fillRect(QRectF(r.right() - 1, r.top() + 1, 1, r.height() - 2), br);
}

void HoleRim(QPainter& p, const QRectF& hole, int width)
{
    // Rings grow outward one pixel each, with i = 1 touching the hole, whose own pixels stay
    // unpainted. With the default width 2, the inner ring (k = 2) has alphas 160, 135, 85 and 62
    // for top, left, bottom and right, and the outer ring has 110, 90, 55 and 40.
    for (int i = 1; i <= width; ++i) {
        const QRectF ring = hole.adjusted(-i, -i, i, i);
        const int k = width - i + 1; // the inner rings are stronger
        p.fillRect(QRectF(ring.left(), ring.top(), ring.width(), 1), QColor(0, 0, 0, 60 + 50 * k));
        p.fillRect(QRectF(ring.left(), ring.top() + 1, 1, ring.height() - 1), QColor(0, 0, 0, 45 + 45 * k));
        p.fillRect(QRectF(ring.left() + 1, ring.bottom() - 1, ring.width() - 1, 1),
                   QColor(255, 255, 255, 25 + 30 * k));
        p.fillRect(QRectF(ring.right() - 1, ring.top() + 1, 1, ring.height() - 2),
                   QColor(255, 255, 255, 18 + 22 * k));
    }
}

void Plate(QPainter& p, const QRectF& r, std::uint32_t seed)
{
    // A soft drop shadow below and right, then the plate with its edge.
    p.fillRect(QRectF(r.left() + 1, r.bottom(), r.width(), 1), QColor(0, 0, 0, 90));
    // The column starts one row down and runs one row past the bottom, so with the row it forms an
    // L just outside r that shares the corner pixel.
    p.fillRect(QRectF(r.right(), r.top() + 1, 1, r.height()), QColor(0, 0, 0, 70));
    // The grain strength is fixed at 10 for every plate; only the seed varies the pattern.
    FillBrushed(p, r, Palette::Aluminium, 10, seed);
    QLinearGradient sheen(r.topLeft(), r.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, 40));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    sheen.setColorAt(1, QColor(0, 0, 0, 30));
    p.fillRect(r, sheen);
    // The bevel goes last so its edge lines stay on top of the grain and the sheen.
    Bevel(p, r, true, 150, 110);
}

void Groove(QPainter& p, const QRectF& r, double radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 34), 1));
    // Both outlines are 1 pixel wide and inset by half pixels so they fall on pixel centres; the
    // light one sits one pixel down and right of the dark one, which reads as a cut line lit from
    // the upper left.
    p.drawRoundedRect(r.adjusted(1.5, 1.5, -0.5, -0.5), radius, radius);
    p.setPen(QPen(QColor(0, 0, 0, 120), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -1.5, -1.5), radius, radius);
    p.restore();
}

QRectF KeyCap(QPainter& p, const QRectF& r, bool pressed, const QColor& top, const QColor& bottom,
              double radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // The whole frame is first painted as hole floor, so the 1-pixel margin around the body shows
    // as the floor.
    p.fillRect(r, Palette::HoleFloor);
    p.setPen(Qt::NoPen);

    const QRectF body = r.adjusted(1, 1, -1, -1);
    QRectF face;
    if (!pressed) {
        // Raised: the face sits two pixels above the key's foot, whose side shows.
        p.setBrush(Palette::KeySide);
        p.drawRoundedRect(body, radius, radius);
        // The face keeps the body's top and loses two rows at the foot, so the key side shows as a
        // two-pixel band below it.
        face = body.adjusted(0, 0, 0, -2);
        QLinearGradient g(face.topLeft(), face.bottomLeft());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.setBrush(g);
        p.drawRoundedRect(face, radius, radius);
        // Lit upper edge.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Shade(top, 48), 1));
        // The lit line stops one corner radius short of each end so it does not cross the rounded
        // corners; the 0.5 offset centres the line on a pixel row.
        p.drawLine(QPointF(face.left() + radius, face.top() + 0.5),
                   QPointF(face.right() - radius, face.top() + 0.5));
        p.setPen(QPen(QColor(255, 255, 255, 30), 1));
        p.drawLine(QPointF(face.left() + 0.5, face.top() + radius),
                   QPointF(face.left() + 0.5, face.bottom() - radius));
    } else {
        // Held down: pushed into the hole, darker, with the rim's shadow on it.
        face = body.adjusted(0, 2, 0, 0);
        // The held face keeps the same size but sits two rows lower. Its gradient runs from the
        // darkened foot colour to the darkened top colour, reversing the raised look.
        QLinearGradient g(face.topLeft(), face.bottomLeft());
        g.setColorAt(0, Shade(bottom, -14));
        g.setColorAt(1, Shade(top, -22));
        p.setBrush(g);
        p.drawRoundedRect(face, radius, radius);
        // The shadow covers only the upper five pixels, fading from alpha 150 to clear inside the
        // face's rounded shape.
        QLinearGradient shadow(face.topLeft(), face.topLeft() + QPointF(0, 5));
        shadow.setColorAt(0, QColor(0, 0, 0, 150));
        shadow.setColorAt(1, QColor(0, 0, 0, 0));
        p.setBrush(shadow);
        p.drawRoundedRect(face, radius, radius);
    }
    p.restore();
    // In either state the face is the body less two rows, so callers can centre a symbol on it;
    // when held, the symbol moves down with the key.
    return face;
}

void SymbolFill(QPainter& p, const QPainterPath& path, const QColor& color, bool lit)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    if (lit) {
        // A glow: the path widened a few times with falling alpha.
        for (int i = 3; i >= 1; --i) {
            QPainterPathStroker st;
            st.setWidth(i * 2.0);
            st.setJoinStyle(Qt::RoundJoin);
            st.setCapStyle(Qt::RoundCap);
            QColor c = color;
            c.setAlpha(34 + 10 * (3 - i));
            p.setBrush(c);
            p.drawPath(st.createStroke(path).united(path));
        }
        // The lit symbol itself is drawn 35% toward white, brighter than its glow.
        p.setBrush(Mix(color, Qt::white, 0.35));
    } else {
        // Printed: a faint dark lip under the print, then the print.
        p.setBrush(QColor(0, 0, 0, 110));
        // The lip is the path moved one pixel down, so it only shows below the lower edges.
        p.drawPath(path.translated(0, 1));
        p.setBrush(color);
    }
    p.drawPath(path);
    p.restore();
}

void LedSocket(QPainter& p, const QRectF& r, const QColor& lit)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(r, QColor(120, 122, 126)); // collar
    // Shifting the bottom edge up by height minus one leaves a one-pixel rect, a darker top row;
    // with the dark left column and light bottom and right edges, the socket reads as sunk into
    // the panel.
    p.fillRect(r.adjusted(0, 0, 0, -r.height() + 1), QColor(84, 86, 90));
    p.fillRect(QRectF(r.left(), r.top(), 1, r.height()), QColor(96, 98, 102));
    p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), QColor(214, 216, 220));
    p.fillRect(QRectF(r.right() - 1, r.top(), 1, r.height()), QColor(200, 202, 206));
    const QRectF ring = r.adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 22));
    p.drawEllipse(ring);
    const QRectF lens = ring.adjusted(1, 1, -1, -1);
    const QPointF c = lens.center();
    // The gradient centre sits up and left of the lens centre by 15% of its width and 18% of its
    // height, with a radius of 62% of the width. For the 11 x 11 marker socket, the lens is 7 x 7,
    // so the centre shifts by 1.05 and 1.26 and the radius is 4.34.
    QRadialGradient g(c - QPointF(lens.width() * 0.15, lens.height() * 0.18), lens.width() * 0.62);
    // An invalid colour, such as a default-constructed QColor, selects the unlit grey lens.
    if (lit.isValid()) {
        g.setColorAt(0, Mix(lit, Qt::white, 0.75));
        g.setColorAt(0.35, Mix(lit, Qt::white, 0.2));
        g.setColorAt(0.8, lit);
        g.setColorAt(1, Shade(lit, -70));
    } else {
        g.setColorAt(0, QColor(88, 90, 94));
        g.setColorAt(0.5, QColor(48, 50, 54));
        g.setColorAt(1, QColor(30, 31, 34));
    }
    p.setBrush(g);
    p.drawEllipse(lens);
    p.restore();
}

void LampBezel(QPainter& p, const QRectF& lamp)
{
    const QRectF outer = lamp.adjusted(-3, -3, 3, 3);
    // The frame is 3 pixels wide around the lamp; only fillRect is used here, so the painter needs
    // no save or restore.
    p.fillRect(outer, QColor(18, 18, 20));
    p.fillRect(QRectF(outer.left(), outer.top(), outer.width(), 1), QColor(0, 0, 0, 160));
    p.fillRect(QRectF(outer.left(), outer.bottom() - 1, outer.width(), 1), QColor(255, 255, 255, 50));
    p.fillRect(QRectF(outer.right() - 1, outer.top(), 1, outer.height()), QColor(255, 255, 255, 36));
    // The lamp's own place: the window fills it; a dark lens until then.
    p.fillRect(lamp, QColor(55, 55, 55));
}

void Screw(QPainter& p, QPointF c, double radius, double slotAngle)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    // The shadow is 0.8 larger and pushed slightly down and right, so it shows as a dark crescent
    // on that side.
    p.drawEllipse(c + QPointF(0.4, 0.6), radius + 0.8, radius + 0.8);
    QRadialGradient g(c - QPointF(radius * 0.4, radius * 0.5), radius * 1.6);
    g.setColorAt(0, QColor(200, 202, 206));
    g.setColorAt(1, QColor(70, 72, 76));
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
    // Translating to c before rotating turns the slot about the screw's own centre; slotAngle is
    // in degrees, and the slot is 1.6 radii long and 1.2 thick.
    p.translate(c);
    p.rotate(slotAngle);
    p.setBrush(QColor(24, 24, 26));
    p.drawRect(QRectF(-radius * 0.8, -0.6, radius * 1.6, 1.2));
    p.restore();
}

void Print(QPainter& p, const QRectF& r, const QString& text, double pixelSize, bool bold,
           Qt::Alignment align, const QColor& color, double spacing)
{
    p.save();
    QFont f(QStringLiteral("Liberation Sans"));
    // The pixel size is rounded and kept at 1 or more, so a fractional or tiny size still sets a
    // usable font size.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    // A spacing of 0 leaves the font's own letter spacing untouched.
    if (spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    p.setFont(f);
    p.setPen(QColor(0, 0, 0, 150));
    // The text is drawn twice: first a dark copy one pixel lower, then the real colour over it,
    // which leaves a thin shadow under each letter.
    p.drawText(r.translated(0, 1), static_cast<int>(align), text);
    p.setPen(color);
    p.drawText(r, static_cast<int>(align), text);
    p.restore();
}

void LcdGlass(QPainter& p, const QRectF& glass, int shadow, int shadowAlpha)
{
    QLinearGradient g(glass.topLeft(), glass.bottomLeft());
    g.setColorAt(0, Palette::LcdLight);
    g.setColorAt(1, Palette::LcdDark);
    p.fillRect(glass, g);
    // Inner shadow of the bezel on the glass.
    QLinearGradient top(glass.topLeft(), glass.topLeft() + QPointF(0, shadow));
    top.setColorAt(0, QColor(0, 0, 0, shadowAlpha));
    top.setColorAt(1, QColor(0, 0, 0, 0));
    // Only a top band is shaded; LcdGlass gives the glass no side or bottom shadow.
    p.fillRect(QRectF(glass.left(), glass.top(), glass.width(), shadow), top);
}

void LcdWindow(QPainter& p, const QRectF& r, int bezel)
{
    const QRectF outer = r.adjusted(-bezel, -bezel, bezel, bezel);
    // The order matters: the rim lies outside outer, the bezel colour then fills outer, and the
    // glass is painted over it inside r, so a 3-pixel bezel leaves a 3-pixel black frame.
    HoleRim(p, outer, 2);
    p.fillRect(outer, QColor(12, 12, 14));
    LcdGlass(p, r, 6, 90);
    QLinearGradient left(r.topLeft(), r.topLeft() + QPointF(4, 0));
    left.setColorAt(0, QColor(0, 0, 0, 70));
    left.setColorAt(1, QColor(0, 0, 0, 0));
    // A 4-pixel shadow down the left edge adds to the top shadow from LcdGlass.
    p.fillRect(QRectF(r.left(), r.top(), 4, r.height()), left);
    // A faint reflection across the glass.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipRect(r);
    QPainterPath band;
    // The band is a slanted quadrilateral: on a glass 100 pixels wide, it spans 55 to 72 along the
    // top and 43 to 60 along the bottom. The clip keeps its antialiased edges inside r.
    band.moveTo(r.left() + r.width() * 0.55, r.top());
    band.lineTo(r.left() + r.width() * 0.72, r.top());
    band.lineTo(r.left() + r.width() * 0.60, r.bottom());
    band.lineTo(r.left() + r.width() * 0.43, r.bottom());
    band.closeSubpath();
    p.fillPath(band, QColor(255, 255, 255, 22));
    p.restore();
}

} // namespace Art
