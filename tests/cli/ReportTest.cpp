// report's rules without Qt: reading a record file back (pairs, lone intents, older
// lines, broken lines), which records a filter takes, what each page says, and the
// exit status of a run, with a fake in place of the PDF writer.

#include "cli/Cli.h"
#include "records/Csv.h"
#include "records/Checksum.h"
#include "records/Records.h"
#include "records/ReportPages.h"

#include "CertificateRecords.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The day the report is run: the certificates' date of issue.
const auto kIssued = std::chrono::system_clock::time_point(std::chrono::seconds(1773655200)); // 2026-03-16T10:00:00Z

// A calibration record line with no checksum: one point at 25.0, found at 25.8 (fail) and left at
// 25.0 (pass), with result pass. `extra` goes just before the closing brace, so it must start with
// a comma, as in `,"run":"T"`.
std::string CalibrationLine(const std::string& extra = "")
{
    return R"({"kind":"calibration","command":"calibrate","time":"2026-03-04T09:15:27.412Z","port":"COM5",)"
           R"("address":1,"line":"9600 8N1","id":24296,"sensor":"K","unit":"°C",)"
           R"("range":{"lower":"0.0","upper":"100.0"},"settings":{"parity":"NONE","offset":"-0.8"},)"
           R"("reference":"TC calibrator SN 1234","reference-due":"2027-03-01","by":"J. Smith",)"
           R"("ambient":"22 °C 45 %RH","tolerance":{"given":"0.2","value":0.2},)"
           R"("offset":{"before":"0.0","after":"-0.8"},"points":[{"reference":25.0,)"
           R"("as-found":{"settled":true,"mean":25.8,"spread":0.03,"count":12,"settle-seconds":10.4,)"
           R"("readings":[25.79,25.81],"error":0.8,"decision":"fail"},)"
           R"("as-left":{"settled":true,"mean":25.0,"spread":0.02,"count":12,"settle-seconds":11.0,)"
           R"("readings":[25.01,24.99],"error":0.0,"decision":"pass"}}],"trimmed":true,"note":null,)"
           R"("result":"pass")" +
           extra + "}";
}

// The intent a commissioning run writes before writing anything: the module's ID, its "before"
// values and the plan for upper. Its result is paired with it by `run`.
std::string Intent(const std::string& run, int id, const std::string& time = "2026-03-05T11:00:00.000Z")
{
    return R"({"kind":"commissioning","entry":"intent","run":")" + run + R"(","time":")" + time +
           R"(","module":"","port":"COM5","address":7,"line":"9600 8N1","id":)" + std::to_string(id) +
           R"(,"before":{"upper":"50.0"},"plan":{"upper":{"value":"100","written-as":"100.0","raw":1000}}})";
}

// The matching result: the after values and the list of what was written. Its time is fixed, so a
// test can see pairing by the record taking the intent's time instead.
std::string Result(const std::string& run, int id)
{
    return R"({"kind":"commissioning","entry":"result","run":")" + run +
           R"(","time":"2026-03-05T11:00:00.000Z","module":"","port":"COM5","address":7,"line":"9600 8N1","id":)" +
           std::to_string(id) +
           R"(,"before":{"upper":"50.0"},"after":{"upper":"100.0"},"written":["upper"],"result":"verified"})";
}

// The intent a trimming calibration writes before it writes its offset, with no points yet.
std::string CalibrationIntent(const std::string& run)
{
    return R"({"kind":"calibration","entry":"intent","command":"calibrate","run":")" + run +
           R"(","time":"2026-03-04T09:15:27.412Z","port":"COM5","address":1,"id":24296,"sensor":"K","unit":"°C",)"
           R"("tolerance":{"given":"0.2","value":0.2},"offset":{"before":"0.0","writing":"-0.8"},"points":[]})";
}

// Has neither "kind" nor "entry"; ReadRecords reads it as a commissioning result standing alone.
const std::string kLegacy =
    R"({"time":"2025-11-20T08:00:01.000Z","module":"","port":"COM3","address":2,"line":"9600 8N1","id":11111,)"
    R"("before":{"sensor":"PT100"},"after":{"sensor":"4~20mA"},"written":["sensor"],"result":"verified"})";

// One record as a test sees it: kind, where it starts, and how complete it is.
struct Seen {
    char kind;         // 'c' calibration, 'm' commissioning
    std::size_t line;  // where it starts
    // Whether the record has an intent line.
    bool hasIntent;
    // An intent that never got its result.
    bool interrupted;
    // Lets EXPECT_EQ compare vectors of Seen.
    bool operator==(const Seen& o) const
    {
        return kind == o.kind && line == o.line && hasIntent == o.hasIntent && interrupted == o.interrupted;
    }
};
// Prints a Seen in failure messages, for example "m@1 intent interrupted".
std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << s.kind << "@" << s.line << (s.hasIntent ? " intent" : "") << (s.interrupted ? " interrupted" : "");
}

struct ReadCase {
    const char* label;
    std::vector<std::string> lines;
    std::vector<Seen> records;
    // How many skipped-line notes the read gives.
    std::size_t notes;
};

// gtest prints a parameter through PrintTo, so failures name the case by its label.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.label;
}

