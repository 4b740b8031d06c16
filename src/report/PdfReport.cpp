#include "PdfReport.h"

#include "platform/qt/Fonts.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QImage>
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
#include <functional>

namespace {

constexpr int kDotsPerInch = 600;
constexpr double kMm = kDotsPerInch / 25.4; // device units in a millimetre
constexpr double kCellPadding = 1.2 * kMm;  // a table's text from its column's edges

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
    QFont font(QString::fromUtf8(kSongTiFamily));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Draws one record's page from the top down; `y_` is where the next block starts.
// What does not fit goes on to a further sheet, headed as the first: a record with
// many points takes as many sheets as it needs, and none of it is lost. Every size
// is measured on `metrics`, the PDF writer itself, so that a page laid out to count
// its sheets breaks where the drawn one does.
class PageDrawer {
public:
    // newSheet(): starts the next sheet; false when it could not. `sheets`: how many
    // the page takes, for "page 1 of 3" (0 while they are counted).
    PageDrawer(QPainter& painter, const QPaintDevice& metrics, const QRectF& area, std::function<bool()> newSheet,
               std::size_t sheets)
        : p_(painter), metrics_(metrics), area_(area), y_(area.top()), newSheet_(std::move(newSheet)), sheets_(sheets)
    {
    }

    bool draw(const ReportPage& page)
    {
        page_ = &page;
        beginSheet();
        header();
        for (const PageSection& section : page.sections)
            drawSection(section);
        result(page);
        if (!page.charts.empty())
            charts(page.charts);
        if (page.signature) {
            room(signatureHeight());
            signature(bottom() - signatureHeight());
        }
        footer();
        return ok_;
    }

    std::size_t sheets() const { return sheets_drawn_.size(); }
    const std::vector<SheetLayout>& sheetLayouts() const { return sheets_drawn_; }

private:
    double signatureHeight() const { return 14 * kMm + 2 * lineHeight(PageFont(9)) + 1 * kMm; }
    double footerHeight() const
    {
        return lineHeight(PageFont(7.5)) * (page_->notice.empty() ? 1 : 2);
    }
    // Where the blocks end: above the footer.
    double bottom() const { return area_.bottom() - footerHeight() - 3 * kMm; }

    void beginSheet()
    {
        SheetLayout sheet;
        sheet.sheet = sheets_drawn_.size();
        sheet.width = area_.width() / kMm;
        sheet.height = area_.height() / kMm;
        sheet.footerTop = (area_.bottom() - footerHeight()) / kMm;
        sheet.footerBottom = area_.bottom() / kMm;
        sheets_drawn_.push_back(sheet);
        reached_ = QRectF();
    }

    // Notes where a block was drawn, to say where the sheet's drawing reached.
    void reach(const QRectF& box)
    {
        reached_ = reached_.isNull() ? box.normalized() : reached_.united(box.normalized());
        SheetLayout& sheet = sheets_drawn_.back();
        sheet.left = reached_.left() / kMm;
        sheet.top = reached_.top() / kMm;
        sheet.right = reached_.right() / kMm;
        sheet.bottom = reached_.bottom() / kMm;
    }

    // Makes room for a block of `height` below y_: a new sheet when it does not fit on
    // this one (unless this sheet has nothing on it yet). True when a sheet was begun.
    bool room(double height)
    {
        if (y_ + height <= bottom() || y_ <= top_)
            return false;
        footer();
        if (!newSheet_()) {
            ok_ = false;
            return false;
        }
        beginSheet();
        y_ = area_.top();
        header();
        return true;
    }

    QFontMetricsF metricsOf(const QFont& font) const { return QFontMetricsF(font, &metrics_); }
    double lineHeight(const QFont& font) const { return metricsOf(font).height(); }
    double widthOf(const QFont& font, const QString& text) const { return metricsOf(font).horizontalAdvance(text); }

    // One line in the box; shortened with "…" only when it cannot fit, and counted.
    void text(const QRectF& box, const QFont& font, const QColor& colour, const QString& words,
              int flags = Qt::AlignLeft | Qt::AlignVCenter, bool inFooter = false)
    {
        p_.setFont(font);
        p_.setPen(colour);
        const QString shown = metricsOf(font).elidedText(words, Qt::ElideRight, box.width());
        if (shown != words)
            ++sheets_drawn_.back().cutShort;
        p_.drawText(box, flags, shown);
        if (!inFooter)
            reach(box);
    }

