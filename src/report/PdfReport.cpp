#include "PdfReport.h"

#include "console/UiTexts.h"
#include "platform/qt/Fonts.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QBuffer>
#include <QFileInfo>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

constexpr int kDotsPerInch = 600;
constexpr double kMm = kDotsPerInch / 25.4; // device units in a millimetre

const QColor kInk(30, 30, 30);
const QColor kGrey(110, 110, 110);
const QColor kRule(170, 170, 170);
const QColor kHeaderFill(232, 232, 232);
const QColor kPass(20, 120, 40);
const QColor kFail(190, 30, 30);
const QColor kBand(205, 235, 205);
const QColor kAsFound(225, 120, 20);
const QColor kAsLeft(30, 90, 200);

QString Q(const std::string& text)
{
    return QString::fromStdString(text); // UTF-8
}

// The window's font, at a size for paper.
QFont PageFont(double points, bool bold = false)
{
    QFont font(QString::fromUtf8(ui_text::kFontSongTi));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Draws one page from the top down; `y_` is where the next block starts.
class PageDrawer {
public:
    PageDrawer(QPainter& painter, const QRectF& area) : p_(painter), area_(area), y_(area.top()) {}

    void draw(const ReportPage& page, std::size_t index, std::size_t count)
    {
        header(page);
        for (const PageSection& section : page.sections)
            drawSection(section);
        result(page);
        const double signatureTop = area_.bottom() - (page.signature ? 24 : 8) * kMm;
        if (!page.charts.empty())
            charts(page.charts, signatureTop - 3 * kMm);
        if (page.signature)
            signature(signatureTop);
        footer(page, index, count);
    }

private:
    double lineHeight(const QFont& font) const { return QFontMetricsF(font, p_.device()).height(); }
    double widthOf(const QFont& font, const QString& text) const
    {
        return QFontMetricsF(font, p_.device()).horizontalAdvance(text);
    }

    void text(const QRectF& box, const QFont& font, const QColor& colour, const QString& words,
              int flags = Qt::AlignLeft | Qt::AlignVCenter)
    {
        p_.setFont(font);
        p_.setPen(colour);
        const QString shown = QFontMetricsF(font, p_.device()).elidedText(words, Qt::ElideRight, box.width());
        p_.drawText(box, flags, shown);
    }

    void header(const ReportPage& page)
    {
        const QFont title = PageFont(17, true);
        const double titleHeight = lineHeight(title);
        text({area_.left(), y_, area_.width(), titleHeight}, title, kInk, Q(page.title));
        const QFont number = PageFont(10);
        text({area_.left(), y_, area_.width(), titleHeight}, number, kInk, Q(page.number),
             Qt::AlignRight | Qt::AlignVCenter);
        y_ += titleHeight + 1 * kMm;
        p_.setPen(QPen(kInk, 0.5 * kMm));
        p_.drawLine(QPointF(area_.left(), y_), QPointF(area_.right(), y_));
        y_ += 3 * kMm;
    }

    void drawSection(const PageSection& section)
    {
        const QFont heading = PageFont(11, true);
        const double headingHeight = lineHeight(heading);
        text({area_.left(), y_, area_.width(), headingHeight}, heading, kInk, Q(section.heading));
        y_ += headingHeight + 0.5 * kMm;
        fields(section);
        if (!section.table.header.empty())
            table(section.table);
        y_ += 2.5 * kMm;
    }

    void fields(const PageSection& section)
    {
        if (section.fields.empty())
            return;
        const QFont label = PageFont(8.5);
        const QFont value = PageFont(9);
        const double rowHeight = lineHeight(value) * 1.2;
        const int columns = std::max(1, section.columns);
        const double gap = 6 * kMm;
        const double columnWidth = (area_.width() - gap * (columns - 1)) / columns;
        const std::size_t rows = (section.fields.size() + columns - 1) / columns;
        // Filled down each column first, so that a list reads in its order.
        for (int column = 0; column < columns; ++column) {
            double labelWidth = 0;
            for (std::size_t row = 0; row < rows; ++row) {
                const std::size_t at = column * rows + row;
                if (at < section.fields.size())
                    labelWidth = std::max(labelWidth, widthOf(label, Q(section.fields[at].label)));
            }
            labelWidth = std::min(labelWidth + 3 * kMm, columnWidth * 0.62);
            const double x = area_.left() + column * (columnWidth + gap);
            for (std::size_t row = 0; row < rows; ++row) {
                const std::size_t at = column * rows + row;
                if (at >= section.fields.size())
                    break;
                const double top = y_ + row * rowHeight;
                text({x, top, labelWidth, rowHeight}, label, kGrey, Q(section.fields[at].label));
                text({x + labelWidth, top, columnWidth - labelWidth, rowHeight}, value, kInk,
                     Q(section.fields[at].value));
            }
        }
        y_ += rows * rowHeight;
    }

    void table(const Table& table)
    {
        const QFont head = PageFont(8.5, true);
        const QFont body = PageFont(8.5);
        const double padding = 1.5 * kMm;
        const std::size_t columns = table.header.size();
        std::vector<double> widths(columns, 0);
        for (std::size_t c = 0; c < columns; ++c) {
            widths[c] = widthOf(head, Q(table.header[c]));
            for (const auto& row : table.rows) {
                if (c < row.size())
                    widths[c] = std::max(widths[c], widthOf(body, Q(row[c])));
            }
            widths[c] += 2 * padding;
        }
        double total = 0;
        for (double w : widths)
            total += w;
        // Wider than the page: every column gives up the same share. Narrower: the
        // spare width goes to the columns evenly, so that the table spans the page.
        for (double& w : widths)
            w = total > area_.width() ? w * area_.width() / total : w + (area_.width() - total) / columns;

        const double rowHeight = lineHeight(body) * 1.35;
        const auto drawRow = [&](const std::vector<std::string>& cells, const QFont& font, bool filled) {
            if (filled)
                p_.fillRect(QRectF(area_.left(), y_, area_.width(), rowHeight), kHeaderFill);
            double x = area_.left();
            for (std::size_t c = 0; c < columns; ++c) {
                if (c < cells.size())
                    text({x + padding, y_, widths[c] - 2 * padding, rowHeight}, font, kInk, Q(cells[c]));
                x += widths[c];
            }
            y_ += rowHeight;
            p_.setPen(QPen(kRule, 0.15 * kMm));
            p_.drawLine(QPointF(area_.left(), y_), QPointF(area_.right(), y_));
        };
        drawRow(table.header, head, true);
        for (const auto& row : table.rows)
            drawRow(row, body, false);
    }

    void result(const ReportPage& page)
    {
        const QFont big = PageFont(14, true);
        const double height = lineHeight(big) * 1.3;
        const QColor colour = page.good ? kPass : kFail;
        p_.setPen(QPen(colour, 0.4 * kMm));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(QRectF(area_.left(), y_, area_.width(), height));
        text({area_.left() + 3 * kMm, y_, area_.width() - 6 * kMm, height}, big, colour,
             QStringLiteral("Result: ") + Q(page.result));
        y_ += height + 1 * kMm;
        if (!page.note.empty()) {
            const QFont small = PageFont(9);
            p_.setFont(small);
            p_.setPen(kInk);
            const QRectF box(area_.left(), y_, area_.width(), lineHeight(small) * 3);
            QRectF used;
            p_.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Q(page.note), &used);
            y_ += used.height();
        }
        y_ += 3 * kMm;
    }

    void charts(const std::vector<SettlingChart>& charts, double bottom)
    {
        const QFont heading = PageFont(11, true);
        const double headingHeight = lineHeight(heading);
        text({area_.left(), y_, area_.width(), headingHeight}, heading, kInk, QStringLiteral("Settling"));
        legend(QRectF(area_.left(), y_, area_.width(), headingHeight), PageFont(7.5));
        y_ += headingHeight + 1 * kMm;
        const int columns = charts.size() > 1 ? 2 : 1;
        const std::size_t rows = (charts.size() + columns - 1) / columns;
        const double gap = 5 * kMm;
        const double width = (area_.width() - gap * (columns - 1)) / columns;
        // As tall as the room allows, within reason; a page with many points gets
        // small charts rather than a second page.
        const double height = std::clamp((bottom - y_ - gap * (rows - 1)) / rows, 22 * kMm, 62 * kMm);
        for (std::size_t i = 0; i < charts.size(); ++i) {
            const double x = area_.left() + (i % columns) * (width + gap);
            const double top = y_ + (i / columns) * (height + gap);
            chart(charts[i], QRectF(x, top, width, height));
        }
        y_ += rows * height + (rows - 1) * gap;
    }

    void chart(const SettlingChart& chart, const QRectF& frame)
    {
        const QFont small = PageFont(7.5);
        const double smallHeight = lineHeight(small);
        text({frame.left(), frame.top(), frame.width(), smallHeight}, PageFont(8.5, true), kInk,
             QStringLiteral("Point ") + Q(chart.caption));

        const QRectF plot(frame.left() + 14 * kMm, frame.top() + smallHeight + 1.5 * kMm, frame.width() - 15 * kMm,
                          frame.height() - 2 * smallHeight - 3 * kMm);
        double low = chart.reference - chart.tolerance.value_or(0);
        double high = chart.reference + chart.tolerance.value_or(0);
        for (const auto* series : {&chart.asFound, &chart.asLeft}) {
            for (double v : *series) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
        const double pad = high > low ? (high - low) * 0.1 : 0.05;
        low -= pad;
        high += pad;
        const std::size_t samples = std::max<std::size_t>({chart.asFound.size(), chart.asLeft.size(), 2});
        const auto xAt = [&](std::size_t i) { return plot.left() + plot.width() * i / (samples - 1); };
        const auto yAt = [&](double v) { return plot.bottom() - plot.height() * (v - low) / (high - low); };

        p_.save();
        p_.setClipRect(plot);
        if (chart.tolerance) {
            p_.fillRect(QRectF(QPointF(plot.left(), yAt(chart.reference + *chart.tolerance)),
                               QPointF(plot.right(), yAt(chart.reference - *chart.tolerance))),
                        kBand);
        }
        p_.setPen(QPen(kInk, 0.25 * kMm, Qt::DashLine));
        p_.drawLine(QPointF(plot.left(), yAt(chart.reference)), QPointF(plot.right(), yAt(chart.reference)));
        for (const auto& [series, colour] : {std::pair{&chart.asFound, kAsFound}, std::pair{&chart.asLeft, kAsLeft}}) {
            if (series->empty())
                continue;
            QPainterPath path(QPointF(xAt(0), yAt((*series)[0])));
            for (std::size_t i = 1; i < series->size(); ++i)
                path.lineTo(xAt(i), yAt((*series)[i]));
            p_.setPen(QPen(colour, 0.35 * kMm));
            p_.setBrush(Qt::NoBrush);
            p_.drawPath(path);
            p_.setBrush(colour);
            for (std::size_t i = 0; i < series->size(); ++i)
                p_.drawEllipse(QPointF(xAt(i), yAt((*series)[i])), 0.35 * kMm, 0.35 * kMm);
        }
        p_.restore();

        p_.setPen(QPen(kGrey, 0.15 * kMm));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(plot);
        const double labelWidth = 13 * kMm;
        for (double v : {high - pad, chart.reference, low + pad}) {
            text({plot.left() - labelWidth - 1 * kMm, yAt(v) - smallHeight / 2, labelWidth, smallHeight}, small, kGrey,
                 QString::number(v, 'f', 2), Qt::AlignRight | Qt::AlignVCenter);
        }
        const double axisTop = plot.bottom() + 0.5 * kMm;
        text({plot.left(), axisTop, plot.width() / 2, smallHeight}, small, kGrey, QStringLiteral("0 s"));
        text({plot.left() + plot.width() / 2, axisTop, plot.width() / 2, smallHeight}, small, kGrey,
             QStringLiteral("%1 s, a reading a second").arg(samples - 1), Qt::AlignRight | Qt::AlignVCenter);
    }

    void legend(const QRectF& line, const QFont& font)
    {
        struct Key {
            QString name;
            QColor colour;
            Qt::PenStyle style;
            bool band;
        };
        const Key keys[] = {{QStringLiteral("as found"), kAsFound, Qt::SolidLine, false},
                            {QStringLiteral("as left"), kAsLeft, Qt::SolidLine, false},
                            {QStringLiteral("reference"), kInk, Qt::DashLine, false},
                            {QStringLiteral("tolerance"), kBand, Qt::SolidLine, true}};
        double x = line.right();
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
            const double width = widthOf(font, key->name);
            x -= width;
            text({x, line.top(), width, line.height()}, font, kGrey, key->name);
            x -= 6 * kMm;
            const double middle = line.center().y();
            if (key->band) {
                p_.fillRect(QRectF(x, middle - 1 * kMm, 5 * kMm, 2 * kMm), key->colour);
            } else {
                p_.setPen(QPen(key->colour, 0.35 * kMm, key->style));
                p_.drawLine(QPointF(x, middle), QPointF(x + 5 * kMm, middle));
            }
            x -= 3 * kMm;
        }
    }

    void signature(double top)
    {
        const QFont font = PageFont(9);
        const double height = lineHeight(font);
        const double lineY = top + 14 * kMm;
        const struct {
            const char* label;
            double from;
            double to;
        } blanks[] = {{"Signature", 0.0, 0.6}, {"Date", 0.68, 1.0}};
        for (const auto& blank : blanks) {
            const double left = area_.left() + area_.width() * blank.from;
            const double right = area_.left() + area_.width() * blank.to;
            p_.setPen(QPen(kInk, 0.2 * kMm));
            p_.drawLine(QPointF(left, lineY), QPointF(right, lineY));
            text({left, lineY + 0.5 * kMm, right - left, height}, font, kGrey, QString::fromLatin1(blank.label));
        }
    }

    void footer(const ReportPage& page, std::size_t index, std::size_t count)
    {
        const QFont font = PageFont(7.5);
        const double height = lineHeight(font);
        const QRectF line(area_.left(), area_.bottom() - height, area_.width(), height);
        text(line, font, kGrey, Q(page.source));
        text(line, font, kGrey, QStringLiteral("page %1 of %2").arg(index + 1).arg(count),
             Qt::AlignRight | Qt::AlignVCenter);
    }

    QPainter& p_;
    QRectF area_;
    double y_;
};

} // namespace