class ReadingRecords : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadingRecords, PairsByRunAndSkipsWhatIsNoRecord)
{
    // Every line gets "\n", the last one too.
    std::string text;
    for (const auto& line : GetParam().lines)
        text += line + "\n";
    const RecordsRead read = ReadRecords(text);
    std::vector<Seen> seen;
    // Lines number from 1, and a paired record takes the line of its intent.
    for (const auto& r : read.records)
        seen.push_back({r.kind == StoredRecord::Kind::Calibration ? 'c' : 'm', r.lineNumber, !r.intent.is_null(),
                        r.interrupted()});
    EXPECT_EQ(seen, GetParam().records);
    EXPECT_EQ(read.notes.size(), GetParam().notes) << (read.notes.empty() ? "" : read.notes.front());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadingRecords,
    testing::Values(
        ReadCase{"calibration", {CalibrationLine()}, {{'c', 1, false, false}}, 0},
        ReadCase{"intent_then_result", {Intent("A", 1), Result("A", 1)}, {{'m', 1, true, false}}, 0},
        ReadCase{"lone_intent_is_interrupted", {Intent("A", 1)}, {{'m', 1, true, true}}, 0},
        ReadCase{"line_without_kind_is_a_result", {kLegacy}, {{'m', 1, false, false}}, 0},
        ReadCase{"broken_line_skipped_with_a_note",
                 {CalibrationLine(), R"({"kind":"commissioning","entry":"int)", kLegacy},
                 {{'c', 1, false, false}, {'m', 3, false, false}},
                 1},
        // A fleet on two ports: the runs end in another order than they began.
        ReadCase{"interleaved_runs",
                 {Intent("A", 1), Intent("B", 2), Result("B", 2), Result("A", 1)},
                 {{'m', 1, true, false}, {'m', 2, true, false}},
                 0},
        ReadCase{"result_of_an_unknown_run_stands_alone",
                 {Intent("A", 1), Result("Z", 1)},
                 {{'m', 1, true, true}, {'m', 2, false, false}},
                 0},
        // A calibration that trims keeps an intent first, paired as a commissioning run's.
        ReadCase{"calibration_intent_then_result",
                 {CalibrationIntent("T"), CalibrationLine(R"(,"run":"T")"), CalibrationLine()},
                 {{'c', 1, true, false}, {'c', 3, false, false}},
                 0},
        ReadCase{"calibration_killed_after_its_intent",
                 {CalibrationIntent("T"), kLegacy},
                 {{'c', 1, true, true}, {'m', 2, false, false}},
                 0},
        ReadCase{"blank_lines_crlf_and_other_kinds",
                 {"", CalibrationLine() + "\r", "   ", R"({"kind":"maintenance"})", "[1,2]", "null"},
                 {{'c', 2, false, false}},
                 3},
        // Another program's lines, JSON or not, among the records: no page for them.
        ReadCase{"foreign_lines_are_no_records",
                 {"{}", "2026-03-05 11:00:00 INFO collector started", R"({"kind":"calibration"})",
                  R"({"kind":"calibration","command":"check","points":{}})",
                  R"({"kind":"commissioning","entry":"intent"})",
                  R"({"kind":"commissioning","entry":"result"})", R"({"level":"info","msg":"ok"})", CalibrationLine()},
                 {{'c', 8, false, false}},
                 7}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ReadingRecords, EachLineSkippedIsNamedWithWhatItLacks)
{
    // A record, then three lines skipped for three different reasons.
    const RecordsRead read =
        ReadRecords(CalibrationLine() + "\n{}\n" + R"({"kind":"calibration","time":"2026-03-05T10:00:00.000Z"})" +
                    "\nnot json\n");
    ASSERT_EQ(read.records.size(), 1u);
    // "{}" has no "kind", so it is taken for an older result and found lacking "result". A
    // calibration line is first checked for "command".
    EXPECT_EQ(read.notes, (std::vector<std::string>{"line 2: not a record (it has no \"result\"), skipped",
                                                    "line 3: not a record (it has no \"command\"), skipped",
                                                    "line 4: not a JSON record, skipped"}));
}

TEST(ReadingRecords, AResultTakesItsIntentsPlaceAndTime)
{
    // Intent A starts earlier than its result's time; intent B never gets a result.
    const RecordsRead read = ReadRecords(Intent("A", 24296, "2026-03-05T10:59:58.000Z") + "\n" +
                                         Intent("B", 1) + "\n" + Result("A", 24296) + "\n");
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[0].hardwareId(), 24296u);
    EXPECT_EQ(read.records[0].time(), "2026-03-05T10:59:58.000Z"); // the run's start
    // The result's fields are reached through the record's line, while the record reports the
    // intent's time.
    EXPECT_EQ(read.records[0].line["after"]["upper"], "100.0");
    EXPECT_TRUE(read.records[1].interrupted());
}

struct FilterCase {
    const char* label;
    RecordFilter filter;
    std::vector<std::size_t> lines; // the records taken, by their first line
};

void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << c.label;
}

class FilteringRecords : public testing::TestWithParam<FilterCase> {};

TEST_P(FilteringRecords, TakesTheModuleAndTheDaysAsked)
{
    // 24296 on 2026-03-04, 11111 on 2025-11-20, 24296 on 2026-03-05, a record with no time or ID.
    const RecordsRead read = ReadRecords(CalibrationLine() + "\n" + kLegacy + "\n" + Intent("A", 24296) + "\n" +
                                         R"({"kind":"calibration","command":"check","points":[]})" + "\n");
    std::vector<std::size_t> taken;
    for (const auto& record : read.records) {
        if (Matches(record, GetParam().filter))
            taken.push_back(record.lineNumber);
    }
    EXPECT_EQ(taken, GetParam().lines);
}

