// Drawing kit of the artwork generator: brushed metal, holes, plates, key
// caps, LEDs and printed panel text. Everything is drawn in logical pixels;
// the painter may carry a scale (2 for the @2x pictures), and textures are
// made at the device resolution so that they stay fine on both.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <cstdint>

namespace Art {

// Small deterministic generator: the same source gives the same pictures.
class TRng {
public:
    explicit TRng(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    std::uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [-0.5, 0.5).
    double Centered() { return static_cast<double>(Next() % 65536u) / 65536.0 - 0.5; }

private:
    std::uint32_t state_;
};

// Colours of the whole set.
namespace Palette {
inline const QColor Chassis(50, 52, 56);      // dark brushed metal panel
inline const QColor ChassisDeep(34, 35, 38);  // recessed strips
inline const QColor Aluminium(192, 194, 197); // light plates under black labels
inline const QColor HoleFloor(14, 14, 16);    // bottom of a key hole
inline const QColor KeyTop(96, 99, 105);      // graphite key cap, top of its face
inline const QColor KeyBottom(58, 60, 65);    // graphite key cap, foot of its face
inline const QColor KeySide(28, 29, 32);      // visible side of a raised key
inline const QColor Symbol(222, 224, 228);    // printed symbol on a key
inline const QColor Print(198, 201, 206);     // silk-screen print on the panel
inline const QColor LcdLight(190, 206, 160);  // backlit display glass
inline const QColor LcdDark(160, 180, 128);
inline const QColor Green(70, 220, 110);
inline const QColor Red(242, 50, 38);
inline const QColor Blue(40, 150, 235);
inline const QColor Amber(255, 176, 40);
inline const QColor KnobGround(172, 172, 172); // the knob control's own fill
} // namespace Palette

QColor Shade(const QColor& c, int delta);
QColor Mix(const QColor& a, const QColor& b, double t);

// Fills a path with brushed metal (horizontal grain), texels at device
// resolution. Amplitude is the grain's strength in colour steps.
void FillBrushed(QPainter& p, const QPainterPath& path, const QColor& base, int amplitude,
                 std::uint32_t seed);
void FillBrushed(QPainter& p, const QRectF& r, const QColor& base, int amplitude, std::uint32_t seed);

// One-pixel bevel inside r: light on top and left, dark on bottom and right
// (raised), or the other way round (sunken). Colours are drawn with alpha
// over what is there, so the grain shows through.
void Bevel(QPainter& p, const QRectF& r, bool raised, int lightAlpha = 110, int darkAlpha = 140);

// The rim of a hole cut into the panel for a control that fills `hole`
// exactly: shadow on the upper and left edge, a lit edge below and right.
void HoleRim(QPainter& p, const QRectF& hole, int width = 2);

// A raised light aluminium plate (for black labels).
void Plate(QPainter& p, const QRectF& r, std::uint32_t seed);

// A thin engraved outline (a groove) around r.
void Groove(QPainter& p, const QRectF& r, double radius = 3);

// A key cap filling the whole frame `r`: a hole floor, and the key raised
// (normal) or pushed down by two pixels (held down). `face` tints the cap.
// Returns the rectangle of the key's face, where the symbol goes.
QRectF KeyCap(QPainter& p, const QRectF& r, bool pressed, const QColor& top = Palette::KeyTop,
              const QColor& bottom = Palette::KeyBottom, double radius = 3.5);

// Fills a symbol path: normal print, or lit with a soft glow when pressed.
void SymbolFill(QPainter& p, const QPainterPath& path, const QColor& color, bool lit);

// An LED in its square socket filling r (11 x 11 for the markers): dark
// lens when `lit` is invalid, else glowing in that colour.
void LedSocket(QPainter& p, const QRectF& r, const QColor& lit);

// A rectangular lamp bezel around `lamp` (the lamp itself is drawn by the
// window as a flat rectangle).
void LampBezel(QPainter& p, const QRectF& lamp);

// A slotted screw head centred at c.
void Screw(QPainter& p, QPointF c, double radius, double slotAngle);

// Silk-screen text on the panel, in Liberation Sans.
void Print(QPainter& p, const QRectF& r, const QString& text, double pixelSize, bool bold,
           Qt::Alignment align, const QColor& color = Palette::Print, double spacing = 0);

// A backlit display glass filling r, set into a black bezel of `bezel` pixels.
// The backlit glass of an LCD field with the bezel's shadow along its top.
void LcdGlass(QPainter& p, const QRectF& glass, int shadow, int shadowAlpha);
void LcdWindow(QPainter& p, const QRectF& r, int bezel = 3);

} // namespace Art