    // Text wrapped to the box's width, between words, and within a word wider than the
    // box: its height, and drawn unless only measured.
    double wrapped(const QRectF& box, const QFont& font, const QColor& colour, const QString& words, bool draw = true)
    {
        const QRectF unbounded(box.left(), box.top(), box.width(), 1e9);
        int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        QRectF needed = metricsOf(font).boundingRect(unbounded, flags, words);
        if (needed.width() > box.width()) {
            flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;
            needed = metricsOf(font).boundingRect(unbounded, flags, words);
        }
        if (draw) {
            p_.setFont(font);
            p_.setPen(colour);
            p_.drawText(QRectF(box.left(), box.top(), box.width(), needed.height()), flags, words);
            reach(needed);
        }
        return needed.height();
    }

    void rule(const QPointF& from, const QPointF& to, const QPen& pen)
    {
        p_.setPen(pen);
        p_.drawLine(from, to);
        reach(QRectF(from, to));
    }

    // The title and the number on one line when both fit, else the number below.
    void header()
    {
        const QFont title = PageFont(17, true);
        const QFont number = PageFont(10);
        const double titleHeight = lineHeight(title);
        const QString continued = sheets_drawn_.size() > 1 ? QStringLiteral(" (continued)") : QString();
        const QString titleText = Q(page_->title) + continued;
        const bool oneLine = widthOf(title, titleText) + 6 * kMm + widthOf(number, Q(page_->number)) <= area_.width();
        text({area_.left(), y_, area_.width(), titleHeight}, title, kInk, titleText);
        if (!oneLine)
            y_ += titleHeight;
        const double numberHeight = oneLine ? titleHeight : lineHeight(number);
        text({area_.left(), y_, area_.width(), numberHeight}, number, kInk, Q(page_->number),
             Qt::AlignRight | Qt::AlignVCenter);
        y_ += numberHeight + 1 * kMm;
        rule(QPointF(area_.left(), y_), QPointF(area_.right(), y_), QPen(kInk, 0.5 * kMm));
        y_ += 3 * kMm;
        top_ = y_;
    }

    void drawSection(const PageSection& section)
    {
        const QFont heading = PageFont(11, true);
        const double headingHeight = lineHeight(heading);
        room(headingHeight + 4 * lineHeight(PageFont(9))); // not a heading alone at the foot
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
        // Filled down each column first, so that a list reads in its order. A long value
        // wraps, and its row grows to hold it; a long label wraps too.
        std::vector<double> labelWidths(columns, 0);
        for (int column = 0; column < columns; ++column) {
            for (std::size_t row = 0; row < rows; ++row) {
                const std::size_t at = column * rows + row;
                if (at < section.fields.size())
                    labelWidths[column] = std::max(labelWidths[column], widthOf(label, Q(section.fields[at].label)));
            }
            labelWidths[column] = std::min(labelWidths[column] + 3 * kMm, columnWidth * 0.62);
        }
        const double lead = (rowHeight - lineHeight(value)) / 2;
        for (std::size_t row = 0; row < rows; ++row) {
            double height = rowHeight;
            for (int pass = 0; pass < 2; ++pass) { // measured, then drawn
                if (pass == 1)
                    room(height);
                for (int column = 0; column < columns; ++column) {
                    const std::size_t at = column * rows + row;
                    if (at >= section.fields.size())
                        continue;
                    const double x = area_.left() + column * (columnWidth + gap);
                    const QRectF labelBox(x, y_ + lead, labelWidths[column] - 2 * kMm, 0);
                    const QRectF valueBox(x + labelWidths[column], y_ + lead, columnWidth - labelWidths[column], 0);
                    const QString labelText = Q(section.fields[at].label);
                    const QString valueText = Q(section.fields[at].value);
                    if (pass == 0) {
                        height = std::max({height, wrapped(valueBox, value, kInk, valueText, false) + 2 * lead,
                                           wrapped(labelBox, label, kGrey, labelText, false) + 2 * lead});
                        continue;
                    }
                    wrapped(labelBox, label, kGrey, labelText);
                    wrapped(valueBox, value, kInk, valueText);
                }
            }
            y_ += height;
        }
    }

    static double total(const std::vector<double>& widths)
    {
        double sum = 0;
        for (double w : widths)
            sum += w;
        return sum;
    }

