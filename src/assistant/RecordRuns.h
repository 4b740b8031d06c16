#pragma once
// A record file's runs as the records page lists them: when, which module, what kind
// of run, its result, and the page the report prints for it. Plain C++ over the
// records layer: the words of the result are the report's, so that the page and the
// PDF never disagree.

#include "records/ReportPages.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RecordRun {
    enum class Kind { Commissioning, Check, Calibration };
    Kind kind = Kind::Commissioning;
    std::string time;               // ISO UTC, as recorded; empty when missing
    std::string port;               // empty when the record has none
    std::optional<int> address;
    std::optional<std::uint32_t> hardwareId;
    LineCheck check = LineCheck::NoChecksum;
    std::size_t corrections = 0;
    StoredRecord record;
    ReportPage page; // as `report` prints it: its result says "altered" for an altered line
};

struct RecordRuns {
    std::vector<RecordRun> runs;    // in the order they start in the file
    std::vector<std::string> notes; // the lines skipped, and why
};

// The runs of a record file's text; `file` names it on each page, `issued` dates the
// certificates (the report's run).
RecordRuns RunsOf(const std::string& text, const std::string& file, std::chrono::system_clock::time_point issued);

// The run's page as lines of text for the details view: each section's heading, its
// fields ("Hardware ID: 24296") and table rows (cells joined by " | "). The result,
// note and source are the panel's to label.
std::vector<std::string> DetailLines(const ReportPage& page);
