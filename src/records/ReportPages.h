#pragma once
// `report`: a page for each record, as data: which fields, tables, charts and
// texts it holds. The drawing of a page is the report writer's (src/report/); what a
// page says is decided here, in plain C++.

#include "Json.h"
#include "Table.h"
#include "Records.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct PageField {
    std::string label;
    std::string value;
};

// A block of the page: a heading, then label-value fields (in `columns` columns),
// then a table when it has a header.
struct PageSection {
    std::string heading;
    std::vector<PageField> fields;
    int columns = 1;
    Table table;
};

// The settling readings of one point, at 1 s spacing, against its reference and the
// tolerance band around it.
struct SettlingChart {
    std::string caption; // "25.0 °C", "50.0 °C (50% of span), down"
    double reference = 0;
    std::optional<double> tolerance;
    std::vector<double> asFound;
    std::vector<double> asLeft;
};

struct ReportPage {
    std::string title;   // "Calibration certificate", "Commissioning record"
    std::string number;  // "Certificate no. 24296-20260102-030405"
    std::vector<PageSection> sections;
    std::string result;  // "pass", "verified", "interrupted, no result recorded"
    bool good = false;   // the result is a pass (a calibration's: every point's too)
    std::string note;    // what the record says beside its result
    std::vector<SettlingChart> charts;
    bool signature = false; // a line for the technician's signature
    std::string signatory;  // under the line: "J. Smith, calibration technician"
    std::string source;     // "records.jsonl, line 5"
    // On every sheet of the page: "This certificate shall not be reproduced except in full."
    std::string notice;
};

// "24296-20260102-030405678-9f3a01c2": the hardware ID, the record's UTC date, its
// time to the millisecond, and the 8 hex digits that end the record's run (none in a
// record of an earlier version, which has no run): two runs in one millisecond, on
// two ports, still have numbers of their own. "unknown" for a missing ID.
std::string CertificateNumber(std::optional<std::uint32_t> hardwareId, const std::string& isoTime,
                              const std::string& run);

// `issued`: when the certificate is issued (the report's run), dated on it.
ReportPage CalibrationPage(const Json& record, std::chrono::system_clock::time_point issued);
ReportPage CommissioningPage(const StoredRecord& record);
// The page of either kind; `file` names the records' file on the page.
ReportPage PageOf(const StoredRecord& record, const std::string& file, std::chrono::system_clock::time_point issued);

// The points of calibration records for a spreadsheet: one row per point per stage
// measured (as found, as left), in the order measured. A hysteresis stands on the
// last row of its reference in its stage: the falling one of an up-and-down run.
Table PointsTable(const std::vector<Json>& records);
// The same, of records read back, with each row's "Checksum" last ("verified",
// "altered", "no checksum"): a spreadsheet shows which rows come from an altered line.
Table CheckedPointsTable(const std::vector<StoredRecord>& records);

// What writes the report's files: a PDF and a text file in the program, a fake in the
// tests.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    // Writes the pages to `path`, each on as many sheets as it needs; nothing when
    // written, else why not.
    virtual std::optional<std::string> write(const std::string& path, const std::vector<ReportPage>& pages) = 0;
    // Writes `text` (a CSV) to `path` whole or not at all; nothing when written, else why not.
    virtual std::optional<std::string> writeText(const std::string& path, const std::string& text) = 0;
};
