// velt4410-cli report as a technician runs it: the PDF it writes, read back with
// poppler's pdftotext and pdfinfo, from record files as check, calibrate and apply
// leave them.

#include "SimProcess.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

const std::string kRecords = VELT_RECORDS_DIR;

ProgramResult Report(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{VELT_CLI_PATH, "report"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, std::chrono::seconds(60));
}

std::string Explain(const ProgramResult& run)
{
    return "exit " + std::to_string(run.exitCode) + "\nstdout:\n" + run.output + "\nstderr:\n" + run.errors;
}

// The text of one page (or all, with page 0).
std::string PdfText(const std::string& pdf, int page = 0)
{
    std::vector<std::string> argv{PDFTOTEXT_PATH};
    if (page > 0)
        argv.insert(argv.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    argv.insert(argv.end(), {pdf, "-"});
    return RunProgram(argv).output;
}

int PdfPages(const std::string& pdf)
{
    const std::string info = RunProgram({PDFINFO_PATH, pdf}).output;
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class CliReport : public testing::Test {
protected:
    std::string out(const char* name) const { return dir_.filePath(name).toStdString(); }
    QTemporaryDir dir_;
};

// A certificate of many points: the points take the sheets they need, long texts
// wrap whole, and a point that did not settle does not say it settled.
TEST_F(CliReport, ACertificateOfManyPointsGoesOnOverSheetsAndLosesNothing)
{
    std::ostringstream points;
    for (int i = 0; i < 10; ++i) {
        const bool settled = i != 6;
        points << (i ? "," : "") << R"({"reference":)" << 10 * i << R"(,"as-found":{"settled":)"
               << (settled ? "true" : "false") << R"(,"mean":)" << 10 * i + 0.05
               << R"(,"spread":0.02,"count":9,"settle-seconds":)" << (settled ? "2.1" : "4.0")
               << R"(,"readings":[)" << 10 * i << "," << 10 * i + 0.05 << "," << 10 * i + 0.05
               << R"(],"error":0.05,"decision":")" << (settled ? "pass" : "did not settle") << R"("}})";
    }
    const std::string reference = "Dry-block calibrator model 9170 serial 1234567, with its external reference "
                                  "thermometer SPRT 5628 serial 7654321 on readout 1594A";
    const std::string by = "Jane Smith-Wellington (commissioning engineer, site services north)";
    const std::string records = out("many.jsonl");
    std::ofstream(records)
        << R"({"kind":"calibration","command":"check","time":"2026-03-04T09:15:27.412Z","port":"COM5","address":1,)"
        << R"("line":"9600 8N1","id":24296,"sensor":"PT100","unit":"°C","range":{"lower":"0.0","upper":"100.0"},)"
        << R"("settings":{},"reference":")" << reference << R"(","reference-due":"2027-03-01","by":")" << by
        << R"(","ambient":null,"tolerance":{"given":"0.2","value":0.2},"offset":{"before":"0","after":"0"},)"
        << R"("points":[)" << points.str() << R"(],"trimmed":false,"note":null,"result":"did not settle"})" << "\n";
    const std::string pdf = out("many.pdf");
    const ProgramResult run = Report({records, "--pdf", pdf});
    ASSERT_EQ(run.exitCode, 0) << Explain(run);
    const int pages = PdfPages(pdf);
    EXPECT_GE(pages, 2) << "ten charts do not fit one sheet";
    const std::string text = PdfText(pdf);
    // The wrapped texts come back as lines among the other column's: each word is there.
    for (const std::string& whole : {reference, by}) {
        std::istringstream words(whole);
        for (std::string word; words >> word;)
            EXPECT_TRUE(Contains(text, word)) << word << " of " << whole << " is not in\n" << text;
    }
    EXPECT_FALSE(Contains(text, "…")) << "nothing cut short:\n" << text;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(Contains(text, "Point " + std::to_string(10 * i) + ".0 °C")) << "the chart of point " << 10 * i;
    EXPECT_TRUE(Contains(text, "not in 4.0 s")) << text;
    EXPECT_TRUE(Contains(PdfText(pdf, pages), "Signature")) << "the signature on the last sheet";
    EXPECT_TRUE(Contains(PdfText(pdf, 1), "page 1 of " + std::to_string(pages)));
}

