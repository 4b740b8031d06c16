#include "ReportPages.h"

#include "Files.h"
#include "module/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const char* const kMissing = "-"; // a field the record does not hold
const char* const kInterruptedNoResult = "interrupted, no result recorded";

const Json& Field(const Json& object, const char* key)
{
    static const Json none = nullptr;
    if (!object.is_object())
        return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

std::optional<double> NumberOf(const Json& value)
{
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

std::string Fixed(double value, int decimals, bool signed_ = false)
{
    char text[64];
    std::snprintf(text, sizeof text, signed_ ? "%+.*f" : "%.*f", decimals, value);
    return text;
}

// The shortest text of a number, keeping one decimal: 25 -> "25.0", 0.25 -> "0.25".
std::string Short(double value)
{
    std::string text = Fixed(value, 4);
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.')
        text.pop_back();
    return text;
}

// A field's text: strings as they are, numbers as JSON writes them; "-" when missing.
std::string TextOf(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>().empty() ? kMissing : value.get<std::string>();
    if (value.is_null())
        return kMissing;
    return value.dump();
}

std::string Optional(const Json& value, int decimals, bool signed_ = false)
{
    const auto number = NumberOf(value);
    return number ? Fixed(*number, decimals, signed_) : kMissing;
}

std::string WithUnit(const std::string& text, const std::string& unit)
{
    return unit.empty() || text == kMissing ? text : text + " " + unit;
}

// "parity 校验": the parameter's name for scripts and the window's caption.
std::string ParameterLabel(const std::string& name)
{
    const Parameter* parameter = FindParameter(name);
    return parameter ? name + "  " + std::string(parameter->caption) : name;
}

std::vector<double> Readings(const Json& stage)
{
    std::vector<double> readings;
    const Json& values = Field(stage, "readings");
    if (values.is_array()) {
        for (const Json& value : values) {
            if (value.is_number())
                readings.push_back(value.get<double>());
        }
    }
    return readings;
}

std::string ToleranceText(const Json& tolerance, const std::string& unit)
{
    const auto value = NumberOf(Field(tolerance, "value"));
    const std::string given = Field(tolerance, "given").is_string() ? Field(tolerance, "given").get<std::string>() : "";
    if (!value)
        return given.empty() ? kMissing : given;
    std::string text = WithUnit("±" + Short(*value), unit);
    if (!given.empty() && given.back() == '%') {
        // Which span, when the record says (older records do not).
        const Json& span = Field(tolerance, "span");
        const auto lower = NumberOf(Field(span, "lower"));
        const auto upper = NumberOf(Field(span, "upper"));
        if (lower && upper) {
            text += " (" + given + " of " + (TextOf(Field(span, "of")) == "signal" ? "the signal's span " : "the span ") +
                    WithUnit(Short(*lower) + " to " + Short(*upper), unit) + ")";
        } else {
            text += " (" + given + " of span)";
        }
    }
    return text;
}

// Whether every point's last stage (as left when there is one) says "pass": a record
// whose result says "pass" is shown as one only then.
bool EveryPointPasses(const Json& points)
{
    if (!points.is_array() || points.empty())
        return false;
    for (const Json& point : points) {
        const Json& asLeft = Field(point, "as-left");
        if (TextOf(Field(asLeft.is_null() ? Field(point, "as-found") : asLeft, "decision")) != "pass")
            return false;
    }
    return true;
}

std::vector<std::string> StageRow(const std::string& reference, const char* stage, const Json& measured,
                                  const std::string& tolerance)
{
    const auto seconds = NumberOf(Field(measured, "settle-seconds"));
    const bool settled = Field(measured, "settled") != Json(false);
    std::string settledIn = kMissing;
    if (seconds)
        settledIn = (settled ? "" : "not in ") + Fixed(*seconds, 1) + " s";
    return {reference,
            stage,
            Optional(Field(measured, "mean"), 2),
            Optional(Field(measured, "spread"), 2),
            TextOf(Field(measured, "count")),
            settledIn,
            Optional(Field(measured, "error"), 2, true),
            tolerance,
            TextOf(Field(measured, "decision"))};
}

std::string SourceOf(const std::string& file, std::size_t line)
{
    return PathOf(file).filename().u8string() + ", line " + std::to_string(line);
}

// What the record's checksums say, and its corrections beside what it holds: a line
// changed after it was written is never shown as a pass.
void ShowChecksumsAndCorrections(ReportPage& page, const StoredRecord& record)
{
    if (record.check == LineCheck::Altered) {
        page.result = "altered: the record's checksum does not match its content";
        page.good = false;
    }
    page.source += record.check == LineCheck::NoChecksum ? " (no checksum: a record of an earlier version)"
                                                         : std::string(", checksum ") + CheckText(record.check);
    if (record.corrections.empty())
        return;
    PageSection section{"Corrections", {}, 1, {}};
    section.table.header = {"Time (UTC)", "By", "Reason", "Field: was -> now", "Checksum"};
    for (const StoredCorrection& correction : record.corrections) {
        bool first = true;
        for (const FieldChange& change : correction.changes) {
            const auto said = [&](const char* key) { return first ? TextOf(Field(correction.line, key)) : ""; };
            section.table.rows.push_back({said("time"), said("by"), said("reason"),
                                          change.field + ": " + TextOf(change.was) + " -> " + TextOf(change.now),
                                          first ? CheckText(correction.check) : ""});
            first = false;
        }
    }
    page.sections.push_back(std::move(section));
}

} // namespace

std::string CertificateNumber(std::optional<std::uint32_t> hardwareId, const std::string& isoTime,
                              const std::string& run)
{
    std::string digits;
    for (char c : isoTime.substr(0, 23)) { // 2026-01-02T03:04:05.678
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == 'T')
            digits += '-';
    }
    std::string number = (hardwareId ? std::to_string(*hardwareId) : "unknown") + "-" +
                         (digits.empty() ? "undated" : digits);
    const std::size_t tag = run.rfind('-');
    if (tag != std::string::npos && run.size() - tag - 1 == 8)
        number += run.substr(tag);
    return number;
}

