/*
 * Turns a record file's text into RecordRuns. ReadRecords splits the text into stored records and
 * notes on skipped lines. Each record then becomes a RecordRun carrying its kind, time, port,
 * address, hardware ID, line check, correction count and report page. DetailLines flattens a
 * ReportPage into text lines for the details view.
 */
#include "RecordRuns.h"

namespace {

std::string TextField(const Json& fields, const char* key)
{
    // The key is looked up only on an object; a non-object, a missing key or a non-string value
    // gives an empty string instead of failing.
    const auto found = fields.is_object() ? fields.find(key) : fields.end();
    return fields.is_object() && found != fields.end() && found->is_string() ? found->get<std::string>() : "";
}

RecordRun::Kind KindOf(const StoredRecord& record)
{
    if (record.kind == StoredRecord::Kind::Commissioning)
        return RecordRun::Kind::Commissioning;
    // A non-commissioning record is a Check only when "command" is exactly "check"; any other
    // value, or none, counts as Calibration.
    return TextField(record.main(), "command") == "check" ? RecordRun::Kind::Check : RecordRun::Kind::Calibration;
}

std::string Joined(const std::vector<std::string>& cells)
{
    std::string text;
    for (const std::string& cell : cells)
        text += (text.empty() ? "" : " | ") + cell;
    return text;
}

} // namespace

RecordRuns RunsOf(const std::string& text, const std::string& file, std::chrono::system_clock::time_point issued)
{
    RecordsRead read = ReadRecords(text);
    RecordRuns runs;
    runs.notes = std::move(read.notes);
    // The loop takes each record by non-const reference so it can be moved into its run once
    // everything else has been read from it.
    for (StoredRecord& record : read.records) {
        RecordRun run;
        run.kind = KindOf(record);
        run.time = record.time();
        const Json& main = record.main();
        run.port = TextField(main, "port");
        // The address is kept only when it is an integer; any other value leaves it unset.
        if (const auto address = main.is_object() ? main.find("address") : main.end();
            main.is_object() && address != main.end() && address->is_number_integer())
            run.address = address->get<int>();
        run.hardwareId = record.hardwareId();
        run.check = record.check;
        run.corrections = record.corrections.size();
        // The page is built before the record is moved on the next line; in the other order PageOf
        // would see a moved-from record.
        run.page = PageOf(record, file, issued);
        run.record = std::move(record);
        runs.runs.push_back(std::move(run));
    }
    return runs;
}

std::vector<std::string> DetailLines(const ReportPage& page)
{
    std::vector<std::string> lines{page.title + ", " + page.number};
    for (const PageSection& section : page.sections) {
        lines.emplace_back();
        lines.push_back(section.heading);
        for (const PageField& field : section.fields)
            lines.push_back("  " + field.label + ": " + field.value);
        // Table lines appear only when the header is non-empty; rows under an empty header are
        // left out.
        if (!section.table.header.empty()) {
            lines.push_back("  " + Joined(section.table.header));
            for (const std::vector<std::string>& row : section.table.rows)
                lines.push_back("  " + Joined(row));
        }
    }
    return lines;
}
