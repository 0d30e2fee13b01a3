// Helpers shared by the control tests: the application object, mouse events
// sent straight to a widget, solid test pictures, and pictures as text.
#pragma once

#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

#include <map>
#include <string>

// Creates the application object once (offscreen in the test runs).
void EnsureApplication();

// Sends one mouse event to the widget, as the window system would deliver it
// to the widget that holds the mouse.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers keys = Qt::NoModifier);
void Press(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton);
void Move(QWidget* widget, QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys = Qt::NoModifier);
void Release(QWidget* widget, QPoint pos, Qt::MouseButton button = Qt::LeftButton);

// A picture of one colour.
QPixmap SolidPicture(int width, int height, const QColor& color);
// A strip of frames side by side, frame i in colors[i].
QPixmap StripPicture(int frameWidth, int height, const std::initializer_list<QColor>& colors);

// The region of an image as text, one line per row, each pixel the character
// that `legend` gives its colour ('?' for any other colour).
std::string ImageArt(const QImage& image, const QRect& region, const std::map<QRgb, char>& legend);

// Installs named test pictures for the duration of a test: solid pictures of
// the program's sizes, each in its own colour, and no "Knopf_r".
class TTestPictures {
public:
    static const QColor HLED, H5LED, VLED, KnopfH, KnopfV;
    explicit TTestPictures(bool withPictures = true);
    ~TTestPictures();
    TTestPictures(const TTestPictures&) = delete;
    TTestPictures& operator=(const TTestPictures&) = delete;
};
