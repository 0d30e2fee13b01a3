/*
 * Fills its whole rectangle with one colour, so Qt need not clear it first; SetColor repaints only
 * on a change.
 */
#include "lamp.h"

#include <QPainter>

TLamp::TLamp(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TLamp::SetColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void TLamp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), color_);
}