TEST_F(CliReport, ACertificateHoldsTheModuleTheValuesAndItsNumber)
{
    const std::string pdf = out("certificate.pdf");
    const ProgramResult run = Report({kRecords + "/calibration.jsonl", "--pdf", pdf});
    ASSERT_EQ(run.exitCode, 0) << Explain(run);
    EXPECT_EQ(PdfPages(pdf), 1);
    const std::string text = PdfText(pdf);
    for (const char* wanted : {"24296",                  // the hardware ID
                               "24296-20260304-091527",  // the certificate number
                               "25.80", "25.00", "+0.80", // as found, as left, the error
                               "as found 0.0, as left -0.8", "TC calibrator SN 1234", "2027-03-01", "J. Smith",
                               "22 °C 45 %RH", "±0.2 °C", "Result: pass", "Signature",
                               "校验", "协议1"}) // Chinese captions and values print in the window's font
        EXPECT_TRUE(Contains(text, wanted)) << wanted << " is not in\n" << text;
}

// A run of the later records: every field on the certificate, the hysteresis, and on
// every sheet its number within the certificate and that it is reproduced only whole.
TEST_F(CliReport, ACertificateOfTheLaterRecordsShowsAllItHolds)
{
    const std::string pdf = out("certificate.pdf");
    const ProgramResult run = Report({kRecords + "/certificate.jsonl", "--pdf", pdf});
    ASSERT_EQ(run.exitCode, 0) << Explain(run);
    const std::string text = PdfText(pdf);
    for (const char* wanted : {"TT-101", "Boiler house, cabinet 3", "Northfield Water, \"East\" works",
                               "CAL-2025-11873", "B23-0417", "±0.08 °C", "2.5:1", "below 4:1",
                               "velt4410 comparison procedure, version 1.5.0", "out of tolerance", "in tolerance",
                               "2027-03-04", "Calibration technician", "Hysteresis", "Falling minus rising", "+0.12",
                               "fail, within uncertainty", "Result: pass, within uncertainty",
                               "Point 50.0 °C (50% of span), down"})
        EXPECT_TRUE(Contains(text, wanted)) << wanted << " is not in\n" << text;
    const int pages = PdfPages(pdf);
    for (int page = 1; page <= pages; ++page) {
        const std::string sheet = PdfText(pdf, page);
        EXPECT_TRUE(Contains(sheet, "page " + std::to_string(page) + " of " + std::to_string(pages))) << sheet;
        EXPECT_TRUE(Contains(sheet, "not be reproduced except in full")) << sheet;
    }
}

// "page x of y" counts the sheets of one certificate: a second certificate in the file
// starts again at page 1.
TEST_F(CliReport, EachCertificateCountsItsOwnSheets)
{
    std::ostringstream points;
    for (int i = 0; i < 10; ++i) {
        const int reference = i < 5 ? 25 * i : 25 * (9 - i);
        const std::string stage = R"({"settled":true,"mean":)" + std::to_string(reference) +
                                  R"(.1,"spread":0.02,"count":8,"settle-seconds":6.0,"readings":[)" +
                                  std::to_string(reference) + ".5," + std::to_string(reference) +
                                  R"(.1],"error":0.1,"decision":"pass","uncertainty":0.05})";
        points << (i ? "," : "") << R"({"reference":)" << reference << R"(,"percent":)" << reference
               << R"(,"direction":")" << (i < 5 ? "up" : "down") << R"(","as-found":)" << stage
               << R"(,"as-left":)" << stage << "}";
    }
    const std::string records = out("two.jsonl");
    {
        std::ofstream file(records);
        file << R"({"kind":"calibration","command":"calibrate","time":"2026-03-04T09:15:27.412Z","id":24296,)"
             << R"("unit":"°C","tolerance":{"given":"0.2","value":0.2},"uncertainty":{"given":"0.05","value":0.05},)"
             << R"("up-down":true,"points":[)" << points.str() << R"(],"result":"pass"})" << "\n";
        file << Contents(kRecords + "/calibration.jsonl");
    }
    const std::string pdf = out("two.pdf");
    const ProgramResult run = Report({records, "--pdf", pdf});
    ASSERT_EQ(run.exitCode, 0) << Explain(run);
    const int pages = PdfPages(pdf);
    ASSERT_GE(pages, 3) << "20 rows and 10 charts take more than a sheet, and the second certificate one";
    const int first = pages - 1; // the second certificate fits one sheet
    for (int page = 1; page <= first; ++page) {
        EXPECT_TRUE(Contains(PdfText(pdf, page), "page " + std::to_string(page) + " of " + std::to_string(first)))
            << PdfText(pdf, page);
    }
    EXPECT_TRUE(Contains(PdfText(pdf, pages), "page 1 of 1")) << PdfText(pdf, pages);
    EXPECT_FALSE(Contains(PdfText(pdf), "…")) << "nothing cut short";
}