// The since day is inclusive: the first calibration is taken from its own day on, but not from the
// next day. A record with no time or ID is taken only with no filter. "both" needs the ID and the
// day together, and 11111's older line fails the day.
INSTANTIATE_TEST_SUITE_P(Filters, FilteringRecords,
                         testing::Values(FilterCase{"none", {}, {1, 2, 3, 4}},
                                         FilterCase{"by_id", {24296u, ""}, {1, 3}},
                                         FilterCase{"unknown_id", {99u, ""}, {}},
                                         FilterCase{"since_the_day_itself", {std::nullopt, "2026-03-04"}, {1, 3}},
                                         FilterCase{"since_the_next_day", {std::nullopt, "2026-03-05"}, {3}},
                                         FilterCase{"both", {11111u, "2026-01-01"}, {}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ReportArguments, DatesAndHardwareIds)
{
    // One text is tried both as a date and as a hardware ID. Eight digits parse as an ID but not
    // as a date, which needs dashes and two-digit month and day. February 29 passes only in a leap
    // year. "0x" alone, a sign, an empty text, and a number beyond 32 bits (99999999999 >
    // 4294967295) are not IDs.
    const struct {
        const char* text;
        bool date;
        std::optional<std::uint32_t> id;
    } cases[] = {
        {"2026-03-04", true, std::nullopt}, {"2024-02-29", true, std::nullopt}, {"2025-02-29", false, std::nullopt},
        {"2026-13-01", false, std::nullopt}, {"2026-3-4", false, std::nullopt}, {"20260304", false, 20260304u},
        {"24296", false, 24296u},           {"0x5EE8", false, 0x5EE8u},        {"0x", false, std::nullopt},
        {"-1", false, std::nullopt},        {"", false, std::nullopt},          {"99999999999", false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDate(c.text).has_value(), c.date) << c.text;
        EXPECT_EQ(ParseHardwareId(c.text), c.id) << c.text;
    }
}

// Two runs in the same second, even in the same millisecond on two ports, have
// certificates of their own.
TEST(ReportPages, CertificateNumberIsTheIdTheMillisecondAndTheRun)
{
    const std::string time = "2026-03-04T09:15:27.412Z";
    // The number is built from the ID, the time's date and clock digits with milliseconds, then
    // the run's last dash-separated part when it has one. Two runs that differ only by port
    // therefore differ by that last part. A missing ID shows as "unknown", and an empty time as
    // "undated".
    const struct {
        std::optional<std::uint32_t> id;
        std::string time;
        std::string run;
        std::string number;
    } cases[] = {
        {24296u, time, "2026-03-04T09:15:27.412Z-COM5-1-9f3a01c2", "24296-20260304-091527412-9f3a01c2"},
        {24296u, time, "2026-03-04T09:15:27.412Z-COM6-1-00c0ffee", "24296-20260304-091527412-00c0ffee"},
        {24296u, "2026-03-04T09:15:27.981Z", "", "24296-20260304-091527981"}, // a record without a run
        {std::nullopt, time, "-", "unknown-20260304-091527412"},
        {7u, "", "", "7-undated"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CertificateNumber(c.id, c.time, c.run), c.number) << c.run;
}

// The texts of a page, one string, to look for what it must say.
std::string AllText(const ReportPage& page)
{
    // Flattens a page in reading order: fields as "label: value", each table cell followed by " |
    // ", and the result as "Result: ...". Tests can then search for a fragment of a line. The
    // notice, signatory and source are not included.
    std::ostringstream text;
    text << page.title << "\n" << page.number << "\n";
    for (const auto& section : page.sections) {
        text << section.heading << "\n";
        for (const auto& field : section.fields)
            text << field.label << ": " << field.value << "\n";
        for (const auto& cell : section.table.header)
            text << cell << " | ";
        text << "\n";
        for (const auto& row : section.table.rows) {
            for (const auto& cell : row)
                text << cell << " | ";
            text << "\n";
        }
    }
    text << "Result: " << page.result << "\n" << page.note << "\n";
    return text.str();
}

// Returns the first section with that heading, or nullptr when the page has none.
const PageSection* SectionOf(const ReportPage& page, const std::string& heading)
{
    for (const auto& section : page.sections) {
        if (section.heading == heading)
            return &section;
    }
    return nullptr;
}

TEST(ReportPages, ACalibrationCertificateSaysWhatCalibrationPracticeAsks)
{
    // CalibrationLine has no run, so only the number's part up to the seconds is checked.
    const ReportPage page = CalibrationPage(Json::parse(CalibrationLine()), kIssued);
    const std::string text = AllText(page);
    for (const char* wanted : {"Certificate no. 24296-20260304-091527", "Hardware ID: 24296", "Sensor: K",
                               "Range: 0.0 to 100.0 °C", "Port: COM5, address 1, 9600 8N1",
                               "Reference instrument: TC calibrator SN 1234", "Reference due: 2027-03-01",
                               "Technician: J. Smith", "Ambient: 22 °C 45 %RH", "Tolerance: ±0.2 °C",
                               "Offset: as found 0.0, as left -0.8", "parity  校验: NONE", "Result: pass"})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << " in\n" << text;

    const PageSection* points = SectionOf(page, "As found and as left");
    ASSERT_NE(points, nullptr);
    // Means and spreads show two places. The error is signed: 25.8 - 25.0 gives "+0.80". Settling
    // time ends in " s", and every row shows the tolerance with its unit.
    const std::vector<std::vector<std::string>> rows = {
        {"25.0", "as found", "25.80", "0.03", "12", "10.4 s", "+0.80", "±0.2 °C", "fail"},
        {"25.0", "as left", "25.00", "0.02", "12", "11.0 s", "+0.00", "±0.2 °C", "pass"}};
    EXPECT_EQ(points->table.rows, rows);
    EXPECT_TRUE(page.good);
    EXPECT_TRUE(page.signature);

    // One chart per point with readings, holding the raw readings of each stage.
    ASSERT_EQ(page.charts.size(), 1u);
    EXPECT_EQ(page.charts[0].reference, 25.0);
    EXPECT_EQ(page.charts[0].tolerance, 0.2);
    EXPECT_EQ(page.charts[0].asFound, (std::vector<double>{25.79, 25.81}));
    EXPECT_EQ(page.charts[0].asLeft, (std::vector<double>{25.01, 24.99}));
}

TEST(ReportPages, ACheckHasNoAsLeftRowAndAPointThatDidNotSettleSaysSo)
{
    // The record becomes a check, with a tolerance given as a percentage and one point that never
    // settled.
    Json record = Json::parse(CalibrationLine());
    record["command"] = "check";
    record["tolerance"] = {{"given", "0.25%"}, {"value", 0.25}};
    record["points"] = Json::parse(R"([{"reference":0,"as-found":{"settled":false,"mean":null,"count":3,
        "readings":[0.4,0.9],"decision":"did not settle"}}])");
    record["result"] = "did not settle";
    const ReportPage page = CalibrationPage(record, kIssued);
    const PageSection* points = SectionOf(page, "As found and as left");
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->table.rows.size(), 1u);
    // A null mean and a missing spread, settling time and error show "-". A check has no as-left
    // stage, so there is one row.
    EXPECT_EQ(points->table.rows[0],
              (std::vector<std::string>{"0.0", "as found", "-", "-", "3", "-", "-", "±0.25 °C", "did not settle"}));
    EXPECT_NE(AllText(page).find("Tolerance: ±0.25 °C (0.25% of span)"), std::string::npos) << AllText(page);
    EXPECT_FALSE(page.good);
    EXPECT_EQ(page.result, "did not settle");

    // Once a settling time is recorded, the column says how long it waited, not a time in which
    // the point settled.
    record["points"][0]["as-found"]["settle-seconds"] = 4.0;
    const auto row = SectionOf(CalibrationPage(record, kIssued), "As found and as left")->table.rows[0];
    EXPECT_EQ(row[5], "not in 4.0 s") << "a point that did not settle never says it settled";
}

// The certificate's result: a pass only when the record says so and every point's
// last stage passed; an interrupted run says so in place of a result.
TEST(ReportPages, NoGreenPassForWhatWasNotMeasuredAndPassed)
{
    const struct {
        const char* label;
        const char* points;
        const char* result;
        const char* shown;
        bool good;
    } cases[] = {
        {"measured and passed", R"([{"reference":25,"as-found":{"decision":"pass"}}])", "pass", "pass", true},
        {"interrupted", R"([{"reference":25,"as-found":{"decision":"pass"}},
                            {"reference":25,"as-found":{"decision":"not measured"}}])",
         "interrupted", "interrupted before every point was measured, no result", false},
        {"a pass beside a point not measured", R"([{"reference":25,"as-found":{"decision":"pass"}},
                            {"reference":25,"as-found":{"decision":"not measured"}}])",
         "pass", "no result: not every point was measured and passed", false},
        {"as left not measured", R"([{"reference":25,"as-found":{"decision":"fail"},
                                      "as-left":{"decision":"not measured"}}])",
         "not measured", "not measured", false},
        {"no points", "[]", "pass", "no result: not every point was measured and passed", false},
    };
    // A pass the record claims is overruled when a point's last stage was not measured. An
    // interrupted record says so. An empty points list never passes.
    for (const auto& c : cases) {
        Json record = Json::parse(CalibrationLine());
        record["points"] = Json::parse(c.points);
        record["result"] = c.result;
        const ReportPage page = CalibrationPage(record, kIssued);
        EXPECT_EQ(page.result, c.shown) << c.label;
        EXPECT_EQ(page.good, c.good) << c.label;
        // One row is expected per point, plus one when an as-left stage appears; here at most one
        // point has one.
        EXPECT_EQ(SectionOf(page, "As found and as left")->table.rows.size(),
                  record["points"].size() + (record["points"].dump().find("as-left") != std::string::npos))
            << c.label << ": every point asked for has its row";
        EXPECT_TRUE(page.charts.empty()) << c.label << ": no readings, no chart";
    }

    // A calibration intent with no result: the run stopped after it set out to write the offset.
    const RecordsRead killed = ReadRecords(CalibrationIntent("T") + "\n");
    ASSERT_EQ(killed.records.size(), 1u);
    const ReportPage page = PageOf(killed.records[0], "r.jsonl", kIssued);
    EXPECT_EQ(page.result, "interrupted, no result recorded");
    EXPECT_FALSE(page.good);
    const std::string text = AllText(page);
    // The page says the offset was being written and asks for it to be read.
    for (const char* wanted : {"Offset: as found 0.0, being written -0.8 when the run ended", "Read the offset"})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << " in\n" << text;
}

