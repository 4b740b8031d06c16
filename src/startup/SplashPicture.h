#pragma once
// The splash picture, drawn in code at whatever size it is given: the product name
// beside a stylised DIN-rail transmitter module, over a signal curve settling on
// its value.

#include <QWidget>

class QPainter;

class SplashPicture : public QWidget {
    Q_OBJECT

public:
    explicit SplashPicture(QWidget* parent = nullptr);

    static void draw(QPainter& painter, const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
};
