#pragma once
// `report`: a page for each record, as data: which fields, tables, charts and
// texts it holds. The drawing of a page is the report writer's (src/report/); what a
// page says is decided here, in plain C++.

#include "Json.h"
#include "Table.h"
#include "Records.h"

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
    std::string caption; // "25.0 °C"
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
    std::string source;     // "records.jsonl, line 5"
};

// "24296-20260102-030405678-9f3a01c2": the hardware ID, the record's UTC date, its
// time to the millisecond, and the 8 hex digits that end the record's run (none in a
// record of an earlier version, which has no run): two runs in one millisecond, on
// two ports, still have numbers of their own. "unknown" for a missing ID.
std::string CertificateNumber(std::optional<std::uint32_t> hardwareId, const std::string& isoTime,
                              const std::string& run);

ReportPage CalibrationPage(const Json& record);
ReportPage CommissioningPage(const StoredRecord& record);
// The page of either kind; `file` names the records' file on the page.
ReportPage PageOf(const StoredRecord& record, const std::string& file);

// What draws the pages: a PDF in the program, a fake in the tests.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    // Writes one page each to `path`; nothing when written, else why not.
    virtual std::optional<std::string> write(const std::string& path, const std::vector<ReportPage>& pages) = 0;
};
