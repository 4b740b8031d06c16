// A file of records read back: JSON lines from arbitrary bytes, with their checksums
// and corrections.
//
// Properties:
// - reading never fails, and each non-blank line ends up in at most one place: a
//   record (its first line or its result), a correction of one, or a note;
// - a correction goes with the record whose run it names, and says what each field
//   held before it (the record's value, or an earlier correction's);
// - any record line the reader takes, sealed as the tool seals it, reads back
//   verified, and a line that no longer matches its checksum is never verified;
// - every record makes a page, whatever its fields hold, and an altered record's page
//   is never good; its points make rows of the CSV's width.

#include "FuzzCheck.h"
#include "records/Records.h"
#include "records/ReportPages.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace {

// The lines that are not blank, as the reader sees them: a "\r" before the "\n" is
// no part of a line.
std::size_t NonBlankLines(const std::string& text)
{
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        const std::size_t next = end + 1;
        if (end > start && text[end - 1] == '\r')
            --end;
        if (text.find_first_not_of(" \t", start) < end)
            ++lines;
        start = next;
    }
    return lines;
}

bool Verified(const Json& line)
{
    return line.is_null() || CheckOf(line) == LineCheck::Verified;
}

void CheckSealing(const Json& line)
{
    const auto sealed = SealedLine(line);
    FUZZ_CHECK(sealed.has_value());
    Json again = Json::parse(*sealed);
    FUZZ_CHECK(CheckOf(again) == LineCheck::Verified);
    // Any change of what was sealed shows: here, one more field.
    again["checksum-test"] = true;
    FUZZ_CHECK(CheckOf(again) == LineCheck::Altered);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const RecordsRead read = ReadRecords(text);

    std::size_t placed = read.notes.size();
    for (const StoredRecord& record : read.records) {
        placed += (record.intent.is_null() ? 0 : 1) + (record.line.is_null() ? 0 : 1);
        FUZZ_CHECK(record.main().is_object());
        FUZZ_CHECK(record.check != LineCheck::Verified || (Verified(record.intent) && Verified(record.line)));
        CheckSealing(record.main());
        for (std::size_t i = 0; i < record.corrections.size(); ++i) {
            const StoredCorrection& correction = record.corrections[i];
            ++placed;
            FUZZ_CHECK(!record.run().empty() && correction.line.at("corrects") == record.run());
            FUZZ_CHECK(correction.changes.size() == correction.line.at("fields").size());
            FUZZ_CHECK(i == 0 || record.corrections[i - 1].lineNumber < correction.lineNumber);
            CheckSealing(correction.line);
        }
    }
    FUZZ_CHECK(placed <= NonBlankLines(text));

    for (const StoredRecord& record : read.records) {
        const ReportPage page = PageOf(record, "records.jsonl", std::chrono::system_clock::time_point{});
        FUZZ_CHECK(!page.title.empty() && !page.result.empty());
        FUZZ_CHECK(!(page.good && record.check == LineCheck::Altered));
    }
    const Table points = CheckedPointsTable(read.records);
    for (const auto& row : points.rows)
        FUZZ_CHECK(row.size() == points.header.size());
    return 0;
}
