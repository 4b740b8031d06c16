/*
 * Formats results and progress for a terminal, or collects them into one JSON document. All writes
 * go under one mutex so jobs on several ports can report at once. In JSON mode, result only keeps
 * the latest document and finish prints it once, with the first failure recorded by failed or
 * error as its "error". Progress draws a redrawn bar, a block of per-port lines, or plain lines.
 * note and endProgress end a half-drawn line first.
 */
#include "Output.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <utility>

namespace {

// East Asian wide and full-width ranges, enough for the window's texts.
bool IsWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}

} // namespace

// Decodes UTF-8 by its lead byte. For example, E4 B8 AD builds 4, then 0x138, then 0x4E2D, which
// takes two columns, while C3 A9 gives 0xE9, which takes one. A sequence cut short at the end is
// built from the bytes present.
std::size_t DisplayWidth(const std::string& utf8)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        width += IsWide(c) ? 2 : 1;
        i += length;
    }
    return width;
}

double Milliseconds(std::chrono::microseconds elapsed)
{
    return static_cast<double>(elapsed.count()) / 1000.0;
}

// Each column is as wide as its widest cell. Padding plus two blanks follows a cell only when
// another cell follows it in its row; for example, "ab" in a column 5 wide gets 5 blanks. Trailing
// blanks are trimmed, so a row of blanks prints as an empty line.
std::string FormatTable(const Table& table)
{
    std::size_t columns = table.header.size();
    for (const auto& row : table.rows)
        columns = std::max(columns, row.size());
    std::vector<std::size_t> widths(columns, 0);
    const auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    };
    measure(table.header);
    for (const auto& row : table.rows)
        measure(row);

    std::ostringstream text;
    const auto line = [&](const std::vector<std::string>& row) {
        std::string out;
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
            out += row[c];
            if (c + 1 < row.size())
                out += std::string(widths[c] - DisplayWidth(row[c]) + 2, ' ');
        }
        out.erase(out.find_last_not_of(' ') + 1);
        text << out << '\n';
    };
    if (!table.header.empty()) // a table of labelled rows has none
        line(table.header);
    for (const auto& row : table.rows)
        line(row);
    return text.str();
}

void Output::result(const Json& document, const Table& table)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // With --json nothing is printed now, and a later result replaces this one.
    if (json_) {
        document_ = document;
        return;
    }
    if (!table.rows.empty() || !table.header.empty())
        out_ << FormatTable(table);
    out_.flush();
}

void Output::error(const std::string& message)
{
    // The message is recorded first, so a JSON document takes the first failure, and it is then
    // always written to standard error.
    failed(message);
    note(message);
}

void Output::failed(const std::string& message)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_)
        failure_ = message;
}

void Output::finish(int exitCode)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (finished_ || !json_)
        return;
    finished_ = true;
    Json document = document_.value_or(Json::object());
    if (exitCode != 0) {
        if (!document.is_object())
            document = Json{{"result", document}};
        // An "error" that the result already carries is kept.
        if (!document.contains("error"))
            document["error"] = failure_.value_or("failed with exit status " + std::to_string(exitCode));
        document["exit-code"] = exitCode;
    }
    out_ << document.dump(2) << '\n';
    out_.flush();
}

void Output::resultLine(const std::string& line)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    out_ << line << '\n';
    out_.flush();
}

void Output::note(const std::string& line)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (progressOnLine_) {
        err_ << '\n';
        progressOnLine_ = false;
    }
    err_ << line << '\n';
    err_.flush();
}

void Output::progress(const std::string& label, std::size_t done, std::size_t total)
{
    if (progressStyle_ == ProgressStyle::None || total == 0)
        return;
    constexpr std::size_t kBarWidth = 30;
    // For example, 12 of 247 steps done fills 12*30/247 = 1 of the 30 places.
    const std::size_t filled = std::min(kBarWidth, done * kBarWidth / total);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (progressStyle_ == ProgressStyle::Lines) {
        // A new run of the bar starts at none done.
        const std::size_t tenths = std::min<std::size_t>(10, done * 10 / total);
        if (done == 0)
            tenthsShown_ = 0;
        else if (tenths <= tenthsShown_ && done != total)
            return;
        tenthsShown_ = tenths;
    } else {
        err_ << '\r';
    }
    err_ << label << " [" << std::string(filled, '#') << std::string(kBarWidth - filled, '.') << "] " << done << '/'
         << total;
    if (progressStyle_ == ProgressStyle::Lines)
        err_ << '\n';
    else
        progressOnLine_ = true;
    err_ << std::flush;
}

void Output::liveLine(const std::string& text)
{
    if (progressStyle_ != ProgressStyle::Redrawn) // four a second would flood plain lines
        return;
    const std::lock_guard<std::mutex> lock(mutex_);
    // A carriage return followed by the ANSI erase-line sequence, so a shorter text leaves nothing
    // of a longer one.
    err_ << "\r\x1b[2K" << text << std::flush;
    progressOnLine_ = true;
}

void Output::portProgress(std::size_t index, std::size_t count, const std::string& text)
{
    if (progressStyle_ == ProgressStyle::None)
        return;
    const std::lock_guard<std::mutex> lock(mutex_);
    // The vector only grows, until endProgress clears it; index is expected to be below count.
    portLines_.resize(std::max(portLines_.size(), count));
    if (progressStyle_ == ProgressStyle::Lines) {
        if (portLines_[index] != text)
            err_ << text << '\n' << std::flush;
        portLines_[index] = text;
        return;
    }
    portLines_[index] = text;
    // Back to the first line drawn (ANSI cursor up), then every line anew.
    if (portLinesDrawn_ > 0)
        err_ << "\x1b[" << portLinesDrawn_ << 'A';
    for (const auto& line : portLines_)
        err_ << "\r\x1b[2K" << line << '\n';
    portLinesDrawn_ = portLines_.size();
    err_ << std::flush;
}

void Output::endProgress()
{
    // Clears all drawing state, so the next run's bar starts from none done and its port lines are
    // drawn without moving the cursor up first.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (progressOnLine_)
        err_ << '\n' << std::flush;
    progressOnLine_ = false;
    portLines_.clear();
    portLinesDrawn_ = 0;
    tenthsShown_ = 0;
}
