// report: the records of a file as pages of a PDF, a record on as many sheets as it
// needs, and the calibration points as CSV.

#include "Cli.h"
#include "records/Csv.h"
#include "records/Files.h"
#include "records/ReportPages.h"

#include <algorithm>

namespace {

// "-", "2", "2 (1 altered)": a record's corrections, for the table.
std::string CorrectionsText(const StoredRecord& record)
{
    // Counts every stored correction and, apart, those whose check is Altered: three with one
    // altered gives "3 (1 altered)".
    if (record.corrections.empty())
        return "-";
    const auto altered = std::count_if(record.corrections.begin(), record.corrections.end(),
                                       [](const StoredCorrection& c) { return c.check == LineCheck::Altered; });
    return std::to_string(record.corrections.size()) +
           (altered > 0 ? " (" + std::to_string(altered) + " altered)" : std::string());
}

// Each correction's line number and checksum verdict, in stored order.
Json CorrectionsJson(const StoredRecord& record)
{
    Json corrections = Json::array();
    for (const StoredCorrection& correction : record.corrections)
        corrections.push_back({{"line", correction.lineNumber}, {"checksum", CheckText(correction.check)}});
    return corrections;
}

} // namespace

// Option problems are usage errors found before the records file is read; nothing is written until
// a page matches.
ExitCode RunReport(Output& output, const ReportOptions& report, ReportWriter& writer,
                   std::chrono::system_clock::time_point now)
{
    if (report.pdfPath.empty() && report.csvPath.empty()) {
        output.error("report: nothing to write: give --pdf FILE, --csv FILE or both");
        return ExitCode::Usage;
    }
    RecordFilter filter;
    if (!report.hardwareId.empty()) {
        // A hardware ID that does not parse stops the report rather than matching nothing.
        filter.hardwareId = ParseHardwareId(report.hardwareId);
        if (!filter.hardwareId) {
            output.error("report: --id takes a hardware ID as `read id` shows it (24296) or in hex (0x5EE8), not \"" +
                            report.hardwareId + "\"");
            return ExitCode::Usage;
        }
    }
    if (!report.since.empty()) {
        const auto date = ParseDate(report.since);
        if (!date) {
            output.error("report: --since takes a date as 2026-01-02, not \"" + report.since + "\"");
            return ExitCode::Usage;
        }
        filter.since = *date;
    }
    // Each given output is compared with the records file through SameFile, not by spelling alone.
    for (const auto& [option, path] : {std::pair{"--pdf", report.pdfPath}, std::pair{"--csv", report.csvPath}}) {
        if (!path.empty() && SameFile(report.recordsPath, path)) {
            output.error(std::string("report: ") + option + " " + path + " is the records file " + report.recordsPath +
                         "; it would be overwritten: name another file");
            return ExitCode::Usage;
        }
    }
    // Only when a PDF is asked for; equal spelling is caught before SameFile is asked.
    if (!report.pdfPath.empty() &&
        (report.pdfPath == report.csvPath || SameFile(report.pdfPath, report.csvPath))) {
        output.error("report: --pdf and --csv name one file, " + report.pdfPath + ": name two");
        return ExitCode::Usage;
    }
    std::string unread;
    // The read is bounded by kLargestRecordsFile; on failure, unread holds the reason shown to the
    // operator.
    const auto text = ReadTextFile(report.recordsPath, unread, kLargestRecordsFile);
    if (!text) {
        output.error("report: cannot read " + report.recordsPath + ": " + unread);
        return ExitCode::Usage;
    }

    const RecordsRead read = ReadRecords(*text);
    Json skipped = Json::array();
    // What ReadRecords set aside is both noted on the terminal and listed under skipped.
    for (const std::string& note : read.notes) {
        output.note(report.recordsPath + ": " + note);
        skipped.push_back(note);
    }

    std::vector<ReportPage> pages;
    std::vector<StoredRecord> calibrations; // the CSV's
    Json listed = Json::array();
    Table table{{"Page", "Record", "Hardware ID", "Time (UTC)", "Result", "Checksum", "Corrections"}, {}};
    // Only records matching the filter count. A calibration record gets a PDF page too, and is
    // kept for the CSV.
    for (const StoredRecord& record : read.records) {
        if (!Matches(record, filter))
            continue;
        if (record.kind == StoredRecord::Kind::Calibration)
            calibrations.push_back(record);
        pages.push_back(PageOf(record, report.recordsPath, now));
        const ReportPage& page = pages.back();
        const std::string id = record.hardwareId() ? std::to_string(*record.hardwareId()) : "-";
        // Page numbers start at 1: the count of pages just after this one was added.
        table.rows.push_back({std::to_string(pages.size()), page.title, id, record.time(), page.result,
                              CheckText(record.check), CorrectionsText(record)});
        listed.push_back({{"page", pages.size()},
                          {"title", page.title},
                          {"number", page.number},
                          {"id", record.hardwareId() ? Json(*record.hardwareId()) : Json(nullptr)},
                          {"time", record.time()},
                          {"result", page.result},
                          {"line", record.lineNumber},
                          {"run", record.run().empty() ? Json(nullptr) : Json(record.run())},
                          {"checksum", CheckText(record.check)},
                          {"corrections", CorrectionsJson(record)}});
    }
    // An empty certificate helps no one: nothing is written, and the status says so.
    if (pages.empty()) {
        output.error("report: no record in " + report.recordsPath + " matches; nothing written");
        return ExitCode::Other;
    }
    // With --csv, matches without a calibration record stop the report before the PDF is written,
    // so neither file appears.
    if (!report.csvPath.empty() && calibrations.empty()) {
        output.error("report: no calibration record in " + report.recordsPath +
                     " matches; a CSV holds calibration points only, and nothing is written");
        return ExitCode::Other;
    }
    // The PDF goes first; if the CSV then fails, the PDF already written stays.
    if (!report.pdfPath.empty()) {
        if (const auto problem = writer.write(report.pdfPath, pages)) {
            output.error("report: " + report.pdfPath + ": " + *problem);
            return ExitCode::Other;
        }
    }
    // csv-rows stays null when no CSV was asked for, else counts the points table's rows.
    Json rows = nullptr;
    if (!report.csvPath.empty()) {
        const Table points = CheckedPointsTable(calibrations);
        if (const auto problem = writer.writeText(report.csvPath, CsvText(points))) {
            output.error("report: " + report.csvPath + ": " + *problem);
            return ExitCode::Other;
        }
        rows = points.rows.size();
    }
    const auto pathOrNull = [](const std::string& path) { return path.empty() ? Json(nullptr) : Json(path); };
    output.result({{"pdf", pathOrNull(report.pdfPath)},
                   {"csv", pathOrNull(report.csvPath)},
                   {"csv-rows", rows},
                   {"pages", listed},
                   {"skipped", skipped}},
                  table);
    return ExitCode::Ok;
}