ReportPage CalibrationPage(const Json& record)
{
    ReportPage page;
    const std::string unit = Field(record, "unit").is_string() ? Field(record, "unit").get<std::string>() : "";
    const Json& idField = Field(record, "id");
    const std::optional<std::uint32_t> id =
        idField.is_number_unsigned() ? std::optional<std::uint32_t>(idField.get<std::uint32_t>()) : std::nullopt;
    page.title = "Calibration certificate";
    page.number =
        "Certificate no. " + CertificateNumber(id, TextOf(Field(record, "time")), TextOf(Field(record, "run")));

    const Json& range = Field(record, "range");
    const std::string lower = TextOf(Field(range, "lower"));
    const std::string upper = TextOf(Field(range, "upper"));
    std::vector<PageField> moduleFields{
        {"Hardware ID", TextOf(idField)},
        {"Sensor", TextOf(Field(record, "sensor"))},
        {"Range", range.is_object() ? WithUnit(lower + " to " + upper, unit) : kMissing},
        {"Port", TextOf(Field(record, "port")) + ", address " + TextOf(Field(record, "address")) + ", " +
                     TextOf(Field(record, "line"))}};
    if (const Json& scale = Field(record, "scale"); scale.is_object()) {
        moduleFields.insert(moduleFields.begin() + 3,
                            {"Scaled to", TextOf(Field(scale, "lower")) + " to " + TextOf(Field(scale, "upper"))});
    }
    page.sections.push_back({"Module", std::move(moduleFields), 2, {}});

    const bool intentOnly = TextOf(Field(record, "entry")) == "intent";
    const std::string command = TextOf(Field(record, "command"));
    const std::string tolerance = ToleranceText(Field(record, "tolerance"), unit);
    const Json& offset = Field(record, "offset");
    std::string due = TextOf(Field(record, "reference-due"));
    if (Field(record, "reference-overdue") == Json(true))
        due += " (overdue: used with --allow-overdue-reference)";
    page.sections.push_back(
        {"Reference and conditions",
         {{"Reference instrument", TextOf(Field(record, "reference"))},
          {"Reference due", due},
          {"Technician", TextOf(Field(record, "by"))},
          {"Ambient", TextOf(Field(record, "ambient"))},
          {"Date (UTC)", TextOf(Field(record, "time"))},
          {"Procedure", command == "calibrate" ? "calibrate: as found, offset trim, as left"
                        : command == "check"   ? "check: as found"
                                               : command},
          {"Tolerance", tolerance},
          {"Offset", "as found " + TextOf(Field(offset, "before")) +
                         (intentOnly ? ", being written " + TextOf(Field(offset, "writing")) + " when the run ended"
                                     : ", as left " + TextOf(Field(offset, "after")))}},
         2,
         {}});

    PageSection settings{"Settings as left", {}, 2, {}};
    const Json& settingsField = Field(record, "settings");
    if (settingsField.is_object()) {
        for (const auto& [name, value] : settingsField.items())
            settings.fields.push_back({ParameterLabel(name), TextOf(value)});
    }
    if (settings.fields.empty())
        settings.fields.push_back({"Settings", "not recorded"});
    page.sections.push_back(std::move(settings));

    PageSection points{"As found and as left", {}, 1, {}};
    points.table.header = {WithUnit("Reference", unit.empty() ? "" : "(" + unit + ")"),
                           "Stage", "Mean", "Spread", "Readings", "Settled in", "Error", "Tolerance", "Decision"};
    // The table's column holds the amount; which span it is of is said above.
    const std::string toleranceInTable = tolerance.substr(0, tolerance.find(" ("));
    const Json& pointList = Field(record, "points");
    if (pointList.is_array()) {
        for (const Json& point : pointList) {
            const auto reference = NumberOf(Field(point, "reference"));
            const std::string referenceText = reference ? Short(*reference) : kMissing;
            const Json& asFound = Field(point, "as-found");
            const Json& asLeft = Field(point, "as-left");
            points.table.rows.push_back(StageRow(referenceText, "as found", asFound, toleranceInTable));
            if (!asLeft.is_null())
                points.table.rows.push_back(StageRow(referenceText, "as left", asLeft, toleranceInTable));
            // A point not measured has no chart; the table says so.
            if (reference && !(Readings(asFound).empty() && Readings(asLeft).empty())) {
                page.charts.push_back({WithUnit(referenceText, unit), *reference,
                                       NumberOf(Field(Field(record, "tolerance"), "value")), Readings(asFound),
                                       Readings(asLeft)});
            }
        }
    }
    page.sections.push_back(std::move(points));

    page.result = TextOf(Field(record, "result"));
    page.good = page.result == "pass" && EveryPointPasses(pointList);
    if (page.result == "pass" && !page.good)
        page.result = "no result: not every point was measured and passed";
    if (Field(record, "note").is_string())
        page.note = Field(record, "note").get<std::string>();
    if (intentOnly) {
        page.result = kInterruptedNoResult;
        page.note = "the run ended while the offset trim was being written: the offset was " +
                    TextOf(Field(offset, "before")) + ", and " + TextOf(Field(offset, "writing")) +
                    " was being written. Read the offset to see what the module holds, and calibrate again";
    } else if (page.result == "interrupted") {
        page.result = "interrupted before every point was measured, no result";
    }
    page.signature = true;
    return page;
}