    // The columns' widths, in the first of these that fits the page: each as wide as its
    // widest text; the header's words wrapped; when `rowsMayWrap`, the widest columns'
    // texts wrapped too, no column narrower than its longest word. The spare width goes
    // to the columns evenly, so that the table spans the page. Empty when none fits.
    std::vector<double> columnWidths(const Table& table, const QFont& head, const QFont& body, bool rowsMayWrap) const
    {
        const std::size_t columns = table.header.size();
        std::vector<double> natural(columns, 0);   // nothing wrapped
        std::vector<double> headWraps(columns, 0); // the header's words wrapped
        std::vector<double> least(columns, 0);     // every text's words wrapped
        const auto longestWord = [&](const QFont& font, const std::string& cell) {
            double longest = 0;
            for (const QString& word : Q(cell).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                longest = std::max(longest, widthOf(font, word));
            return longest;
        };
        for (std::size_t c = 0; c < columns; ++c) {
            natural[c] = widthOf(head, Q(table.header[c]));
            headWraps[c] = least[c] = longestWord(head, table.header[c]);
            for (const auto& row : table.rows) {
                if (c >= row.size())
                    continue;
                const double width = widthOf(body, Q(row[c]));
                natural[c] = std::max(natural[c], width);
                headWraps[c] = std::max(headWraps[c], width);
                least[c] = std::max(least[c], longestWord(body, row[c]));
            }
            for (auto* widths : {&natural, &headWraps, &least})
                (*widths)[c] += 2 * kCellPadding;
        }
        const auto spread = [&](std::vector<double> widths) {
            const double spare = (area_.width() - total(widths)) / columns;
            for (double& w : widths)
                w += spare;
            return widths;
        };
        if (total(natural) <= area_.width())
            return spread(natural);
        if (total(headWraps) <= area_.width())
            return spread(headWraps);
        if (!rowsMayWrap || total(least) > area_.width())
            return {};
        // The widest columns narrowed to one width, found by halving, none below its
        // longest word: the narrow columns keep their texts on one line.
        const auto capped = [&](double cap) {
            std::vector<double> widths(columns);
            for (std::size_t c = 0; c < columns; ++c)
                widths[c] = std::max(least[c], std::min(headWraps[c], cap));
            return widths;
        };
        double low = 0;
        double high = *std::max_element(headWraps.begin(), headWraps.end());
        for (int step = 0; step < 40; ++step) {
            const double cap = (low + high) / 2;
            (total(capped(cap)) <= area_.width() ? low : high) = cap;
        }
        return spread(capped(low));
    }

    void table(const Table& table)
    {
        const std::size_t columns = table.header.size();
        // The usual size when the rows fit the page on one line each, else a size
        // smaller, whose rows may wrap; a word cut short only when even that does not fit.
        QFont head = PageFont(8.5, true);
        QFont body = PageFont(8.5);
        std::vector<double> widths = columnWidths(table, head, body, false);
        if (widths.empty()) {
            head = PageFont(8, true);
            body = PageFont(8);
            widths = columnWidths(table, head, body, true);
        }
        if (widths.empty())
            widths.assign(columns, area_.width() / columns);
        const double lead = lineHeight(body) * 0.175;
        const auto heightOf = [&](const std::vector<std::string>& cells, const QFont& font) {
            double height = lineHeight(font);
            for (std::size_t c = 0; c < std::min(columns, cells.size()); ++c) {
                height = std::max(height,
                                  wrapped({0, 0, widths[c] - 2 * kCellPadding, 0}, font, kInk, Q(cells[c]), false));
            }
            return height + 2 * lead;
        };
        const auto drawRow = [&](const std::vector<std::string>& cells, const QFont& font, bool filled) {
            const double height = heightOf(cells, font);
            if (filled) {
                p_.fillRect(QRectF(area_.left(), y_, area_.width(), height), kHeaderFill);
                reach(QRectF(area_.left(), y_, area_.width(), height));
            }
            double x = area_.left();
            for (std::size_t c = 0; c < std::min(columns, cells.size()); ++c) {
                const QRectF cell(x + kCellPadding, y_ + lead, widths[c] - 2 * kCellPadding, height - 2 * lead);
                if (widthOf(font, Q(cells[c])) <= cell.width())
                    text(cell, font, kInk, Q(cells[c]));
                else
                    wrapped(cell, font, kInk, Q(cells[c]));
                x += widths[c];
            }
            y_ += height;
            rule(QPointF(area_.left(), y_), QPointF(area_.right(), y_), QPen(kRule, 0.15 * kMm));
        };
        room(heightOf(table.header, head) + (table.rows.empty() ? 0 : heightOf(table.rows.front(), body)));
        drawRow(table.header, head, true);
        for (const auto& row : table.rows) {
            if (room(heightOf(row, body)))
                drawRow(table.header, head, true); // the header again on the new sheet
            drawRow(row, body, false);
        }
    }

    void result(const ReportPage& page)
    {
        const QFont big = PageFont(14, true);
        const double height = lineHeight(big) * 1.3;
        const QFont small = PageFont(9);
        const double noteHeight =
            page.note.empty() ? 0 : wrapped({area_.left(), 0, area_.width(), 0}, small, kInk, Q(page.note), false);
        room(height + 1 * kMm + noteHeight);
        const QColor colour = page.good ? kPass : kFail;
        p_.setPen(QPen(colour, 0.4 * kMm));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(QRectF(area_.left(), y_, area_.width(), height));
        reach(QRectF(area_.left(), y_, area_.width(), height));
        text({area_.left() + 3 * kMm, y_, area_.width() - 6 * kMm, height}, big, colour,
             QStringLiteral("Result: ") + Q(page.result));
        y_ += height + 1 * kMm;
        if (!page.note.empty())
            y_ += wrapped({area_.left(), y_, area_.width(), 0}, small, kInk, Q(page.note));
        y_ += 3 * kMm;
    }

    void charts(const std::vector<SettlingChart>& charts)
    {
        const QFont heading = PageFont(11, true);
        const double headingHeight = lineHeight(heading);
        const int columns = charts.size() > 1 ? 2 : 1;
        const std::size_t rows = (charts.size() + columns - 1) / columns;
        const double gap = 5 * kMm;
        const double width = (area_.width() - gap * (columns - 1)) / columns;
        // As tall as the room above the signature allows, within reason; when the rows
        // do not fit at a readable height, they go on over further sheets, the last row
        // with the signature.
        const double roomLeft = bottom() - signatureHeight() - y_ - headingHeight - 1 * kMm;
        const double fitting = (roomLeft - gap * (rows - 1)) / rows;
        const double height = fitting >= 30 * kMm ? std::min(fitting, 62 * kMm) : 50 * kMm;
        const auto headingLine = [&] {
            text({area_.left(), y_, area_.width(), headingHeight}, heading, kInk, QStringLiteral("Settling"));
            legend(QRectF(area_.left(), y_, area_.width(), headingHeight), PageFont(7.5));
            y_ += headingHeight + 1 * kMm;
        };
        const auto signatureRoom = [&](std::size_t row) { return row + 1 == rows ? signatureHeight() : 0; };
        room(headingHeight + 1 * kMm + height + signatureRoom(0));
        headingLine();
        for (std::size_t row = 0; row < rows; ++row) {
            if (row > 0 && room(gap + height + signatureRoom(row)))
                headingLine();
            else if (row > 0)
                y_ += gap;
            for (std::size_t i = row * columns; i < std::min(charts.size(), (row + 1) * columns); ++i)
                chart(charts[i], QRectF(area_.left() + (i % columns) * (width + gap), y_, width, height));
            y_ += height;
        }
        y_ += 3 * kMm;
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
        p_.setClipRect(plot); // the series stay inside the plot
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
        reach(plot);
        const double labelWidth = 13 * kMm;
        // The reference's label first; a limit's label only where it clears those drawn.
        std::vector<double> labelled;
        for (double v : {chart.reference, high - pad, low + pad}) {
            const double y = yAt(v);
            if (std::any_of(labelled.begin(), labelled.end(), [&](double at) { return std::abs(at - y) < smallHeight; }))
                continue;
            labelled.push_back(y);
            text({plot.left() - labelWidth - 1 * kMm, y - smallHeight / 2, labelWidth, smallHeight}, small, kGrey,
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
                reach(QRectF(x, middle - 1 * kMm, 5 * kMm, 2 * kMm));
            } else {
                rule(QPointF(x, middle), QPointF(x + 5 * kMm, middle), QPen(key->colour, 0.35 * kMm, key->style));
            }
            x -= 3 * kMm;
        }
    }

    // The lines to sign and date, with who signs under the first.
    void signature(double top)
    {
        const QFont font = PageFont(9);
        const double height = lineHeight(font);
        const double lineY = top + 14 * kMm;
        const struct {
            QString label;
            double from;
            double to;
        } blanks[] = {{QStringLiteral("Signature"), 0.0, 0.6}, {QStringLiteral("Date"), 0.68, 1.0}};
        for (const auto& blank : blanks) {
            const double left = area_.left() + area_.width() * blank.from;
            const double right = area_.left() + area_.width() * blank.to;
            rule(QPointF(left, lineY), QPointF(right, lineY), QPen(kInk, 0.2 * kMm));
            text({left, lineY + 0.5 * kMm, right - left, height}, font, kGrey, blank.label);
            if (blank.from == 0.0 && !page_->signatory.empty())
                text({left, lineY + 0.5 * kMm + height, right - left, height}, font, kInk, Q(page_->signatory));
        }
    }

    // The notice the page carries, then its source and "page 2 of 3".
    void footer()
    {
        const QFont font = PageFont(7.5);
        const double height = lineHeight(font);
        const QRectF last(area_.left(), area_.bottom() - height, area_.width(), height);
        if (!page_->notice.empty())
            text(last.translated(0, -height), font, kGrey, Q(page_->notice), Qt::AlignLeft | Qt::AlignVCenter, true);
        const QString pageOf = QStringLiteral("page %1 of %2").arg(sheets_drawn_.size()).arg(sheets_);
        text(last.adjusted(0, 0, -widthOf(font, pageOf) - 4 * kMm, 0), font, kGrey, Q(page_->source),
             Qt::AlignLeft | Qt::AlignVCenter, true);
        text(last, font, kGrey, pageOf, Qt::AlignRight | Qt::AlignVCenter, true);
    }

    QPainter& p_;
    const QPaintDevice& metrics_;
    QRectF area_;
    double y_;
    double top_ = 0; // below the sheet's header
    std::function<bool()> newSheet_;
    std::size_t sheets_;
    std::vector<SheetLayout> sheets_drawn_;
    QRectF reached_;
    const ReportPage* page_ = nullptr;
    bool ok_ = true;
};

// A PDF writer set up as every report's: A4, 600 dpi, the margins of a certificate.
void SetUp(QPdfWriter& writer)
{
    writer.setResolution(kDotsPerInch);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(16, 14, 16, 12),
                                     QPageLayout::Millimeter));
}

