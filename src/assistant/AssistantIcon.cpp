#include "AssistantIcon.h"

#include <QPainter>
#include <QPainterPath>

// A row of three modules on one bus line, the first carrying a check mark: many
// modules, each commissioned and verified. Drawn on a grid of 64 x 64 units and
// scaled to the size asked for.
QImage DrawAssistantIcon(int size)
{
    constexpr double kGrid = 64;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kGrid, size / kGrid);

    // The bus: a line the modules hang from.
    painter.setPen(QPen(QColor(90, 90, 90), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4, 10), QPointF(60, 10));
    for (const double x : {14.0, 32.0, 50.0})
        painter.drawLine(QPointF(x, 10), QPointF(x, 18));

    painter.setPen(QPen(QColor(0, 70, 60), 2));
    painter.setBrush(QColor(0, 150, 130));
    for (const double x : {24.0, 42.0})
        painter.drawRoundedRect(QRectF(x, 18, 16, 24), 3, 3);
    painter.setBrush(QColor(0, 0, 255));
    painter.setPen(QPen(QColor(0, 0, 128), 2));
    painter.drawRoundedRect(QRectF(5, 18, 18, 26), 3, 3);

    // The badge: a white disc with a green check, over the modules' lower right.
    painter.setPen(QPen(QColor(0, 90, 0), 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(44, 46), 15, 15);
    QPainterPath check;
    check.moveTo(36, 46);
    check.lineTo(42, 53);
    check.lineTo(53, 38);
    painter.setPen(QPen(QColor(0, 150, 0), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
    painter.end();
    return image;
}
