#include "WindowIcon.h"

#include <QPainter>
#include <QPainterPath>

// A transmitter module (a blue box with its terminals on top) carrying a signal
// curve, drawn on a grid of 64 x 64 units and scaled to the size asked for.
QImage DrawWindowIcon(int size)
{
    constexpr double kGrid = 64;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kGrid, size / kGrid);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 120, 120));
    for (int x : {16, 29, 42})
        painter.drawRect(x, 6, 6, 10);

    painter.setPen(QPen(QColor(0, 0, 128), 2));
    painter.setBrush(QColor(0, 0, 255));
    painter.drawRoundedRect(QRectF(5, 14, 54, 44), 7, 7);

    QPainterPath wave;
    wave.moveTo(11, 40);
    wave.cubicTo(19, 18, 25, 18, 32, 36);
    wave.cubicTo(39, 54, 45, 54, 53, 30);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(wave);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 60, 60));
    painter.drawEllipse(QPointF(51, 21), 3.5, 3.5);
    painter.end();
    return image;
}