// The points as CSV for a spreadsheet, beside the PDF or alone.
TEST_F(CliReport, ThePointsAsCsv)
{
    const std::string csv = out("points.csv");
    const std::string pdf = out("both.pdf");
    const ProgramResult both = Report({kRecords + "/mixed.jsonl", "--pdf", pdf, "--csv", csv, "--json"});
    ASSERT_EQ(both.exitCode, 0) << Explain(both);
    EXPECT_EQ(PdfPages(pdf), 5);
    const std::string text = Contents(csv);
    EXPECT_EQ(text.rfind("Certificate no.,Run,Time (UTC),Hardware ID,Tag,Sensor,Unit,Stage,", 0), 0u) << text;
    // The calibration's as found and as left, the check's two points; CR LF each.
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 1u + 2u + 2u) << text;
    // Each row says whether its record's line was checked: these are of an earlier version.
    EXPECT_TRUE(Contains(text, ",°C,as found,,25.0,,25.8,0.8,0.2,,fail,,,no checksum\r\n")) << text;
    EXPECT_TRUE(Contains(both.output, "\"csv\"")) << both.output;

    const std::string alone = out("alone.csv");
    const ProgramResult csvOnly = Report({kRecords + "/certificate.jsonl", "--csv", alone});
    ASSERT_EQ(csvOnly.exitCode, 0) << Explain(csvOnly);
    EXPECT_TRUE(Contains(Contents(alone), ",\"pass, within uncertainty\",,,no checksum\r\n")) << Contents(alone);

    const ProgramResult neither = Report({kRecords + "/certificate.jsonl"});
    EXPECT_EQ(neither.exitCode, 2) << Explain(neither);
    EXPECT_TRUE(Contains(neither.errors, "--pdf FILE, --csv FILE or both")) << neither.errors;
}

TEST_F(CliReport, OnePageARecordWhateverItsKind)
{
    const std::string pdf = out("day.pdf");
    const ProgramResult run = Report({kRecords + "/mixed.jsonl", "--pdf", pdf});
    ASSERT_EQ(run.exitCode, 0) << Explain(run);
    // An older result, a calibration, a check, a commissioning pair, an interrupted run;
    // the line cut short is skipped and said.
    EXPECT_EQ(PdfPages(pdf), 5);
    EXPECT_TRUE(Contains(run.errors, "line 5: not a JSON record, skipped")) << run.errors;
    const struct {
        int page;
        const char* wanted;
    } pages[] = {{1, "Commissioning record"}, {1, "4~20mA"},
                 {2, "Calibration certificate"}, {3, "did not settle"},
                 {4, "Run 2026-03-05T11:00:00.000Z-COM5-7-1a2b3c4d"}, {4, "Result: verified"},
                 {5, "interrupted, no result recorded"}};
    for (const auto& page : pages)
        EXPECT_TRUE(Contains(PdfText(pdf, page.page), page.wanted)) << page.wanted << " on page " << page.page;
}