ReportPage CommissioningPage(const StoredRecord& record)
{
    ReportPage page;
    const Json& main = record.main();
    page.title = "Commissioning record";
    const std::string run = TextOf(Field(main, "run"));
    page.number = run == kMissing ? "Record of " + TextOf(Field(main, "time")) : "Run " + run;

    std::vector<PageField> module{{"Hardware ID", TextOf(Field(main, "id"))},
                                  {"Port", TextOf(Field(main, "port")) + ", address " +
                                               TextOf(Field(main, "address")) + ", " + TextOf(Field(main, "line"))},
                                  {"Started (UTC)", record.time().empty() ? kMissing : record.time()}};
    if (const std::string name = TextOf(Field(main, "module")); name != kMissing)
        module.insert(module.begin(), {"Module", name});
    if (const Json& nowAt = Field(record.line, "now-at"); nowAt.is_object())
        module.push_back({"Answers now at", "address " + TextOf(Field(nowAt, "address")) + ", " +
                                                TextOf(Field(nowAt, "line"))});
    page.sections.push_back({"Module", std::move(module), 2, {}});

    // Rows in the order the module was read; then anything only planned or read after.
    const Json& before = Field(main, "before").is_object() ? Field(main, "before") : Field(record.intent, "before");
    const Json& plan = Field(record.intent, "plan");
    const Json& after = Field(record.line, "after");
    const Json& written = Field(record.line, "written");
    const Json& planned = Field(record.line, "planned"); // a dry run's list
    std::vector<std::string> names;
    for (const Json* source : {&before, &plan, &after}) {
        if (!source->is_object())
            continue;
        for (const auto& item : source->items()) {
            if (std::find(names.begin(), names.end(), item.key()) == names.end())
                names.push_back(item.key());
        }
    }
    const auto listed = [](const Json& list, const std::string& name) {
        return list.is_array() && std::find(list.begin(), list.end(), Json(name)) != list.end();
    };
    PageSection table{"Before and after", {}, 1, {}};
    table.table.header = {"Parameter", "Before", "To write", "Written", "After"};
    for (const std::string& name : names) {
        std::string toWrite = TextOf(Field(Field(plan, name.c_str()), "written-as"));
        if (toWrite == kMissing && listed(planned, name))
            toWrite = "planned";
        table.table.rows.push_back({ParameterLabel(name), TextOf(Field(before, name.c_str())), toWrite,
                                    listed(written, name) ? "yes" : "", TextOf(Field(after, name.c_str()))});
    }
    if (listed(written, "restart"))
        table.table.rows.push_back({ParameterLabel("restart"), "", "", "yes", ""});
    page.sections.push_back(std::move(table));

    if (record.interrupted()) {
        page.result = kInterruptedNoResult;
    } else {
        page.result = TextOf(Field(record.line, "result"));
        page.good = page.result == "verified";
        std::string note = TextOf(Field(record.line, "error"));
        if (const std::string said = TextOf(Field(record.line, "note")); said != kMissing)
            note = note == kMissing ? said : note + "; " + said;
        page.note = note == kMissing ? "" : note;
    }
    return page;
}

ReportPage PageOf(const StoredRecord& record, const std::string& file)
{
    ReportPage page = record.kind == StoredRecord::Kind::Calibration ? CalibrationPage(record.main())
                                                                     : CommissioningPage(record);
    page.source = SourceOf(file, record.lineNumber);
    ShowChecksumsAndCorrections(page, record);
    return page;
}