TEST(ReportPages, TheCertificateSaysWhichSpanAndAnOverdueReference)
{
    Json record = Json::parse(CalibrationLine());
    // A current signal scaled to an engineering range. The tolerance's percentage is taken of the
    // signal's span: 0.25% of 20 - 4 = 16 mA is 0.04 mA.
    record["unit"] = "mA";
    record["sensor"] = "4~20mA";
    record["range"] = {{"lower", "4"}, {"upper", "20"}};
    record["scale"] = {{"lower", "0.0"}, {"upper", "1000.0"}};
    record["tolerance"] = Json::parse(R"({"given":"0.25%","value":0.04,"span":{"of":"signal","lower":4,"upper":20}})");
    // The page says the reference was overdue and names the option that allowed its use.
    record["reference-overdue"] = true;
    const std::string text = AllText(CalibrationPage(record, kIssued));
    for (const char* wanted : {"Range: 4 to 20 mA", "Scaled to: 0.0 to 1000.0",
                               "Tolerance: ±0.04 mA (0.25% of the signal's span 4.0 to 20.0 mA)",
                               "Reference due: 2027-03-01 (overdue: used with --allow-overdue-reference)"})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << " in\n" << text;

    // A span of the range limits is worded "the span", not "the signal's span".
    record["tolerance"]["span"] = {{"of", "range limits"}, {"lower", 0}, {"upper", 100}};
    EXPECT_NE(AllText(CalibrationPage(record, kIssued)).find("(0.25% of the span 0.0 to 100.0 mA)"), std::string::npos);
}

// The record of a 5-point run up and down, as found and as left, with every field a
// certificate shows (tests/cli/records/certificate.jsonl: its intent line, then the run).
Json CertificateRecord()
{
    // Read through ReadRecords so the intent line pairs with its run. EXPECT rather than ASSERT,
    // because this helper returns a value; an empty Json comes back when nothing was read.
    const RecordsRead read = ReadRecords(kCertificateRecords);
    EXPECT_TRUE(read.notes.empty()) << read.notes.front();
    EXPECT_EQ(read.records.size(), 1u);
    return read.records.empty() ? Json() : read.records.front().main();
}

// Section headings in page order.
std::vector<std::string> Headings(const ReportPage& page)
{
    std::vector<std::string> headings;
    for (const auto& section : page.sections)
        headings.push_back(section.heading);
    return headings;
}

TEST(ReportPages, ACertificateShowsTheUnitTheReferenceTheDatesAndTheSignatory)
{
    const ReportPage page = CalibrationPage(CertificateRecord(), kIssued);
    // This record has a run, so the number ends with the run's last part.
    EXPECT_EQ(page.number, "Certificate no. 24296-20260304-091527412-9f3a01c2");
    EXPECT_NE(page.notice.find("not be reproduced except in full"), std::string::npos) << page.notice;
    // Warnings, Condition and Hysteresis appear only because this record has those fields; the
    // older line's page has none of them.
    EXPECT_EQ(Headings(page), (std::vector<std::string>{"Module", "Reference and conditions", "Dates", "Warnings",
                                                         "Condition", "Settings as left", "As found and as left",
                                                         "Hysteresis"}));
    const std::string text = AllText(page);
    // TUR is tolerance over reference uncertainty: 0.2 / 0.08 = 2.5, below 4:1, hence the warning.
    // "Issued" is kIssued's day, not the day of calibration.
    for (const char* wanted :
         {"Hardware ID: 24296", "Tag: TT-101", "Sensor: PT100", "Range: 0.0 to 100.0 °C",
          "Location: Boiler house, cabinet 3", "Customer: Northfield Water, \"East\" works",
          "Reference instrument: Dry-block calibrator 9170", "Reference serial: B23-0417",
          "Reference certificate: CAL-2025-11873", "Reference due: 2027-03-01", "Reference uncertainty: ±0.08 °C",
          "TUR: 2.5:1 (tolerance to uncertainty)",
          "Warning: the tolerance is only 2.5 times the reference's uncertainty (below 4:1)",
          "Procedure: velt4410 comparison procedure, version 1.5.0",
          "Method: calibrate: as found, offset trim, as left; each point rising, then falling",
          "Technician: J. Smith", "Role: Calibration technician", "Ambient: 22 °C 45 %RH",
          "Calibrated (UTC): 2026-03-04T09:15:27.412Z", "Issued (UTC): 2026-03-16",
          "Next calibration recommended by: 2027-03-04", "As received: out of tolerance", "Adjusted: yes",
          "As returned: in tolerance", "Offset: as found 0.0, as left -0.25", "Result: pass, within uncertainty"})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << " in\n" << text;
    // The signatory is the technician followed by the role.
    EXPECT_EQ(page.signatory, "J. Smith, Calibration technician");
    EXPECT_TRUE(page.good);
}

TEST(ReportPages, ACertificateTablesEveryPointBothWaysAndTheHysteresis)
{
    const ReportPage page = CalibrationPage(CertificateRecord(), kIssued);
    const PageSection* points = SectionOf(page, "As found and as left");
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->table.header,
              (std::vector<std::string>{"Reference (°C)", "% of span", "Direction", "Stage", "Mean", "Spread",
                                        "Readings", "Settled in", "Error", "Tolerance", "Uncertainty", "Decision"}));
    // Five points rising and four falling, the top point not repeated, each measured as found and
    // as left.
    ASSERT_EQ(points->table.rows.size(), 18u); // 9 points, as found and as left
    // Rows 8 and 9 are the top point's two stages; row 10 is the first falling point.
    const std::vector<std::vector<std::string>> topAndBack = {
        {"100.0", "100", "up", "as found", "100.31", "0.02", "8", "6.0 s", "+0.31", "±0.2 °C", "±0.08 °C", "fail"},
        {"100.0", "100", "up", "as left", "100.15", "0.02", "8", "6.0 s", "+0.15", "±0.2 °C", "±0.08 °C",
         "pass, within uncertainty"},
        {"75.0", "75", "down", "as found", "75.30", "0.02", "8", "6.0 s", "+0.30", "±0.2 °C", "±0.08 °C", "fail"},
    };
    EXPECT_EQ(std::vector<std::vector<std::string>>(points->table.rows.begin() + 8, points->table.rows.begin() + 11),
              topAndBack);
    // The first point's as-found error is outside tolerance but within uncertainty.
    EXPECT_EQ(points->table.rows[0].back(), "fail, within uncertainty");

    const PageSection* hysteresis = SectionOf(page, "Hysteresis");
    ASSERT_NE(hysteresis, nullptr);
    EXPECT_EQ(hysteresis->table.header, (std::vector<std::string>{"Reference (°C)", "% of span", "Stage",
                                                                   "Falling minus rising", "Limit", "Decision"}));
    ASSERT_EQ(hysteresis->table.rows.size(), 8u); // 4 references measured both ways, as found and as left
    // Falling minus rising, as found, is 50.36 - 50.24 = +0.12, beyond the 0.1 °C limit.
    EXPECT_EQ(hysteresis->table.rows[4], (std::vector<std::string>{"50.0", "50", "as found", "+0.12", "0.1 °C", "fail"}));
    EXPECT_EQ(hysteresis->table.rows[5], (std::vector<std::string>{"50.0", "50", "as left", "+0.04", "0.1 °C", "pass"}));

    // Nine points give nine charts. Index 6 is the second falling point, 50.
    ASSERT_EQ(page.charts.size(), 9u); // one a point measured
    EXPECT_EQ(page.charts[6].caption, "50.0 °C (50% of span), down");
    EXPECT_EQ(page.charts[6].asLeft.size(), 7u);
}