TEST_F(CliReport, IdAndSinceChooseTheRecords)
{
    const struct {
        std::vector<std::string> filter;
        int pages;
    } cases[] = {{{"--id", "24296"}, 2}, {{"--id", "0x5EE9"}, 1}, {{"--since", "2026-03-05"}, 3},
                 {{"--id", "24296", "--since", "2026-03-05"}, 1}};
    for (const auto& c : cases) {
        const std::string pdf = out("chosen.pdf");
        std::vector<std::string> arguments{kRecords + "/mixed.jsonl", "--pdf", pdf};
        arguments.insert(arguments.end(), c.filter.begin(), c.filter.end());
        const ProgramResult run = Report(arguments);
        ASSERT_EQ(run.exitCode, 0) << Explain(run);
        EXPECT_EQ(PdfPages(pdf), c.pages) << c.filter.back();
    }
}

TEST_F(CliReport, FailuresHaveTheirStatusAndWriteNothing)
{
    const std::string pdf = out("none.pdf");
    const struct {
        const char* label;
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {"no record matches", {kRecords + "/mixed.jsonl", "--pdf", pdf, "--id", "1"}, 1},
        {"a PDF that cannot be written", {kRecords + "/mixed.jsonl", "--pdf", out("missing/folder/x.pdf")}, 1},
        {"a records file that is not there", {out("gone.jsonl"), "--pdf", pdf}, 2},
        {"a bad date", {kRecords + "/mixed.jsonl", "--pdf", pdf, "--since", "yesterday"}, 2},
        {"no --pdf", {kRecords + "/mixed.jsonl"}, 2},
    };
    for (const auto& c : cases) {
        const ProgramResult run = Report(c.arguments);
        EXPECT_EQ(run.exitCode, c.status) << c.label << "\n" << Explain(run);
        EXPECT_FALSE(run.errors.empty()) << c.label;
        EXPECT_FALSE(std::ifstream(pdf).good()) << c.label;
    }
}

