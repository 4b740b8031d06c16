// Record lines sealed with their checksums and checked when read back: which edits
// show as "altered", which re-serialisations do not, and records of earlier versions,
// which have no checksum and read as before.

#include "records/Checksum.h"
#include "records/Records.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A sealed test record holding a non-ASCII unit, a float written as 25.0, a typed name and a
// failing as-found decision, which the edits below target.
const std::string kCalibration =
    R"({"kind":"calibration","command":"calibrate","run":"R-1","time":"2026-03-04T09:15:27.412Z","id":24296,)"
    R"("unit":"°C","reference":"TC calibrator SN 1234","by":"J. Smith","points":[{"reference":25.0,)"
    R"("as-found":{"mean":25.8,"error":0.8,"decision":"fail"},"as-left":{"mean":25.0,"error":0.0,"decision":"pass"}}],)"
    R"("result":"pass"})";

// If sealing fails, the test fails but gets on with an empty line.
std::string Sealed(const std::string& line)
{
    const auto sealed = SealedLine(Json::parse(line));
    EXPECT_TRUE(sealed) << line;
    return sealed.value_or("");
}

// `text` with the first `from` replaced by `to`; a test whose edit finds nothing fails.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << text;
    // Returns the text unchanged when `from` is missing, after the expectation above has failed.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(Checksums, TheChecksumIsTheSha256OfTheCompactLineWithoutIt)
{
    // printf '%s' '{"kind":"correction","corrects":"R-1","reason":"typo"}' | sha256sum
    const std::string expected =
        R"({"kind":"correction","corrects":"R-1","reason":"typo",)"
        R"("checksum":"sha256:03465e4fbb29838ea1999c8ee081bdb0ed23755fa9fffe031bc0aca03dcba6d5"})";
    // Blanks between tokens do not matter: the line is sealed in its compact form. The checksum is
    // appended as the last key, prefixed "sha256:" in lower-case hex.
    EXPECT_EQ(Sealed(R"({"kind": "correction", "corrects": "R-1", "reason": "typo"})"), expected);
    // A checksum the line had already is replaced, and the new one stands last.
    EXPECT_EQ(Sealed(R"({"checksum":"sha256:00","kind":"correction","corrects":"R-1","reason":"typo"})"), expected);
    // Sealing gives nothing for a JSON value that is not an object.
    EXPECT_FALSE(SealedLine(Json::array())) << "only an object is a record line";
}

struct EditCase {
    const char* label;
    std::function<std::string(const std::string&)> edit;
    LineCheck check;
};