// What older records lack is not on their page: no empty rows, no extra columns.
TEST(ReportPages, AnOlderRecordKeepsItsPage)
{
    // CalibrationLine lacks every newer field.
    const ReportPage page = CalibrationPage(Json::parse(CalibrationLine()), kIssued);
    EXPECT_EQ(Headings(page), (std::vector<std::string>{"Module", "Reference and conditions", "Dates",
                                                         "Settings as left", "As found and as left"}));
    std::vector<std::string> labels;
    for (const auto& field : page.sections[0].fields)
        labels.push_back(field.label);
    // Only fields the record has are listed: no empty Tag or Customer rows.
    EXPECT_EQ(labels, (std::vector<std::string>{"Hardware ID", "Sensor", "Range", "Port"}));
    // No % of span, Direction or Uncertainty columns.
    EXPECT_EQ(SectionOf(page, "As found and as left")->table.header,
              (std::vector<std::string>{"Reference (°C)", "Stage", "Mean", "Spread", "Readings", "Settled in", "Error",
                                        "Tolerance", "Decision"}));
    const std::string text = AllText(page);
    for (const char* absent : {"Tag", "Customer", "Reference serial", "TUR", "Method", "Role", "Next calibration"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << " in\n" << text;
    // The issue date comes from kIssued, so older records show it too.
    EXPECT_NE(text.find("Issued (UTC): 2026-03-16"), std::string::npos) << text;
    // No role, so the signatory is the name alone.
    EXPECT_EQ(page.signatory, "J. Smith");
}

// Green only when every point's last stage passed, within uncertainty or not, and no
// hysteresis is beyond its limit as left.
TEST(ReportPages, APassWithinUncertaintyIsAPassAndAHysteresisFailIsNot)
{
    const struct {
        const char* label;
        const char* points;
        const char* hysteresis;
        const char* result;
        const char* shown;
        bool good;
    } cases[] = {
        {"pass within uncertainty as left",
         R"([{"reference":0,"as-found":{"decision":"fail"},"as-left":{"decision":"pass, within uncertainty"}}])", "[]",
         "pass, within uncertainty", "pass, within uncertainty", true},
        {"fail within uncertainty as left",
         R"([{"reference":0,"as-found":{"decision":"fail"},"as-left":{"decision":"fail, within uncertainty"}}])", "[]",
         "fail, within uncertainty", "fail, within uncertainty", false},
        {"a pass beside a fail within uncertainty",
         R"([{"reference":0,"as-found":{"decision":"pass"}},{"reference":0,"as-found":{"decision":"fail, within uncertainty"}}])",
         "[]", "pass", "no result: not every point was measured and passed", false},
        {"a hysteresis beyond its limit as left",
         R"([{"reference":0,"as-found":{"decision":"pass"}}])",
         R"([{"reference":0,"as-found":{"value":0.3,"decision":"fail"},"as-left":{"value":0.3,"decision":"fail"}}])",
         "pass", "no result: a hysteresis is beyond its limit", false},
        {"a hysteresis beyond its limit as found only, mended",
         R"([{"reference":0,"as-found":{"decision":"pass"}}])",
         R"([{"reference":0,"as-found":{"value":0.3,"decision":"fail"},"as-left":{"value":0.02,"decision":"pass"}}])",
         "pass", "pass", true},
        {"a hysteresis not judged", R"([{"reference":0,"as-found":{"decision":"pass"}}])",
         R"([{"reference":0,"as-found":{"value":0.3,"decision":"not judged"}}])", "pass", "pass", true},
    };
    // A "pass, within uncertainty" as left is green; a "fail, within uncertainty" is not. A
    // hysteresis failing as left blocks the pass. One failing only as found and passing as left
    // does not block it, and "not judged" never blocks.
    for (const auto& c : cases) {
        Json record = Json::parse(CalibrationLine());
        record["points"] = Json::parse(c.points);
        record["hysteresis"] = Json::parse(c.hysteresis);
        record["result"] = c.result;
        const ReportPage page = CalibrationPage(record, kIssued);
        EXPECT_EQ(page.result, c.shown) << c.label;
        EXPECT_EQ(page.good, c.good) << c.label;
    }
}

TEST(Csv, FieldsAreQuotedOnlyWhenTheyMustBe)
{
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"25.0 °C", "25.0 °C"},
        {" spaced ", " spaced "},
        {"pass, within uncertainty", "\"pass, within uncertainty\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"a\r\nb", "\"a\r\nb\""},
    };
    // A field is quoted only for a comma, a quote, CR or LF, and quotes inside are doubled.
    // Spaces, empty text and non-ASCII are kept as they are.
    for (const auto& c : cases)
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
    // Rows end in CR LF, and an empty field leaves nothing between its commas.
    EXPECT_EQ(CsvText(Table{{"Tag", "Customer"}, {{"TT-101", "Northfield Water, \"East\" works"}, {"", "°C"}}}),
              "Tag,Customer\r\nTT-101,\"Northfield Water, \"\"East\"\" works\"\r\n,°C\r\n");
}

TEST(ReportPoints, ARowPerPointAndStageWithTheHysteresisOnTheFallingRow)
{
    // The certificate record and an older record, in one table.
    const Table table = PointsTable({CertificateRecord(), Json::parse(CalibrationLine())});
    // The 7 run columns below, then 11 more: stage, direction, reference, percent, mean, error,
    // tolerance, uncertainty, decision, hysteresis and its decision, as the values show.
    ASSERT_EQ(table.header.size(), 18u);
    // Nine points times two stages from the first record, one point times two from the second.
    ASSERT_EQ(table.rows.size(), 18u + 2u);
    // Certificate number, run, time, ID, tag, sensor and unit, repeated on every row of the run.
    const std::vector<std::string> run{"24296-20260304-091527412-9f3a01c2", "2026-03-04T09:15:27.412Z-COM5-1-9f3a01c2",
                                       "2026-03-04T09:15:27.412Z", "24296", "TT-101", "PT100", "°C"};
    // A row of the certificate record: the run columns followed by `rest`.
    const auto row = [&](std::vector<std::string> rest) {
        std::vector<std::string> whole = run;
        whole.insert(whole.end(), rest.begin(), rest.end());
        return whole;
    };
    // 50 up, then 50 down: the hysteresis of each stage on the falling row.
    EXPECT_EQ(table.rows[4], row({"as found", "up", "50.0", "50", "50.24", "0.24", "0.2", "0.08",
                                  "fail, within uncertainty", "", ""}));
    // The falling 50 carries the hysteresis, 50.36 - 50.24 = 0.12 as found, together with its
    // decision.
    EXPECT_EQ(table.rows[12], row({"as found", "down", "50.0", "50", "50.36", "0.36", "0.2", "0.08", "fail", "0.12",
                                   "fail"}));
    EXPECT_EQ(table.rows[13], row({"as left", "down", "50.0", "50", "50.03", "0.03", "0.2", "0.08", "pass", "0.04",
                                   "pass"}));
    // The top point is measured once: no hysteresis there.
    EXPECT_EQ(table.rows[9], row({"as left", "up", "100.0", "100", "100.15", "0.15", "0.2", "0.08",
                                  "pass, within uncertainty", "", ""}));
    // Column 16 is the hysteresis. It is set on 4 falling references times 2 stages.
    std::size_t withHysteresis = 0;
    for (const auto& r : table.rows)
        withHysteresis += !r[16].empty();
    EXPECT_EQ(withHysteresis, 8u);

    // An older record: what it lacks is left empty.
    EXPECT_EQ(table.rows[18], (std::vector<std::string>{"24296-20260304-091527412", "", "2026-03-04T09:15:27.412Z",
                                                        "24296", "", "K", "°C", "as found", "", "25.0", "", "25.8",
                                                        "0.8", "0.2", "", "fail", "", ""}));
    EXPECT_EQ(table.rows[19][7], "as left");

    // In the CSV, only the decision that contains a comma is quoted.
    const std::string csv = CsvText(table);
    EXPECT_NE(csv.find(",fail,0.12,fail\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",\"fail, within uncertainty\",0.02,pass\r\n"), std::string::npos) << csv;
}