QRectF AreaOf(const QPdfWriter& writer)
{
    return QRectF(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
}

// The sheets the pages take, laid out with the PDF writer's measures on a device that
// keeps nothing.
std::vector<SheetLayout> LayOut(const std::vector<ReportPage>& pages, const QPdfWriter& metrics)
{
    QImage scratch(1, 1, QImage::Format_ARGB32);
    const int dotsPerMetre = static_cast<int>(std::lround(kDotsPerInch / 0.0254));
    scratch.setDotsPerMeterX(dotsPerMetre);
    scratch.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&scratch);
    std::vector<SheetLayout> sheets;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        PageDrawer drawer(painter, metrics, AreaOf(metrics), [] { return true; }, 0);
        drawer.draw(pages[i]);
        for (SheetLayout sheet : drawer.sheetLayouts()) {
            sheet.page = i;
            sheet.sheets = drawer.sheets();
            sheets.push_back(sheet);
        }
    }
    return sheets;
}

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
        return "is not a file (a device or a folder): a report is written to a file";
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

std::vector<SheetLayout> PdfReportWriter::layout(const std::vector<ReportPage>& pages)
{
    QBuffer nowhere;
    nowhere.open(QIODevice::WriteOnly);
    QPdfWriter metrics(&nowhere);
    SetUp(metrics);
    return LayOut(pages, metrics);
}