PdfReportWriter::PdfReportWriter(std::string creator) : creator_(std::move(creator))
{
    InstallFontSubstitutions();
}

namespace {

// The file written whole or not at all: QSaveFile writes beside it, syncs, and renames
// over it only then, so a failed write (a full disk, a folder that may not be written)
// leaves what was there, and says so.
std::optional<std::string> SaveWhole(const std::string& path, const QByteArray& bytes)
{
    // A device (/dev/full, a terminal) would be replaced by the file renamed over it.
    const QFileInfo existing(Q(path));
    if (existing.exists() && !existing.isFile())
        return "is not a file (a device or a folder): a PDF is written to a file";
    QSaveFile file(Q(path));
    if (!file.open(QIODevice::WriteOnly))
        return "cannot be written: " + file.errorString().toStdString();
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return "cannot be written whole (" + std::string(std::strerror(errno)) + "); what was there is left as it was";
    }
    if (!file.commit())
        return "cannot be written whole (" + std::string(std::strerror(errno)) + "); what was there is left as it was";
    return std::nullopt;
}

} // namespace

// Drawn in memory first: QPdfWriter says nothing of a write to a file that failed.
std::optional<std::string> PdfReportWriter::write(const std::string& path, const std::vector<ReportPage>& pages)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setResolution(kDotsPerInch);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(16, 14, 16, 12),
                                     QPageLayout::Millimeter));
    writer.setCreator(QString::fromStdString(creator_));
    writer.setTitle(pages.empty() ? QString() : Q(pages.front().title));

    QPainter painter;
    if (!painter.begin(&writer))
        return "cannot be drawn";
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0 && !writer.newPage())
            return "cannot be drawn";
        PageDrawer(painter, area).draw(pages[i], i, pages.size());
    }
    if (!painter.end())
        return "cannot be drawn";
    if (!pdf.data().startsWith("%PDF-"))
        return "cannot be drawn: no PDF came of the pages";
    return SaveWhole(path, pdf.data());
}