TEST(ReportPages, ARecordMissingItsFieldsStillMakesAPage)
{
    // Three lines: one with almost nothing, one with fields of the wrong types, and one with a
    // negative ID. Each still yields a page showing "-" and an unknown, undated number.
    for (const char* line : {R"({"kind":"calibration"})",
                             R"({"kind":"calibration","points":[{},{"reference":"x"},7],"tolerance":5,"range":[]})",
                             R"({"kind":"calibration","settings":[],"offset":null,"id":-4})"}) {
        const ReportPage page = CalibrationPage(Json::parse(line), kIssued);
        EXPECT_EQ(page.result, "-") << line;
        EXPECT_NE(page.number.find("unknown-undated"), std::string::npos) << line;
    }
    // A commissioning record whose line is an empty object.
    StoredRecord empty;
    empty.line = Json::parse("{}");
    EXPECT_EQ(CommissioningPage(empty).result, "-");
}

// A line edited by hand: the later fields of the wrong kinds are left out or shown as
// they are, and the page and the CSV are still made.
TEST(ReportPages, LaterFieldsOfTheWrongKindStillMakeAPageAndRows)
{
    // Every later field has a wrong type, and there is a reference of 1e300 and a point that is
    // just a number.
    const Json record = Json::parse(R"({"kind":"calibration","warnings":"x","hysteresis":[1,{"reference":"a"}],
        "condition":[],"tur":"high","uncertainty":7,"next-calibration":5,"tag":["a"],
        "points":[{"reference":1e300,"percent":"x","direction":5,"as-found":{"uncertainty":"u","decision":"pass"}},
                  3]})");
    const ReportPage page = CalibrationPage(record, kIssued);
    EXPECT_EQ(page.result, "-");
    EXPECT_FALSE(page.good);
    // Hysteresis gets a section because the field is an array, even with bad entries; Warnings and
    // Condition do not.
    EXPECT_EQ(Headings(page), (std::vector<std::string>{"Module", "Reference and conditions", "Dates",
                                                         "Settings as left", "As found and as left", "Hysteresis"}));
    // Only the record's first point makes a row. The null, the array and the point 3 make none.
    const Table rows = PointsTable({record, Json(nullptr), Json::parse("[]")});
    ASSERT_EQ(rows.rows.size(), 1u);
    // Column 15 is the decision.
    EXPECT_EQ(rows.rows[0][15], "pass");
}

TEST(ReportPages, ACommissioningPageShowsBeforePlanWrittenAndAfter)
{
    // A paired run A, a lone intent B and kLegacy give three records.
    const RecordsRead read =
        ReadRecords(Intent("A", 24296) + "\n" + Result("A", 24296) + "\n" + Intent("B", 24297) + "\n" + kLegacy);
    ASSERT_EQ(read.records.size(), 3u);

    const ReportPage done = CommissioningPage(read.records[0]);
    // A commissioning page is numbered by its run.
    EXPECT_EQ(done.number, "Run A");
    EXPECT_EQ(done.result, "verified");
    EXPECT_TRUE(done.good);
    const PageSection* table = SectionOf(done, "Before and after");
    ASSERT_NE(table, nullptr);
    // Each row is a parameter's label, its before value, the planned value as written, whether it
    // was written, and its after value.
    EXPECT_EQ(table->table.rows,
              (std::vector<std::vector<std::string>>{{"upper  物理量设置 上限", "50.0", "100.0", "yes", "100.0"}}));

    const ReportPage interrupted = CommissioningPage(read.records[1]);
    EXPECT_EQ(interrupted.result, "interrupted, no result recorded");
    EXPECT_FALSE(interrupted.good);
    // Never written and with no after value: the written column is empty and the after column
    // shows "-".
    EXPECT_EQ(SectionOf(interrupted, "Before and after")->table.rows,
              (std::vector<std::vector<std::string>>{{"upper  物理量设置 上限", "50.0", "100.0", "", "-"}}));

    const ReportPage older = CommissioningPage(read.records[2]);
    EXPECT_EQ(older.result, "verified");
    // kLegacy has no plan, so the plan column shows "-"; before and after come from the line
    // itself.
    EXPECT_EQ(SectionOf(older, "Before and after")->table.rows,
              (std::vector<std::vector<std::string>>{{"sensor  传感器类型", "PT100", "-", "yes", "4~20mA"}}));
}

// The line with its checksum added, or "" when SealedLine gives none.
std::string Sealed(const std::string& line)
{
    return SealedLine(Json::parse(line)).value_or("");
}