// Drawn in memory first: QPdfWriter says nothing of a write to a file that failed.
std::optional<std::string> PdfReportWriter::write(const std::string& path, const std::vector<ReportPage>& pages)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    SetUp(writer);
    writer.setCreator(QString::fromStdString(creator_));
    writer.setTitle(pages.empty() ? QString() : Q(pages.front().title));

    // Each page's sheets counted first, for "page 1 of 3" on every one of them.
    std::vector<std::size_t> sheets(pages.size(), 1);
    for (const SheetLayout& sheet : LayOut(pages, writer))
        sheets[sheet.page] = sheet.sheets;
    QPainter painter;
    if (!painter.begin(&writer))
        return "cannot be drawn";
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0 && !writer.newPage())
            return "cannot be drawn";
        PageDrawer drawer(painter, writer, AreaOf(writer), [&] { return writer.newPage(); }, sheets[i]);
        if (!drawer.draw(pages[i]))
            return "cannot be drawn";
        if (drawer.sheets() != sheets[i])
            return "cannot be drawn: its sheets were counted as " + std::to_string(sheets[i]) + " and came to " +
                   std::to_string(drawer.sheets());
    }
    if (!painter.end())
        return "cannot be drawn";
    if (!pdf.data().startsWith("%PDF-"))
        return "cannot be drawn: no PDF came of the pages";
    return SaveWhole(path, pdf.data());
}

std::optional<std::string> PdfReportWriter::writeText(const std::string& path, const std::string& text)
{
    return SaveWhole(path, QByteArray::fromStdString(text));
}
