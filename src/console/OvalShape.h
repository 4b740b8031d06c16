#pragma once
// A filled oval, the window's indicator lamp: it draws nothing but its fill colour
// inside a thin border in the window background colour.

#include <QColor>
#include <QWidget>

class OvalShape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor)

public:
    explicit OvalShape(QWidget* parent = nullptr);

    QColor fillColor() const { return fillColor_; }
    void setFillColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fillColor_{64, 64, 64};
};