// `text` with the first `from` replaced by `to`.
std::string Edited(std::string text, const std::string& from, const std::string& to)
{
    // A missing `from` is flagged by the EXPECT, and the text is returned unchanged rather than
    // replaced at npos.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The line a technician would be tempted to edit: a run that failed as left, made a pass.
TEST(ReportPages, AnAlteredRecordIsNeverShownAsAPass)
{
    // The run now fails as left and as a whole, and is not sealed yet.
    const std::string failed = Edited(Edited(CalibrationLine(R"(,"run":"T")"), R"("decision":"pass"}}])",
                                             R"("decision":"fail"}}])"),
                                      R"("result":"pass")", R"("result":"fail")");
    // Sealed as a fail, then edited back to a pass, so content and checksum disagree.
    const std::string madeAPass =
        Edited(Edited(Sealed(failed), R"("decision":"fail"}}])", R"("decision":"pass"}}])"), R"("result":"fail")",
               R"("result":"pass")");
    // A sealed result whose after value is changed.
    const std::string resultEdited =
        Edited(Sealed(Result("A", 24296)), R"("after":{"upper":"100.0"})", R"("after":{"upper":"100.5"})");
    const struct {
        const char* label;
        std::string lines;
        std::string result;
        bool good;
        std::string source;
    } cases[] = {
        {"sealed", Sealed(CalibrationLine()), "pass", true, "r.jsonl, line 1, checksum verified"},
        {"an older record", CalibrationLine(), "pass", true,
         "r.jsonl, line 1 (no checksum: a record of an earlier version)"},
        {"a fail made a pass", madeAPass, "altered: the record's checksum does not match its content", false,
         "r.jsonl, line 1, checksum altered"},
        {"a commissioning result edited", Sealed(Intent("A", 24296)) + "\n" + resultEdited,
         "altered: the record's checksum does not match its content", false, "r.jsonl, line 1, checksum altered"},
    };
    for (const auto& c : cases) {
        const RecordsRead read = ReadRecords(c.lines + "\n");
        ASSERT_EQ(read.records.size(), 1u) << c.label;
        const ReportPage page = PageOf(read.records[0], "r.jsonl", kIssued);
        EXPECT_EQ(page.result, c.result) << c.label;
        EXPECT_EQ(page.good, c.good) << c.label;
        EXPECT_EQ(page.source, c.source) << c.label;
    }
}

// The fixtures, written before lines had checksums, read as they did: every record
// with no checksum, none altered.
TEST(ReportPages, RecordsOfEarlierVersionsReadAsBefore)
{
    const struct {
        const char* file;
        std::size_t records;
        std::size_t notes;
    } fixtures[] = {{"calibration.jsonl", 1, 0}, {"mixed.jsonl", 5, 1}};
    for (const auto& fixture : fixtures) {
        const std::string path = std::string(VELT_RECORDS_DIR) + "/" + fixture.file;
        // Binary mode keeps the file's line ends as they are.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const RecordsRead read = ReadRecords(text.str());
        EXPECT_EQ(read.records.size(), fixture.records) << fixture.file;
        EXPECT_EQ(read.notes.size(), fixture.notes) << fixture.file;
        for (const StoredRecord& record : read.records) {
            EXPECT_EQ(record.check, LineCheck::NoChecksum) << fixture.file << " line " << record.lineNumber;
            // rfind from position 0 checks only whether the result starts with "altered".
            EXPECT_EQ(PageOf(record, path, kIssued).result.rfind("altered", 0), std::string::npos) << fixture.file;
        }
    }
}

// The PDF writer's stand-in: it keeps the pages and the text, or fails as a full disk
// would.
class FakeReportWriter : public ReportWriter {
public:
    // What write returns: nullopt to succeed, or a message to fail with.
    std::optional<std::string> failure;
    // The same, for writeText.
    std::optional<std::string> textFailure;
    // The last pages and text handed over.
    std::vector<ReportPage> pages;
    std::string text;
    // Counts calls, so a case can check whether a run wrote at all.
    int calls = 0;
    int textCalls = 0;
    std::optional<std::string> write(const std::string&, const std::vector<ReportPage>& written) override
    {
        ++calls;
        pages = written;
        return failure;
    }
    std::optional<std::string> writeText(const std::string&, const std::string& written) override
    {
        ++textCalls;
        text = written;
        return textFailure;
    }
};

// Runs RunReport against a temporary folder, with captured streams and the fake writer.
class ReportRun : public testing::Test {
protected:
    std::string file(const std::string& text)
    {
        // Every call writes the same records.jsonl, so a test works with one records file at a
        // time.
        const std::string path = dir_.filePath("records.jsonl").toStdString();
        std::ofstream(path) << text;
        return path;
    }
    ExitCode run(const ReportOptions& options)
    {
        // Clears both streams so each run's output is checked on its own.
        out_.str("");
        err_.str("");
        Output output(out_, err_, false, false);
        // kIssued fixes the date of issue on every page.
        return RunReport(output, options, writer_, kIssued);
    }

    // Removed together with its folder when the fixture ends.
    QTemporaryDir dir_;
    std::ostringstream out_;
    std::ostringstream err_;
    FakeReportWriter writer_;
};

TEST_F(ReportRun, OnePageARecordAndANoteForABrokenLine)
{
    // A record, a broken line, then an intent and its result.
    const std::string path =
        file(CalibrationLine() + "\n{\"kind\":\"calib\n" + Intent("A", 24296) + "\n" + Result("A", 24296) + "\n");
    EXPECT_EQ(run({path, "out.pdf", "", ""}), ExitCode::Ok);
    ASSERT_EQ(writer_.pages.size(), 2u);
    EXPECT_EQ(writer_.pages[0].title, "Calibration certificate");
    EXPECT_EQ(writer_.pages[1].title, "Commissioning record");
    EXPECT_EQ(writer_.pages[1].source, "records.jsonl, line 3 (no checksum: a record of an earlier version)");
    EXPECT_NE(err_.str().find("line 2: not a JSON record, skipped"), std::string::npos) << err_.str();
    // The list printed on out numbers the pages.
    EXPECT_NE(out_.str().find("2     Commissioning record"), std::string::npos) << out_.str();
}

TEST_F(ReportRun, TheListSaysWhichRecordsAreAlteredAndCorrected)
{
    // A correction to run T's tag.
    const Json correction = {{"kind", "correction"}, {"corrects", "T"},      {"time", "2026-03-06T08:00:00.000Z"},
                             {"by", "A. Lee"},       {"reason", "typo"},     {"fields", {{"tag", "TT-102"}}}};
    // Sealed first and then edited, so its checksum no longer matches.
    std::string alteredCorrection = Sealed(correction.dump());
    alteredCorrection = Edited(alteredCorrection, "TT-102", "TT-103");
    // The lines are: a sealed run T, a sealed line with its signer changed, an unsealed line, the
    // correction and the altered correction. Corrections get no page of their own, so there are
    // three pages.
    const std::string path = file(Sealed(CalibrationLine(R"(,"run":"T")")) + "\n" +
                                  Edited(Sealed(CalibrationLine()), "J. Smith", "J. Smyth") + "\n" +
                                  CalibrationLine() + "\n" + Sealed(correction.dump()) + "\n" + alteredCorrection +
                                  "\n");
    std::ostringstream out;
    std::ostringstream err;
    // With the third argument true, out holds a JSON document once finish is called, and it is
    // parsed below.
    Output output(out, err, true, false);
    ASSERT_EQ(RunReport(output, {path, "out.pdf", "", ""}, writer_, kIssued), ExitCode::Ok);
    output.finish(0);
    const Json document = Json::parse(out.str());
    const Json& pages = document["pages"];
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0]["run"], "T");
    EXPECT_EQ(pages[0]["checksum"], "verified");
    // Both corrections attach to run T through "corrects", each with its own line and checksum.
    EXPECT_EQ(pages[0]["corrections"], Json::parse(R"([{"line":4,"checksum":"verified"},)"
                                                   R"({"line":5,"checksum":"altered"}])"));
    EXPECT_EQ(pages[1]["checksum"], "altered");
    EXPECT_EQ(pages[1]["result"], "altered: the record's checksum does not match its content");
    EXPECT_EQ(pages[2]["checksum"], "no checksum");
    EXPECT_EQ(pages[2]["run"], nullptr);

    const PageSection* corrections = SectionOf(writer_.pages[0], "Corrections");
    ASSERT_NE(corrections, nullptr);
    ASSERT_EQ(corrections->table.rows.size(), 2u);
    // The altered correction is still listed, with its edited value and "altered".
    EXPECT_EQ(corrections->table.rows[1],
              (std::vector<std::string>{"2026-03-06T08:00:00.000Z", "A. Lee", "typo", "tag: TT-102 -> TT-103",
                                        "altered"}));
    EXPECT_EQ(SectionOf(writer_.pages[1], "Corrections"), nullptr);

    // The plain run's text list counts the corrections and how many are altered.
    EXPECT_EQ(run({path, "out.pdf", "", ""}), ExitCode::Ok);
    for (const char* said : {"Checksum", "Corrections", "2 (1 altered)", "no checksum"})
        EXPECT_NE(out_.str().find(said), std::string::npos) << said << " in\n" << out_.str();
}

TEST_F(ReportRun, TwoRunsInOneSecondHaveCertificatesOfTheirOwn)
{
    const std::string first = CalibrationLine(R"(,"run":"2026-03-04T09:15:27.412Z-COM5-1-9f3a01c2")");
    // Same time, another port and another run: only the run's last part tells the numbers apart.
    Json second = Json::parse(first);
    second["time"] = "2026-03-04T09:15:27.412Z";
    second["port"] = "COM6";
    second["run"] = "2026-03-04T09:15:27.412Z-COM6-1-5be0cd19";
    EXPECT_EQ(run({file(first + "\n" + second.dump() + "\n"), "out.pdf", "", ""}), ExitCode::Ok);
    ASSERT_EQ(writer_.pages.size(), 2u);
    EXPECT_NE(writer_.pages[0].number, writer_.pages[1].number);
}

