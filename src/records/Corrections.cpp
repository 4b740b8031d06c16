/*
 * Checks a correction request against the records read and, when it passes, builds the correction
 * line and the list of field changes without writing anything. PlanCorrection refuses in a fixed
 * order: no reason, no assignments, no record of the run, a commissioning record. After that, each
 * assignment is checked for a malformed word, a field that is not correctable, a field given
 * twice, a bad value, and a value already held. The first refusal met is returned; sealing and
 * appending the line is left to the caller.
 */
#include "Corrections.h"

#include "Timestamps.h"
#include "module/Text.h"

#include <algorithm>

namespace {

// Why `field` cannot be set, when it cannot: a field that is no text the operator typed.
std::optional<std::string> FieldProblem(const std::string& field, const StoredRecord& record)
{
    const auto& fields = CorrectableFields();
    // Correctable fields pass before any other check, so only a refused field is given a reason.
    if (std::find(fields.begin(), fields.end(), field) != fields.end())
        return std::nullopt;
    const std::string which = "the fields a correction may set are " + CorrectableFieldsText();
    // The reasons go from most to least specific: the checksum first, then a field the record has
    // but the operator did not type, then any other name.
    if (field == "checksum")
        return std::string("the checksum is the line's own, made when it was written: it cannot be corrected; ") +
               which;
    // The field being in record.main() marks it as written by the run, such as a measured value,
    // rather than as an unknown name.
    if (record.main().contains(field))
        return "\"" + field + "\" was measured or recorded by the run, not typed: it cannot be corrected (check or " +
               "calibrate again for a new record); " + which;
    return "\"" + field + "\" is no field a correction may set; " + which;
}

// Why `value` does not do for `field`, when it does not.
std::optional<std::string> ValueProblem(const std::string& field, const std::string& value)
{
    // An empty reference-due passes and clears the date; any other text must be a real calendar
    // date, so "2027-02-30" is refused.
    if (field == "reference-due" && !value.empty() && !ParseDate(value))
        return "reference-due takes a calendar date as 2027-03-01, not \"" + value + "\"";
    // procedure is the only field that cannot be cleared.
    if (field == "procedure" && value.empty())
        return std::string("the procedure cannot be empty: a certificate names the procedure it followed");
    return std::nullopt;
}

const StoredRecord* RecordOfRun(const RecordsRead& records, const std::string& run)
{
    // An empty run never matches, and the first record with the run is the one corrected, as
    // AttachCorrections also does.
    for (const StoredRecord& record : records.records) {
        if (!run.empty() && record.run() == run)
            return &record;
    }
    return nullptr;
}

} // namespace

const std::vector<std::string>& CorrectableFields()
{
    static const std::vector<std::string> fields = {
        "tag",           "location",         "customer",       "reference", "reference-serial", "reference-cert",
        "reference-due", "by",               "role",           "ambient",   "procedure"};
    return fields;
}

std::string CorrectableFieldsText()
{
    std::string list;
    for (const std::string& field : CorrectableFields())
        list += (list.empty() ? "" : ", ") + field;
    return list;
}

std::variant<CorrectionPlan, Refusal> PlanCorrection(const RecordsRead& records, const CorrectionRequest& request)
{
    // Reason and by are trimmed, so a reason made only of blanks counts as no reason.
    const std::string reason = Trimmed(request.reason);
    if (reason.empty())
        return Refusal{"--reason must say why the record is corrected: it stays with the correction"};
    if (request.assignments.empty())
        return Refusal{"correct takes FIELD=VALUE, one or more; the fields a correction may set are " +
                       CorrectableFieldsText()};
    const StoredRecord* record = RecordOfRun(records, request.run);
    if (!record)
        return Refusal{"no record in the file has the run \"" + request.run +
                       "\" (`report --json` lists each record's run)"};
    if (record->kind != StoredRecord::Kind::Calibration)
        return Refusal{"the run \"" + request.run +
                       "\" is a commissioning record: only a calibration record's typed fields can be corrected"};

    CorrectionPlan plan;
    Json fields = Json::object();
    for (const std::string& word : request.assignments) {
        const auto equals = word.find('=');
        // The field name is trimmed and lowercased, so " Tag =TT-102" sets "tag"; a word without
        // '=' is taken whole here and then refused.
        const std::string field = ToLower(Trimmed(word.substr(0, equals)));
        if (equals == std::string::npos || field.empty())
            return Refusal{"\"" + word + "\": correct takes FIELD=VALUE"};
        if (const auto problem = FieldProblem(field, *record))
            return Refusal{*problem};
        // fields collects the names seen so far, so "tag=a tag=b" is refused rather than letting
        // the last one win.
        if (fields.contains(field))
            return Refusal{field + " is given twice; correct each field once"};
        // The value is split at the first '=' only, so "location=Hall=B" sets "Hall=B".
        const std::string text = Trimmed(word.substr(equals + 1));
        if (const auto problem = ValueProblem(field, text))
            return Refusal{*problem};
        // An empty value takes a field's text away: one filled in by mistake.
        const Json value = text.empty() ? Json(nullptr) : Json(text);
        // was comes from corrected(), so it is the value after any earlier corrections; a request
        // that repeats the latest value is refused.
        const Json was = record->corrected(field);
        if (was == value)
            return Refusal{field + " already holds " + (value.is_null() ? "nothing" : value.dump()) +
                           " in that record: nothing to correct"};
        fields[field] = value;
        plan.changes.push_back({field, was, value});
    }
    const std::string by = Trimmed(request.by);
    // The line has no checksum yet: the keys keep this order, and sealing appends the checksum
    // after them.
    plan.line = {{"kind", "correction"},
                 {"corrects", request.run},
                 {"time", IsoTimestamp(request.time)},
                 {"by", by.empty() ? Json(nullptr) : Json(by)},
                 {"reason", reason},
                 {"fields", fields}};
    return plan;
}