// What is checked is the line parsed and written compactly again, keys in the order
// the line has them: blanks and escapes may change, keys, values and their order not.
TEST(Checksums, WhatAnEditDoesToTheCheck)
{
    // A sealed line that differs only in its run; its checksum is planted in another line below.
    const std::string other = Sealed(Replaced(kCalibration, "R-1", "R-2"));
    const std::string otherChecksum = Json::parse(other)["checksum"];
    // The results shown in these cases: reformatting, escapes and key moves keep a line Verified.
    // Any change to a key, value or key order, or a checksum that does not match, makes it
    // Altered. Only a missing checksum key gives NoChecksum.
    const EditCase cases[] = {
        {"as written", [](const std::string& line) { return line; }, LineCheck::Verified},
        {"a result made a pass", [](const std::string& line) { return Replaced(line, "\"decision\":\"fail\"",
                                                                                "\"decision\":\"pass\""); },
         LineCheck::Altered},
        {"a measured value", [](const std::string& line) { return Replaced(line, "25.8", "25.1"); },
         LineCheck::Altered},
        {"a typed text", [](const std::string& line) { return Replaced(line, "J. Smith", "J. Smyth"); },
         LineCheck::Altered},
        {"a field added",
         [](const std::string& line) { return Replaced(line, ",\"checksum\"", ",\"tag\":\"T\",\"checksum\""); },
         LineCheck::Altered},
        {"a field taken away", [](const std::string& line) { return Replaced(line, ",\"by\":\"J. Smith\"", ""); },
         LineCheck::Altered},
        {"re-indented", [](const std::string& line) { return Json::parse(line).dump(4); }, LineCheck::Verified},
        {"blanks around",
         [](const std::string& line) { return " \t" + Replaced(line, ":\"R-1\",", " : \"R-1\" , ") + " "; },
         LineCheck::Verified},
        {"° as an escape", [](const std::string& line) { return Replaced(line, "°C", "\\u00b0C"); },
         LineCheck::Verified},
        {"the checksum moved first",
         [](const std::string& line) {
             // Builds an object with the checksum first, then merges the other keys in their
             // order. The compact dump therefore differs from the sealed line only in where the
             // checksum stands.
             Json parsed = Json::parse(line);
             Json moved = {{"checksum", parsed["checksum"]}};
             parsed.erase("checksum");
             moved.update(parsed);
             return moved.dump();
         },
         LineCheck::Verified},
        // A tool that sorts keys, or writes 25.0 as 25, wrote another line.
        {"keys sorted", [](const std::string& line) { return nlohmann::json::parse(line).dump(); },
         LineCheck::Altered},
        {"25.0 as 25", [](const std::string& line) { return Replaced(line, "\"reference\":25.0", "\"reference\":25"); },
         LineCheck::Altered},
        {"the checksum taken away",
         [](const std::string& line) {
             Json parsed = Json::parse(line);
             parsed.erase("checksum");
             return parsed.dump();
         },
         LineCheck::NoChecksum},
        {"the checksum of another line",
         [&](const std::string& line) {
             // A well-formed checksum that belongs to another line does not match this one.
             Json parsed = Json::parse(line);
             parsed["checksum"] = otherChecksum;
             return parsed.dump();
         },
         LineCheck::Altered},
        {"the checksum in capitals", [](const std::string& line) { return Replaced(line, "sha256:", "SHA256:"); },
         LineCheck::Altered},
        {"the checksum not a text",
         [](const std::string& line) {
             // A checksum key whose value is not text counts as Altered, not as missing.
             Json parsed = Json::parse(line);
             parsed["checksum"] = 0;
             return parsed.dump();
         },
         LineCheck::Altered},
    };
    // Every edit starts from the same sealed line. Check results are compared as text so that a
    // failure prints their names.
    const std::string sealed = Sealed(kCalibration);
    for (const auto& c : cases)
        EXPECT_EQ(CheckText(CheckOf(Json::parse(c.edit(sealed)))), std::string(CheckText(c.check))) << c.label;
}

TEST(Checksums, ARecordOfTwoLinesIsAlteredWhenEitherIs)
{
    // The intent and result lines of one commissioning run share the run "M-1". Reading them back
    // gives one record whose check covers both lines.
    const std::string intent =
        R"({"kind":"commissioning","entry":"intent","run":"M-1","time":"2026-03-05T11:00:00.000Z",)"
        R"("id":7,"before":{"upper":"50.0"},"plan":{"upper":{"written-as":"100.0"}}})";
    const std::string result =
        R"({"kind":"commissioning","entry":"result","run":"M-1","time":"2026-03-05T11:00:01.000Z",)"
        R"("id":7,"before":{"upper":"50.0"},"after":{"upper":"100.0"},"written":["upper"],"result":"verified"})";
    // A record line with no kind and no checksum; it reads back with no checksum.
    const std::string older = R"({"time":"2025-11-20T08:00:01.000Z","port":"COM3","address":2,"id":11111,)"
                              R"("after":{},"written":[],"result":"verified"})";
    const struct {
        const char* label;
        std::vector<std::string> lines;
        LineCheck check;
    } cases[] = {
        {"both sealed", {Sealed(intent), Sealed(result)}, LineCheck::Verified},
        {"the result altered", {Sealed(intent), Replaced(Sealed(result), "\"after\":{\"upper\":\"100.0\"}",
                                                         "\"after\":{\"upper\":\"100.5\"}")},
         LineCheck::Altered},
        {"the intent altered", {Replaced(Sealed(intent), "50.0", "60.0"), Sealed(result)}, LineCheck::Altered},
        {"the result without its checksum", {Sealed(intent), result}, LineCheck::NoChecksum},
        {"an older record", {older}, LineCheck::NoChecksum},
        {"an altered calibration", {Replaced(Sealed(kCalibration), "\"fail\"", "\"pass\"")}, LineCheck::Altered},
    };
    for (const auto& c : cases) {
        std::string text;
        for (const auto& line : c.lines)
            text += line + "\n";
        // Each case makes exactly one record. An altered record is still returned, and reading it
        // adds no notes.
        const RecordsRead read = ReadRecords(text);
        ASSERT_EQ(read.records.size(), 1u) << c.label << ": an altered record is kept";
        EXPECT_TRUE(read.notes.empty()) << c.label << ": " << read.notes.front();
        EXPECT_EQ(CheckText(read.records[0].check), std::string(CheckText(c.check))) << c.label;
    }
}

} // namespace