TEST_F(ReportRun, ExitStatusSaysWhatWentWrong)
{
    const std::string path = file(CalibrationLine() + "\n");
    const std::string link = dir_.filePath("link.jsonl").toStdString();
    const std::string hardLink = dir_.filePath("hard.jsonl").toStdString();
    // Three names for one file: the path, a symbolic link and a hard link.
    std::filesystem::create_symlink(path, link);
    std::filesystem::create_hard_link(path, hardLink);
    const struct {
        const char* label;
        ReportOptions options;
        std::optional<std::string> writerFails;
        ExitCode code;
        int writes;
    } cases[] = {
        {"written", {path, "out.pdf", "24296", "2026-03-01"}, std::nullopt, ExitCode::Ok, 1},
        {"missing file", {path + ".gone", "out.pdf", "", ""}, std::nullopt, ExitCode::Usage, 0},
        {"bad date", {path, "out.pdf", "", "2026-02-30"}, std::nullopt, ExitCode::Usage, 0},
        {"bad id", {path, "out.pdf", "COM5", ""}, std::nullopt, ExitCode::Usage, 0},
        {"nothing matches the id", {path, "out.pdf", "1", ""}, std::nullopt, ExitCode::Other, 0},
        {"nothing since", {path, "out.pdf", "", "2027-01-01"}, std::nullopt, ExitCode::Other, 0},
        {"pdf not written", {path, "/nowhere/out.pdf", "", ""}, "cannot be written", ExitCode::Other, 1},
        // An output that is the input would overwrite the records.
        {"pdf is the records", {path, path, "", ""}, std::nullopt, ExitCode::Usage, 0},
        {"pdf is a link to the records", {path, link, "", ""}, std::nullopt, ExitCode::Usage, 0},
        {"records through a link", {link, path, "", ""}, std::nullopt, ExitCode::Usage, 0},
        {"pdf is a hard link to the records", {path, hardLink, "", ""}, std::nullopt, ExitCode::Usage, 0},
        {"pdf is the records by another name", {path, dir_.path().toStdString() + "/./records.jsonl", "", ""},
         std::nullopt, ExitCode::Usage, 0},
    };
    // A bad path, date or ID is a usage error before anything is written. An ID or day that
    // matches nothing gives Other without writing. A writer failure gives Other after its one
    // call. An output that names the input by any path is a usage error: the same path, a link
    // either way, a hard link, or a "./" path.
    for (const auto& c : cases) {
        // A fresh fake for each case resets its counters and failures.
        writer_ = FakeReportWriter{};
        writer_.failure = c.writerFails;
        EXPECT_EQ(run(c.options), c.code) << c.label;
        EXPECT_EQ(writer_.calls, c.writes) << c.label;
        // Every status other than Ok comes with a message on err.
        EXPECT_FALSE(err_.str().empty() && c.code != ExitCode::Ok) << c.label << ": no message";
    }
}

// --csv beside --pdf or alone: calibration records only, and nothing written when
// there is nothing to write or nowhere to.
TEST_F(ReportRun, PointsAsCsvAloneOrBesideThePdf)
{
    // The certificate run followed by a commissioning pair.
    const std::string records = file(std::string(kCertificateRecords) + Intent("A", 24296) + "\n" +
                                     Result("A", 24296) + "\n");
    // A file with commissioning records only.
    const std::string commissioning = dir_.filePath("commissioning.jsonl").toStdString();
    std::ofstream(commissioning) << Intent("A", 24296) << "\n" << Result("A", 24296) << "\n";
    const struct {
        const char* label;
        ReportOptions options;
        std::optional<std::string> textFails;
        ExitCode code;
        int writes;
        int textWrites;
    } cases[] = {
        {"csv alone", {records, "", "", "", "points.csv"}, std::nullopt, ExitCode::Ok, 0, 1},
        {"both", {records, "out.pdf", "", "", "points.csv"}, std::nullopt, ExitCode::Ok, 1, 1},
        {"neither", {records, "", "", "", ""}, std::nullopt, ExitCode::Usage, 0, 0},
        {"csv is the records", {records, "", "", "", records}, std::nullopt, ExitCode::Usage, 0, 0},
        {"pdf and csv are one file", {records, "out", "", "", "out"}, std::nullopt, ExitCode::Usage, 0, 0},
        {"no calibration record", {commissioning, "out.pdf", "", "", "points.csv"}, std::nullopt, ExitCode::Other, 0,
         0},
        {"csv not written", {records, "", "", "", "/nowhere/points.csv"}, "cannot be written", ExitCode::Other, 0, 1},
    };
    // A CSV needs no PDF, but at least one of the two is needed. The CSV must differ from the
    // records file and from the PDF. A file without calibration records writes neither, not even
    // the PDF. A failing CSV write gives Other after one call.
    for (const auto& c : cases) {
        writer_ = FakeReportWriter{};
        writer_.textFailure = c.textFails;
        EXPECT_EQ(run(c.options), c.code) << c.label << "\n" << err_.str();
        EXPECT_EQ(writer_.calls, c.writes) << c.label;
        EXPECT_EQ(writer_.textCalls, c.textWrites) << c.label;
        EXPECT_FALSE(err_.str().empty() && c.code != ExitCode::Ok) << c.label << ": no message";
    }

    writer_ = FakeReportWriter{};
    ASSERT_EQ(run({records, "out.pdf", "", "", "points.csv"}), ExitCode::Ok);
    // The PDF includes the commissioning page as well.
    EXPECT_EQ(writer_.pages.size(), 2u) << "the PDF has the commissioning record too";
    const RecordsRead read = ReadRecords(kCertificateRecords);
    // The CSV holds only the calibration points, with the checksum column.
    EXPECT_EQ(writer_.text, CsvText(CheckedPointsTable({read.records.front()})))
        << "the CSV, calibration points only";
    EXPECT_NE(writer_.text.find(",Checksum\r\n"), std::string::npos) << writer_.text;
    EXPECT_NE(writer_.text.find(",no checksum\r\n"), std::string::npos) << writer_.text;
}

// A spreadsheet of points says which rows come from a line changed after it was written.
TEST(ReportPoints, EachRowSaysWhetherItsLineWasChecked)
{
    // A sealed line, the same line with a mean edited after sealing, and an unsealed line.
    const std::string sealed = Sealed(CalibrationLine(R"(,"run":"T")"));
    const RecordsRead read = ReadRecords(sealed + "\n" + Edited(sealed, "25.8", "25.3") + "\n" + CalibrationLine() + "\n");
    ASSERT_EQ(read.records.size(), 3u);
    const Table table = CheckedPointsTable(read.records);
    EXPECT_EQ(table.header.back(), "Checksum");
    std::vector<std::string> checks;
    for (const auto& row : table.rows)
        checks.push_back(row.back());
    // Each record gives two rows, as found and as left, and both carry their line's check.
    EXPECT_EQ(checks, (std::vector<std::string>{"verified", "verified", "altered", "altered", "no checksum",
                                                "no checksum"}));
}

} // namespace
