#include "OvalShape.h"

#include <QPainter>

OvalShape::OvalShape(QWidget* parent) : QWidget(parent) {}

void OvalShape::setFillColor(const QColor& color)
{
    if (color == fillColor_)
        return;
    fillColor_ = color;
    update();
}

void OvalShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border takes the colour of a window's background (white on a standard
    // desktop), which is QPalette::Base; QPalette::Window is the face of dialogs.
    painter.setPen(QPen(palette().color(QPalette::Base), 1));
    painter.setBrush(fillColor_);
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
