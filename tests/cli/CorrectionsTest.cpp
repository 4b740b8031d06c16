// Corrections: appended lines that name the run they correct. Read back, each goes
// with its record and says what each field held before; one of a run no record has is
// kept as a note. Only the fields the operator typed may be corrected.

#include "records/Corrections.h"

#include <gtest/gtest.h>

namespace {

// The record has "ambient" as null, a "reference-due" date and no "tag". These are the old values
// the corrections below report: null for a field the record lacks or holds as null.
const std::string kCalibration =
    R"({"kind":"calibration","command":"calibrate","run":"R-1","time":"2026-03-04T09:15:27.412Z","id":24296,)"
    R"("reference":"TC calibrator SN 1234","reference-due":"2027-03-01","by":"J. Smith","ambient":null,)"
    R"("points":[{"reference":25.0,"as-found":{"mean":25.0,"decision":"pass"}}],"result":"pass"})";
// A commissioning record, used to show that its run cannot be corrected.
const std::string kCommissioning =
    R"({"kind":"commissioning","entry":"intent","run":"M-1","time":"2026-03-05T11:00:00.000Z","id":7,"before":{}})";

std::string Sealed(const Json& line)
{
    // If sealing fails, the line becomes empty rather than the test throwing.
    return SealedLine(line).value_or("");
}

// Builds an unsealed correction line with a fixed time and a fixed reason; the operator defaults
// unless one is given.
Json Correction(const std::string& run, const Json& fields, const std::string& by = "A. Lee")
{
    return {{"kind", "correction"}, {"corrects", run},   {"time", "2026-03-06T08:00:00.000Z"},
            {"by", by},             {"reason", "typo"}, {"fields", fields}};
}

// Renders each change as "field: was -> now" with JSON dumps, so strings appear quoted and a
// missing value appears as null.
std::vector<std::string> ChangesOf(const StoredCorrection& correction)
{
    std::vector<std::string> changes;
    for (const FieldChange& change : correction.changes)
        changes.push_back(change.field + ": " + change.was.dump() + " -> " + change.now.dump());
    return changes;
}

TEST(Corrections, EachGoesWithItsRunInOrderAndSaysWhatTheFieldHeld)
{
    // The two bytes "21" become "23" after sealing, so the value reads "23 °C" but the checksum no
    // longer matches it.
    std::string altered = Sealed(Correction("R-1", {{"ambient", "21 °C"}}));
    altered.replace(altered.find("21 °C"), 2, "23");
    // Lines in order: 1 is the record, 2 corrects R-1, 3 corrects R-9, which no record has, 4
    // corrects R-1 again, 5 is the altered correction, and 6 lacks "corrects".
    const std::string text = Sealed(Json::parse(kCalibration)) + "\n" +
                             Sealed(Correction("R-1", {{"by", "J. Smyth"}, {"tag", "TT-102"}})) + "\n" +
                             Sealed(Correction("R-9", {{"tag", "TT-7"}}, "B. Wu")) + "\n" +
                             Sealed(Correction("R-1", {{"tag", "TT-103"}})) + "\n" + altered + "\n" +
                             R"({"kind":"correction","fields":{}})" + "\n";
    const RecordsRead read = ReadRecords(text);
    ASSERT_EQ(read.records.size(), 1u);
    const StoredRecord& record = read.records[0];
    EXPECT_EQ(record.check, LineCheck::Verified);
    ASSERT_EQ(record.corrections.size(), 3u);
    EXPECT_EQ(record.corrections[0].lineNumber, 2u);
    EXPECT_EQ(ChangesOf(record.corrections[0]),
              (std::vector<std::string>{R"(by: "J. Smith" -> "J. Smyth")", R"(tag: null -> "TT-102")"}));
    // The old value here is what the earlier correction set, not the record's own value, so
    // corrections stack in file order.
    EXPECT_EQ(ChangesOf(record.corrections[1]), std::vector<std::string>{R"(tag: "TT-102" -> "TT-103")"});
    EXPECT_EQ(record.corrections[1].check, LineCheck::Verified);
    EXPECT_EQ(ChangesOf(record.corrections[2]), std::vector<std::string>{R"(ambient: null -> "23 °C")"});
    // The altered correction is still attached to its record and listed with its changes, but
    // marked Altered.
    EXPECT_EQ(record.corrections[2].check, LineCheck::Altered) << "an altered correction is itself altered";
    EXPECT_EQ(record.corrected("tag"), "TT-103");
    // corrected() gives the latest corrected value, and for a field no correction touched, the
    // record's own value.
    EXPECT_EQ(record.corrected("result"), "pass");
    EXPECT_EQ(record.line["by"], "J. Smith") << "the record itself is as written";

    // The correction of a run that is not here is kept, with all it says.
    ASSERT_EQ(read.notes.size(), 2u);
    // The note for the unmatched run repeats its line number, run, fields, operator and reason, so
    // nothing it said is lost.
    for (const char* said : {"line 3: a correction of run \"R-9\"", "tag: \"TT-7\"", "B. Wu", "reason: typo"})
        EXPECT_NE(read.notes[0].find(said), std::string::npos) << said << " in " << read.notes[0];
    EXPECT_EQ(read.notes[1], "line 6: not a correction (it has no \"corrects\"), skipped");
}

struct PlanCase {
    const char* label;
    std::string run;
    std::string reason;
    std::vector<std::string> assignments;
    // An empty refusal means the case is expected to produce a plan.
    std::string refusal; // what the refusal says; empty: planned
};

TEST(Corrections, OnlyWhatTheOperatorTypedIsCorrected)
{
    // Field names are trimmed and case-folded: " Reference-Cert = C-77 " plans as
    // "reference-cert":"C-77", and "TAG=B" clashes with "tag=A". An empty value may clear a text
    // but not the procedure. Setting a field to the value it already holds is refused.
    const PlanCase cases[] = {
        {"typed texts", "R-1", "plate misread",
         {"tag=TT-102", " Reference-Cert = C-77 ", "reference-due=2027-04-01"}, ""},
        {"a text taken away", "R-1", "wrong person", {"by="}, ""},
        {"a measured field", "R-1", "x", {"points=[]"}, "\"points\" was measured or recorded by the run, not typed"},
        {"the result", "R-1", "x", {"result=fail"}, "\"result\" was measured or recorded by the run"},
        {"the checksum", "R-1", "x", {"checksum=sha256:00"}, "the checksum is the line's own"},
        {"an unknown field", "R-1", "x", {"colour=red"}, "\"colour\" is no field a correction may set"},
        {"no value", "R-1", "x", {"tag"}, "\"tag\": correct takes FIELD=VALUE"},
        {"a field twice", "R-1", "x", {"tag=A", "TAG=B"}, "tag is given twice"},
        {"a date that is none", "R-1", "x", {"reference-due=soon"}, "reference-due takes a calendar date"},
        {"an empty procedure", "R-1", "x", {"procedure="}, "the procedure cannot be empty"},
        {"what it holds already", "R-1", "x", {"by=J. Smith"}, "by already holds \"J. Smith\""},
        {"nothing to set", "R-1", "x", {}, "correct takes FIELD=VALUE, one or more"},
        {"no reason", "R-1", "  ", {"tag=A"}, "--reason must say why"},
        {"a run not in the file", "R-2", "x", {"tag=A"}, "no record in the file has the run \"R-2\""},
        {"a commissioning run", "M-1", "x", {"tag=A"}, "is a commissioning record"},
    };
    // The lines are not sealed; planning only needs the records and their runs.
    const RecordsRead read = ReadRecords(kCalibration + "\n" + kCommissioning + "\n");
    const auto time = std::chrono::system_clock::time_point(std::chrono::seconds(1767323045));
    for (const auto& c : cases) {
        const auto planned = PlanCorrection(read, {c.run, c.reason, "A. Lee", c.assignments, time});
        // The result is either a Refusal or a CorrectionPlan.
        if (const auto* refusal = std::get_if<Refusal>(&planned)) {
            // Fails if a case expected to plan was refused, and prints the refusal's message.
            EXPECT_NE(c.refusal, "") << c.label << ": refused: " << refusal->message;
            EXPECT_NE(refusal->message.find(c.refusal), std::string::npos) << c.label << ": " << refusal->message;
        } else {
            EXPECT_EQ(c.refusal, "") << c.label << ": planned";
        }
    }

    // The reason's surrounding spaces are trimmed in the written line, and an empty operator is
    // written as a null "by".
    const auto planned = PlanCorrection(read, {"R-1", " plate misread ", "", cases[0].assignments, time});
    ASSERT_TRUE(std::holds_alternative<CorrectionPlan>(planned));
    const CorrectionPlan& plan = std::get<CorrectionPlan>(planned);
    EXPECT_EQ(plan.line.dump(), R"({"kind":"correction","corrects":"R-1","time":"2026-01-02T03:04:05.000Z",)"
                                R"("by":null,"reason":"plate misread","fields":{"tag":"TT-102",)"
                                R"("reference-cert":"C-77","reference-due":"2027-04-01"}})");
    ASSERT_EQ(plan.changes.size(), 3u);
    // Changes follow the order the fields were typed; the third is reference-due, whose old value
    // comes from the record.
    EXPECT_EQ(plan.changes[2].was, "2027-03-01");
}

} // namespace
