/*
 * Paints the splash picture in a fixed 801 x 712 design space, which draw scales to the size it is
 * given, so paintEvent and any other caller holding a QPainter get the same picture at any size.
 * draw saves the painter, turns on antialiasing and scales, then paints background, chart grid,
 * signal curve, module and title in that order, each later layer covering the earlier ones;
 * restore hands the painter back as it came. The helpers share only the design constants, three
 * colours and signalAt, which both the big chart curve and the small trace on the module's plate
 * follow.
 */
#include "SplashPicture.h"

#include "console/UiTexts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace {

// The picture is laid out on the splash's own size, 801 x 712 pixels, and scaled
// to any other. The copyright band covers it from y = 642, so nothing of note is
// drawn below y = 630.
constexpr double kDesignWidth = 801.0;
constexpr double kDesignHeight = 712.0;

// Colours used by more than one helper: kInk for text, kSignal for the curve, the plate trace and
// the title's rule, kAmber for the sample dots and one status lamp.
const QColor kInk(230, 240, 250);
const QColor kSignal(79, 209, 255);
const QColor kAmber(255, 183, 77);

void drawBackground(QPainter& p)
{
    // The sky gradient runs down the whole design height, darkest at the top, with a middle stop
    // at 0.55.
    QLinearGradient sky(0, 0, 0, kDesignHeight);
    sky.setColorAt(0.0, QColor(9, 28, 54));
    sky.setColorAt(0.55, QColor(14, 52, 92));
    sky.setColorAt(1.0, QColor(20, 70, 112));
    p.fillRect(QRectF(0, 0, kDesignWidth, kDesignHeight), sky);

    // A second fill lays a translucent glow centred near the top left over the sky, fading to
    // fully transparent at radius 420.
    QRadialGradient glow(QPointF(160, 120), 420);
    glow.setColorAt(0.0, QColor(80, 160, 230, 70));
    glow.setColorAt(1.0, QColor(80, 160, 230, 0));
    p.fillRect(QRectF(0, 0, kDesignWidth, kDesignHeight), glow);
}

// A faint measuring grid under the curve, as on a recorder's chart.
void drawChartGrid(QPainter& p, const QRectF& chart)
{
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    for (double x = chart.left(); x <= chart.right() + 0.5; x += chart.width() / 16)
        p.drawLine(QPointF(x, chart.top()), QPointF(x, chart.bottom()));
    for (double y = chart.top(); y <= chart.bottom() + 0.5; y += chart.height() / 5)
        p.drawLine(QPointF(chart.left(), y), QPointF(chart.right(), y));
    // The baseline is drawn again, brighter and thicker, over the faint bottom grid line.
    p.setPen(QPen(QColor(255, 255, 255, 60), 1.2));
    p.drawLine(chart.bottomLeft(), chart.bottomRight());
}

// A temperature step seen through the transmitter: a first-order rise with a
// small overshoot that dies away, t from 0 to 1 across the chart.
double signalAt(double t)
{
    // Before t = 0.15 the signal sits at 0.12 with a ripple of ±0.01.
    const double start = 0.15;
    if (t < start)
        return 0.12 + 0.01 * std::sin(t * 90);
    // s rescales the rest of the chart to 0..1, and rise starts at 1 - 1 * 1 = 0 there. cos(9s)
    // turns negative past s of about 0.17, which makes the overshoot: at s = 0.35, rise is about 1
    // + exp(-2.45), roughly 1.086, giving 0.88. By s = 1 the value is close to 0.82, so it stays
    // inside the chart's height.
    const double s = (t - start) / (1 - start);
    const double rise = 1 - std::exp(-s * 7) * std::cos(s * 9);
    return 0.12 + 0.70 * rise;
}