// The record a real calibrate leaves, against the simulated module reading 25.8 with
// a K thermocouple, is the certificate's source as it is.
TEST_F(CliReport, ACalibrationRunOnTheBenchIsItsCertificate)
{
    SimProcess sim({"--sensor", "K", "--input", "25.8C", "--lag", "0"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const std::string records = out("r.jsonl");
    const ProgramResult calibrate =
        RunProgram({VELT_CLI_PATH, "calibrate", "--point", "25.0", "--tolerance", "0.2", "--settle", "2",
                    "--no-prompt", "--record", records, "--port", sim.DevicePath()},
                   std::chrono::seconds(60));
    ASSERT_EQ(calibrate.exitCode, 0) << Explain(calibrate);
    const ProgramResult id = RunProgram({VELT_CLI_PATH, "read", "id", "--port", sim.DevicePath()});
    ASSERT_EQ(id.exitCode, 0) << Explain(id);

    const std::string pdf = out("c.pdf");
    const ProgramResult run = Report({records, "--pdf", pdf});
    ASSERT_EQ(run.exitCode, 0) << Explain(run);
    const std::string text = PdfText(pdf);
    std::string hardwareId; // from the table's row "id  24296  5EE8"
    std::istringstream rows(id.output);
    for (std::string row, name; std::getline(rows, row);) {
        std::istringstream words(row);
        if (words >> name && name == "id")
            words >> hardwareId;
    }
    ASSERT_FALSE(hardwareId.empty()) << id.output;
    for (const std::string& wanted : {hardwareId, std::string("25.80"), std::string("25.00"), std::string("-0.8")})
        EXPECT_TRUE(Contains(text, wanted)) << wanted << " is not in\n" << text;
}

// A record line cut short by a full disk ends without a newline; the next run's record
// starts on a line of its own, and both are read back.
TEST_F(CliReport, ARecordAfterALineWithoutItsNewlineIsReadBack)
{
    SimProcess sim({"--sensor", "K", "--input", "25.8C", "--lag", "0"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const std::string records = out("r.jsonl");
    {
        std::ifstream fixture(kRecords + "/calibration.jsonl");
        std::string line;
        ASSERT_TRUE(std::getline(fixture, line));
        std::ofstream(records, std::ios::binary) << line; // no newline
    }
    const ProgramResult check =
        RunProgram({VELT_CLI_PATH, "check", "--point", "25.8", "--tolerance", "0.5", "--settle", "1", "--no-prompt",
                    "--record", records, "--port", sim.DevicePath()},
                   std::chrono::seconds(60));
    ASSERT_EQ(check.exitCode, 0) << Explain(check);

    const std::string pdf = out("both.pdf");
    const ProgramResult run = Report({records, "--pdf", pdf});
    ASSERT_EQ(run.exitCode, 0) << Explain(run);
    EXPECT_FALSE(Contains(run.errors, "skipped")) << run.errors;
    EXPECT_EQ(PdfPages(pdf), 2);
}

// A check's record as the tool seals it: a correction appended by `correct` shows
// beside it, what was measured cannot be corrected, and a hand edit of the record
// turns its pass into "altered".
TEST_F(CliReport, ACorrectionShowsBesideTheRecordAndAnEditIsFound)
{
    SimProcess sim({"--sensor", "K", "--input", "25.8C", "--lag", "0"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const std::string records = out("r.jsonl");
    const ProgramResult check =
        RunProgram({VELT_CLI_PATH, "check", "--point", "25.8", "--tolerance", "0.5", "--settle", "1", "--no-prompt",
                    "--record", records, "--port", sim.DevicePath()},
                   std::chrono::seconds(60));
    ASSERT_EQ(check.exitCode, 0) << Explain(check);
    const std::string record = Contents(records);
    const auto runAt = record.find("\"run\":\"");
    ASSERT_NE(runAt, std::string::npos) << record;
    const std::string run = record.substr(runAt + 7, record.find('"', runAt + 7) - runAt - 7);

    const auto correct = [&](std::vector<std::string> fields) {
        std::vector<std::string> argv{VELT_CLI_PATH, "correct", records, "--run", run, "--reason", "tag misread",
                                      "--by", "A. Lee"};
        argv.insert(argv.end(), fields.begin(), fields.end());
        return RunProgram(argv, std::chrono::seconds(60));
    };
    const ProgramResult refused = correct({"tag=TT-102", "result=pass"});
    EXPECT_EQ(refused.exitCode, 2) << Explain(refused);
    EXPECT_TRUE(Contains(refused.errors, "\"result\" was measured or recorded by the run")) << refused.errors;
    EXPECT_EQ(Contents(records), record);
    const ProgramResult corrected = correct({"tag=TT-102"});
    ASSERT_EQ(corrected.exitCode, 0) << Explain(corrected);
    EXPECT_EQ(Contents(records).substr(0, record.size()), record) << "the record is never rewritten";

    const std::string pdf = out("corrected.pdf");
    const ProgramResult report = Report({records, "--pdf", pdf});
    ASSERT_EQ(report.exitCode, 0) << Explain(report);
    const std::string text = PdfText(pdf);
    for (const char* wanted : {"Result: pass", "Corrections", "tag misread", "A. Lee", "TT-102"})
        EXPECT_TRUE(Contains(text, wanted)) << wanted << " is not in\n" << text;

    // The technician's edit: another line setting, written in place.
    std::string edited = Contents(records);
    const std::string line = "\"line\":\"9600 8N1\"";
    const auto at = edited.find(line);
    ASSERT_NE(at, std::string::npos) << edited;
    edited.replace(at, line.size(), "\"line\":\"19200 8N1\"");
    std::ofstream(records, std::ios::binary | std::ios::trunc) << edited;
    const ProgramResult again = Report({records, "--pdf", pdf});
    ASSERT_EQ(again.exitCode, 0) << Explain(again);
    const std::string altered = PdfText(pdf);
    EXPECT_TRUE(Contains(altered, "altered: the record's checksum does not match its content")) << altered;
    EXPECT_FALSE(Contains(altered, "Result: pass")) << altered;
}

// The records are the one thing that cannot be made again: a PDF written over them,
// by any of their names, would lose them.
TEST_F(CliReport, APdfThatIsTheRecordsFileIsRefused)
{
    const std::string records = out("records.jsonl");
    std::ofstream(records) << Contents(kRecords + "/calibration.jsonl");
    const std::string before = Contents(records);
    const std::string link = out("records-link.jsonl");
    std::filesystem::create_symlink(records, link);
    for (const auto& [input, pdf] : {std::pair{records, records}, std::pair{records, link},
                                     std::pair{link, records}, std::pair{records, out("./records.jsonl")}}) {
        const ProgramResult run = Report({input, "--pdf", pdf});
        EXPECT_EQ(run.exitCode, 2) << input << " --pdf " << pdf << "\n" << Explain(run);
        EXPECT_TRUE(Contains(run.errors, "is the records file")) << run.errors;
        EXPECT_EQ(Contents(records), before) << "the records were overwritten";
    }
}

// A PDF that could not be written whole (a full disk) is a failure, and the PDF that
// was there before is left as it was. A full disk is a file size limit here, with its
// signal ignored, as the shell's ulimit sets it.
TEST_F(CliReport, APdfNotWrittenWholeFailsAndLeavesTheOldOne)
{
    const std::string pdf = out("certificate.pdf");
    std::ofstream(pdf) << "the certificate of last week";
    const ProgramResult full =
        RunProgram({"/bin/sh", "-c", "ulimit -f 8; trap '' XFSZ; exec \"$0\" \"$@\"", VELT_CLI_PATH, "report",
                    kRecords + "/calibration.jsonl", "--pdf", pdf},
                   std::chrono::seconds(60));
    EXPECT_EQ(full.exitCode, 1) << Explain(full);
    EXPECT_TRUE(Contains(full.errors, "cannot be written")) << full.errors;
    EXPECT_EQ(Contents(pdf), "the certificate of last week");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path().toStdString()))
        ++files;
    EXPECT_EQ(files, 1) << "a temporary file was left";

    // A device is not a file to write a PDF to: /dev/full takes nothing.
    const ProgramResult device = Report({kRecords + "/calibration.jsonl", "--pdf", "/dev/full"});
    EXPECT_EQ(device.exitCode, 1) << Explain(device);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// Another program's lines in a record file (a log line, JSON that is no record) get no
// page: each is said with its line number, and the records around them are reported.
TEST_F(CliReport, ForeignLinesAreSkippedAndSaidByTheirNumber)
{
    const std::string records = out("foreign.jsonl");
    std::ofstream(records) << "{}\n2026-03-05 11:00:00 INFO collector started\n{\"kind\":\"calibration\"}\n"
                           << Contents(kRecords + "/calibration.jsonl");
    const std::string pdf = out("foreign.pdf");
    const ProgramResult run = Report({records, "--pdf", pdf, "--json"});
    ASSERT_EQ(run.exitCode, 0) << Explain(run);
    EXPECT_EQ(PdfPages(pdf), 1);
    for (const char* line : {"line 1: ", "line 2: ", "line 3: "})
        EXPECT_TRUE(Contains(run.errors, line)) << line << " is not said in\n" << run.errors;
    EXPECT_TRUE(Contains(run.output, "\"skipped\"")) << run.output;

    // Nothing but foreign lines: no record, so no PDF, and the status says so.
    const std::string onlyForeign = out("only-foreign.jsonl");
    std::ofstream(onlyForeign) << "{}\n{\"kind\":\"calibration\"}\n";
    const std::string none = out("none.pdf");
    const ProgramResult empty = Report({onlyForeign, "--pdf", none});
    EXPECT_EQ(empty.exitCode, 1) << Explain(empty);
    EXPECT_FALSE(std::ifstream(none).good());
}

// A calibration as a laboratory runs it, on the simulator as the reference bench: a
// thermocouple that follows its reference with a lag of a second is checked at 0, 50
// and 100 % of its range, up and down, the bench moving the input (its "input"
// command) as each point is measured. Settled a little short of each step, the falling
// readings sit above the rising ones: the hysteresis at 0 % and 50 %, on the record and
// on the certificate, with the unit's and the reference's details.
TEST_F(CliReport, AnUpAndDownCheckOfALaggingSensorCertifiesItsHysteresis)
{
    SimProcess sim({"--sensor", "K", "--input", "0C", "--lag", "1"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const std::string records = out("updown.jsonl");
    SimProcess check(
        SimProcess::ProgramStart{{VELT_CLI_PATH,
                                  "check",
                                  "--points",
                                  "0,50,100%",
                                  "--up-down",
                                  "--tolerance",
                                  "0.5",
                                  "--band",
                                  "0.2",
                                  "--settle",
                                  "1",
                                  "--settle-timeout",
                                  "60",
                                  "--no-prompt",
                                  "--record",
                                  records,
                                  "--port",
                                  sim.DevicePath(),
                                  "--reference",
                                  "Dry-block calibrator",
                                  "--reference-serial",
                                  "SN 4471",
                                  "--reference-cert",
                                  "CAL-2026-0117",
                                  "--reference-uncertainty",
                                  "0.05",
                                  "--tag",
                                  "TT-101",
                                  "--location",
                                  "Boiler house",
                                  "--customer",
                                  "Acme Dairy",
                                  "--by",
                                  "J. Smith",
                                  "--role",
                                  "Calibration technician",
                                  "--ambient",
                                  "22 °C 45 %RH",
                                  "--interval-months",
                                  "12"},
                                 "as found at 0 °C (0 %, up):",
                                 true},
        std::chrono::seconds(60));
    ASSERT_TRUE(check.Ready()) << check.Error() << "\n" << check.Printed();
    // The bench moves to the next point once the last one is measured.
    const std::pair<const char*, const char*> steps[] = {{"50C", "as found at 50 °C (50 %, up):"},
                                                         {"100C", "as found at 100 °C (100 %, up):"},
                                                         {"50C", "as found at 50 °C (50 %, down):"},
                                                         {"0C", nullptr}};
    for (const auto& [input, measured] : steps) {
        ASSERT_TRUE(sim.SetInput(input)) << input;
        while (measured) {
            const std::optional<std::string> line = check.NextLine(std::chrono::seconds(60));
            ASSERT_TRUE(line) << "no \"" << measured << "\" from the check";
            if (Contains(*line, measured))
                break;
        }
    }
    EXPECT_EQ(check.WaitForExit(std::chrono::seconds(60)), 0);

    std::ifstream file(records);
    std::string line;
    ASSERT_TRUE(std::getline(file, line));
    const nlohmann::json record = nlohmann::json::parse(line);
    ASSERT_EQ(record["hysteresis"].size(), 2u) << record.dump(1);
    for (const auto& at : record["hysteresis"]) {
        EXPECT_TRUE(at["reference"] == 0.0 || at["reference"] == 50.0) << at.dump();
        EXPECT_GT(at["as-found"]["value"].get<double>(), 0.05) << "falling reads above rising: " << at.dump();
    }

    const std::string pdf = out("updown.pdf");
    const ProgramResult report = Report({records, "--pdf", pdf});
    ASSERT_EQ(report.exitCode, 0) << Explain(report);
    std::string text = PdfText(pdf);
    for (const char* held : {"TT-101", "Acme Dairy", "CAL-2026-0117", "ysteresis"})
        EXPECT_TRUE(Contains(text, held)) << held << " is not on the certificate:\n" << text;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_TRUE(Contains(text, "page 1 of")) << text;

    // The user guide's picture of a certificate is this one's first sheet:
    // VELT_CERTIFICATE_PICTURE=docs/certificate writes docs/certificate.png.
    if (const char* picture = std::getenv("VELT_CERTIFICATE_PICTURE")) {
        const ProgramResult drawn =
            RunProgram({PDFTOPPM_PATH, "-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf, picture});
        EXPECT_EQ(drawn.exitCode, 0) << Explain(drawn);
    }
}

} // namespace
