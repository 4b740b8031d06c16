// correct: a correction appended to a record file, sealed, that the report then shows
// beside the record; what cannot be corrected is refused with the usage status, and
// the file is left as it was.

#include "FakeLink.h"
#include "TempFolder.h"
#include "cli/Cli.h"
#include "records/Records.h"
#include "records/ReportPages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// The record every test starts from, one calibration check with a single passing point. It is
// sealed in SetUp so that reading it back gives a verified line. Its "run" equals kRun, so a call
// to run() without a run argument finds this record.
const std::string kCalibration =
    R"({"kind":"calibration","command":"check","run":"2026-03-04T09:15:27.412Z-COM5-1-9f3a01c2",)"
    R"("time":"2026-03-04T09:15:27.412Z","id":24296,"reference":"TC calibrator SN 1234","by":"J. Smith",)"
    R"("points":[{"reference":25.0,"as-found":{"mean":25.0,"decision":"pass"}}],"result":"pass"})";
const std::string kRun = "2026-03-04T09:15:27.412Z-COM5-1-9f3a01c2";

// Each test gets a fresh temporary folder holding a one-line record file, so a correction written
// by one test never reaches another.
class CorrectRun : public TempFolderTest {
protected:
    CorrectRun() : TempFolderTest("velt-correct-") {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        path_ = pathOf("records.jsonl");
        // The sealed line is written in binary with its own newline, so the bytes on disk are
        // exactly what contents() later compares against.
        std::ofstream(std::filesystem::u8path(path_), std::ios::binary)
            << *SealedLine(Json::parse(kCalibration)) << "\n";
    }
    // The streams are cleared first, so each call's messages are checked on their own. An empty
    // path means the fixture's file, while the reason and operator are the same in every call.
    ExitCode run(std::vector<std::string> fields, const std::string& run = kRun, const std::string& path = "")
    {
        out_.str("");
        err_.str("");
        Output output(out_, err_, false, false);
        return RunCorrect(output, clock_, {path.empty() ? path_ : path, run, "tag misread", "A. Lee", fields});
    }
    // Reads the file's whole bytes, in binary, so the before and after comparisons are byte-exact.
    std::string contents() const
    {
        std::ifstream in(std::filesystem::u8path(path_), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string path_;
    FakeClock clock_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(CorrectRun, ACorrectionIsAppendedSealedAndShownBesideTheRecord)
{
    const std::string before = contents();
    EXPECT_EQ(run({"tag=TT-102", "by=J. Smyth"}), ExitCode::Ok) << err_.str();
    const std::string after = contents();
    // A prefix comparison: the original bytes must still open the file, so a correction may only
    // be appended.
    ASSERT_EQ(after.substr(0, before.size()), before) << "the record is never rewritten";
    // The report shows the old value and the new one side by side, separated by two spaces.
    EXPECT_NE(out_.str().find("J. Smith  J. Smyth"), std::string::npos) << out_.str();

    const RecordsRead read = ReadRecords(after);
    ASSERT_EQ(read.records.size(), 1u);
    ASSERT_EQ(read.records[0].corrections.size(), 1u);
    const StoredCorrection& correction = read.records[0].corrections[0];
    EXPECT_EQ(correction.check, LineCheck::Verified);
    // The time comes from the fake clock, and "by" is the operator given to RunCorrect, not the
    // record field the correction changes.
    EXPECT_EQ(correction.line["time"], "2026-01-02T03:04:05.000Z");
    EXPECT_EQ(correction.line["by"], "A. Lee");
    EXPECT_EQ(correction.line["reason"], "tag misread");

    const ReportPage page = PageOf(read.records[0], path_, clock_.wallNow());
    EXPECT_EQ(page.result, "pass") << "a correction of typed fields leaves the result as it was";
    const PageSection* corrections = nullptr;
    for (const auto& section : page.sections) {
        if (section.heading == "Corrections")
            corrections = &section;
    }
    ASSERT_NE(corrections, nullptr);
    // Each changed field gets its own row, and only the first row carries the time, operator,
    // reason and check. The tag was missing from the record, so its old value is shown as "-".
    EXPECT_EQ(corrections->table.rows,
              (std::vector<std::vector<std::string>>{
                  {"2026-01-02T03:04:05.000Z", "A. Lee", "tag misread", "tag: - -> TT-102", "verified"},
                  {"", "", "", "by: J. Smith -> J. Smyth", ""}}));
}

TEST_F(CorrectRun, WhatCannotBeCorrectedIsRefusedAndNothingIsWritten)
{
    const std::string before = contents();
    // Each case gives the fields, the run and the path (empty means the fixture's file), plus a
    // fragment the error must contain. In "the result", a valid tag beside a refused field still
    // refuses the whole correction.
    const struct {
        const char* label;
        std::vector<std::string> fields;
        std::string run;
        std::string path;
        std::string said;
    } cases[] = {
        {"a measured value", {"points=[]"}, kRun, "", "\"points\" was measured or recorded by the run, not typed"},
        {"the result", {"tag=TT-1", "result=pass"}, kRun, "", "\"result\" was measured or recorded by the run"},
        {"the checksum", {"checksum=sha256:00"}, kRun, "", "the checksum is the line's own"},
        {"a run not in the file", {"tag=TT-1"}, "2026-03-04T09:15:27.412Z-COM5-1-00000000", "",
         "no record in the file has the run"},
        {"a file that is not there", {"tag=TT-1"}, kRun, "gone.jsonl", "cannot read"},
    };
    for (const auto& c : cases) {
        // A refusal returns the usage status, and the next checks confirm the message and that the
        // file is byte-for-byte unchanged.
        EXPECT_EQ(run(c.fields, c.run, c.path.empty() ? "" : pathOf(c.path)), ExitCode::Usage) << c.label;
        EXPECT_NE(err_.str().find(c.said), std::string::npos) << c.label << ": " << err_.str();
        EXPECT_EQ(contents(), before) << c.label;
    }
    // A refused correction of a missing file must not create that file.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(pathOf("gone.jsonl"))));
}

} // namespace