void drawSignal(QPainter& p, const QRectF& chart)
{
    QPainterPath curve;
    constexpr int kSteps = 240;
    // 241 points joined by 240 straight segments; y is measured up from the chart's bottom by
    // signalAt's share of the chart height.
    for (int i = 0; i <= kSteps; ++i) {
        const double t = double(i) / kSteps;
        const QPointF point(chart.left() + t * chart.width(), chart.bottom() - signalAt(t) * chart.height());
        if (i == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }

    // A copy of the curve, closed down to the chart's bottom corners, is the area under it; its
    // fill fades to transparent at the bottom.
    QPainterPath area = curve;
    area.lineTo(chart.bottomRight());
    area.lineTo(chart.bottomLeft());
    area.closeSubpath();
    QLinearGradient fill(0, chart.top(), 0, chart.bottom());
    fill.setColorAt(0.0, QColor(79, 209, 255, 70));
    fill.setColorAt(1.0, QColor(79, 209, 255, 0));
    p.fillPath(area, fill);

    // The brush is cleared so drawPath strokes the open curve without filling it; a wide faint
    // stroke under a narrow bright one gives the line its glow.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(79, 209, 255, 50), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(curve);
    p.setPen(QPen(kSignal, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(curve);

    // The samples the module reports, one every few steps.
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    // Dots sit at steps 12, 36, … 228, ten in all, each at the curve's own position for that t.
    for (int i = 12; i <= kSteps; i += 24) {
        const double t = double(i) / kSteps;
        p.drawEllipse(QPointF(chart.left() + t * chart.width(), chart.bottom() - signalAt(t) * chart.height()), 4, 4);
    }
}

void drawTerminalStrip(QPainter& p, const QRectF& strip)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(38, 52, 68));
    p.drawRoundedRect(strip, 4, 4);
    constexpr int kScrews = 4;
    // The strip is split into four equal pitches with a screw in the middle of each; for the
    // 126-wide strips drawModule passes, the pitch is 31.5.
    const double pitch = strip.width() / kScrews;
    for (int i = 0; i < kScrews; ++i) {
        const QPointF centre(strip.left() + pitch * (i + 0.5), strip.center().y());
        p.setBrush(QColor(170, 178, 186));
        p.drawEllipse(centre, 8, 8);
        p.setPen(QPen(QColor(70, 78, 88), 2));
        p.drawLine(centre + QPointF(-5, 0), centre + QPointF(5, 0));
        // The pen is cleared after each slot so that the next screw head is filled with no
        // outline.
        p.setPen(Qt::NoPen);
    }
}

// A DIN-rail transmitter module: a light body, screw terminals at top and bottom,
// a name plate and two status lamps.
void drawModule(QPainter& p)
{
    // The rail spans x 548 to 780, wider than the body's 590 to 740, so it shows on both sides;
    // the body drawn after it covers its middle.
    const QRectF rail(548, 196, 232, 26);
    QLinearGradient metal(0, rail.top(), 0, rail.bottom());
    metal.setColorAt(0.0, QColor(200, 206, 212));
    metal.setColorAt(0.5, QColor(140, 148, 156));
    metal.setColorAt(1.0, QColor(190, 196, 202));
    p.setPen(Qt::NoPen);
    p.setBrush(metal);
    p.drawRect(rail);

    const QRectF body(590, 62, 150, 300);
    // A dark translucent copy, offset by 8 and 10, is drawn before the body as its shadow.
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawRoundedRect(body.translated(8, 10), 12, 12);
    QLinearGradient shell(body.topLeft(), body.topRight());
    shell.setColorAt(0.0, QColor(236, 240, 244));
    shell.setColorAt(1.0, QColor(184, 196, 207));
    p.setBrush(shell);
    p.drawRoundedRect(body, 12, 12);

    drawTerminalStrip(p, QRectF(body.left() + 12, body.top() + 12, body.width() - 24, 34));
    // Both strips are inset 12 from the sides and are 34 high; the lower one starts at bottom -
    // 46, so it ends 12 above the body's bottom.
    drawTerminalStrip(p, QRectF(body.left() + 12, body.bottom() - 46, body.width() - 24, 34));

    const QRectF plate(body.left() + 18, body.top() + 78, body.width() - 36, 92);
    p.setBrush(QColor(22, 44, 72));
    p.drawRoundedRect(plate, 6, 6);
    QFont plateFont;
    plateFont.setStyleHint(QFont::SansSerif);
    plateFont.setBold(true);
    plateFont.setPixelSize(20);
    p.setFont(plateFont);
    p.setPen(kInk);
    // The name goes in the plate's upper part, 10 below its top and 44 above its bottom, which
    // leaves the lower part for the trace.
    p.drawText(plate.adjusted(0, 10, 0, -44), Qt::AlignCenter, QStringLiteral("VELT4410"));
    // A small trace on the plate echoes the big curve.
    QPainterPath trace;
    // The trace box is the plate inset 14 at the sides and bottom, starting 52 down, so it is 26
    // high; its 41 points follow signalAt, the big curve's shape.
    const QRectF traceBox = plate.adjusted(14, 52, -14, -14);
    for (int i = 0; i <= 40; ++i) {
        const double t = i / 40.0;
        const QPointF point(traceBox.left() + t * traceBox.width(), traceBox.bottom() - signalAt(t) * traceBox.height());
        if (i == 0)
            trace.moveTo(point);
        else
            trace.lineTo(point);
    }
    p.setPen(QPen(kSignal, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(trace);

    p.setPen(Qt::NoPen);
    // Two lamps at the same height, 30 apart, with a grey slot to their right.
    const QPointF run(body.left() + 40, body.top() + 200);
    const QPointF comm(body.left() + 70, body.top() + 200);
    p.setBrush(QColor(90, 230, 120));
    p.drawEllipse(run, 6, 6);
    p.setBrush(kAmber);
    p.drawEllipse(comm, 6, 6);
    p.setBrush(QColor(150, 160, 170));
    p.drawRect(QRectF(body.left() + 100, body.top() + 196, 30, 8));
}

void drawTitle(QPainter& p)
{
    QFont name;
    name.setStyleHint(QFont::SansSerif);
    name.setBold(true);
    name.setPixelSize(86);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(name);
    // The name is drawn twice: first a translucent black copy 4 right and 4 down as its shadow,
    // then white over it.
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(QPointF(58, 178), QStringLiteral("VELT4410"));
    p.setPen(Qt::white);
    p.drawText(QPointF(54, 174), QStringLiteral("VELT4410"));

    p.setPen(Qt::NoPen);
    // A short kSignal rule under the name.
    p.setBrush(kSignal);
    p.drawRect(QRectF(58, 196, 120, 4));

    // The tagline uses a font chosen by family name and the splash text from ui_text, in kInk like
    // the plate's name.
    QFont tagline(QStringLiteral("宋体"));
    tagline.setPixelSize(28);
    p.setFont(tagline);
    p.setPen(kInk);
    p.drawText(QPointF(58, 246), QString::fromUtf8(ui_text::kSplashTagline));

    QFont detail;
    detail.setStyleHint(QFont::SansSerif);
    detail.setPixelSize(18);
    p.setFont(detail);
    p.setPen(QColor(160, 190, 220));
    p.drawText(QPointF(58, 284), QStringLiteral("Modbus RTU  \u00b7  RS-485"));
}

} // namespace

SplashPicture::SplashPicture(QWidget* parent) : QWidget(parent) {}

void SplashPicture::draw(QPainter& painter, const QSize& size)
{
    // save and restore keep the scale and render hints from reaching the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The x and y factors are separate, so a size not in 801:712 proportion stretches the picture
    // rather than cropping it; at the design size both are 1.
    painter.scale(size.width() / kDesignWidth, size.height() / kDesignHeight);

    // The chart runs from x 48 to 753 and from y 380 to 620, so its bottom stays above the 630
    // limit.
    const QRectF chart(48, 380, 705, 240);
    drawBackground(painter);
    drawChartGrid(painter, chart);
    drawSignal(painter, chart);
    drawModule(painter);
    drawTitle(painter);
    painter.restore();
}

void SplashPicture::paintEvent(QPaintEvent*)
{
    // Each repaint draws the whole picture at the widget's current size.
    QPainter painter(this);
    draw(painter, size());
}
