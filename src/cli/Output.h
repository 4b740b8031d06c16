#pragma once
// Where velt4410-cli's output goes and in which form: a readable table by default,
// one JSON document with --json. Results go to standard output; progress, logs and
// frames to standard error. Plain C++.

#include "platform/Console.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// Columns on a terminal: most characters one column, CJK characters two.
std::size_t DisplayWidth(const std::string& utf8);

// The table with its columns aligned by display width, two blanks apart.
std::string FormatTable(const Table& table);

// 2026-01-02T03:04:05.678Z: UTC, to the millisecond.
std::string IsoTimestamp(std::chrono::system_clock::time_point at);
// 15:57:29.123: the local time of day, to the millisecond, as a monitor shows it.
std::string LocalTimeOfDay(std::chrono::system_clock::time_point at);

class Output {
public:
    Output(std::ostream& out, std::ostream& err, bool json, ProgressStyle progress)
        : out_(out), err_(err), json_(json), progressStyle_(progress)
    {
    }
    // Progress redrawn in place, or none.
    Output(std::ostream& out, std::ostream& err, bool json, bool progressShown)
        : Output(out, err, json, progressShown ? ProgressStyle::Redrawn : ProgressStyle::None)
    {
    }

    bool json() const { return json_; }

    // The result: the document with --json, else the table.
    void result(const Json& document, const Table& table);
    // A line of the result as it comes (watch).
    void resultLine(const std::string& line);
    // A message for the operator, on standard error.
    void note(const std::string& line);
    // "label [#####.....] done/total", only where a person watches: redrawn in place,
    // or as plain lines, one each tenth of the way and one at the end.
    void progress(const std::string& label, std::size_t done, std::size_t total);
    // One progress line per port, all redrawn in place (a fleet on several ports); as
    // plain lines, a port's line each time it changes.
    void portProgress(std::size_t index, std::size_t count, const std::string& text);
    void endProgress();

private:
    std::mutex mutex_; // jobs on several ports write here at once
    std::ostream& out_;
    std::ostream& err_;
    bool json_ = false;
    ProgressStyle progressStyle_ = ProgressStyle::None;
    bool progressOnLine_ = false;
    std::size_t tenthsShown_ = 0; // plain lines: the tenths of the way already shown
    std::vector<std::string> portLines_;
    std::size_t portLinesDrawn_ = 0;
};
