// correct: a correction line appended to a record file, naming the run it corrects;
// the record itself is never rewritten. The rules are the records' (records/Corrections.h).

#include "Cli.h"
#include "records/Checksum.h"
#include "records/Corrections.h"
#include "records/Files.h"

// Reads and parses the whole records file and plans the correction before the file is opened for
// appending, so a refused or unreadable request leaves the file untouched. Each failure before the
// append is a usage error, and a failed append exits with Other.
ExitCode RunCorrect(Output& output, Clock& clock, const CorrectOptions& correct)
{
    std::string unread;
    const auto text = ReadTextFile(correct.recordsPath, unread, kLargestRecordsFile);
    if (!text) {
        output.error("correct: cannot read " + correct.recordsPath + ": " + unread);
        return ExitCode::Usage;
    }
    const RecordsRead read = ReadRecords(*text);
    // The correction is stamped with the clock's wall time only here; the time reported below
    // comes back from the planned line and is not taken again.
    CorrectionRequest request{correct.run, correct.reason, correct.by, correct.assignments, clock.wallNow()};
    auto planned = PlanCorrection(read, request);
    if (const auto* refusal = std::get_if<Refusal>(&planned)) {
        output.error("correct: " + refusal->message);
        return ExitCode::Usage;
    }
    const CorrectionPlan& plan = std::get<CorrectionPlan>(planned);

    RecordFileOpening opening = OpenRecordFile(correct.recordsPath);
    if (!opening.file) {
        output.error("correct: cannot append to " + opening.error);
        return ExitCode::Usage;
    }
    if (!AppendSealed(*opening.file, plan.line)) {
        output.error("correct: cannot append the correction to " + correct.recordsPath + "; nothing was corrected");
        return ExitCode::Other;
    }

    Table table{{"Field", "Was", "Now"}, {}};
    Json fields = Json::object();
    // A table cell: null shows as "-", a string shows without its quotes, and anything else shows
    // as its JSON text.
    const auto shown = [](const Json& value) {
        return value.is_null() ? "-" : value.is_string() ? value.get<std::string>() : value.dump();
    };
    for (const FieldChange& change : plan.changes) {
        table.rows.push_back({change.field, shown(change.was), shown(change.now)});
        fields[change.field] = {{"was", change.was}, {"now", change.now}};
    }
    // time, by and reason come from the line that was appended, so the result shows what the file
    // now holds.
    output.result({{"records", correct.recordsPath},
                   {"corrects", correct.run},
                   {"time", plan.line["time"]},
                   {"by", plan.line["by"]},
                   {"reason", plan.line["reason"]},
                   {"fields", fields}},
                  table);
    return ExitCode::Ok;
}
