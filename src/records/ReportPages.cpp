/*
 * Turns stored records into report pages and flat tables. PageOf picks CalibrationPage or
 * CommissioningPage by the record's kind, then stamps the page's source and lets
 * ShowChecksumsAndCorrections add to it, so that step comes last and can override a result. Every
 * JSON lookup goes through Field, which yields a shared null for anything missing, so chains of
 * lookups never throw and each renderer turns null into "-" (kMissing) or an empty cell.
 * PointsTable flattens each stage of each point into one row, and CheckedPointsTable reuses it one
 * record at a time to add a checksum column.
 */
#include "ReportPages.h"

#include "Checksum.h"
#include "Files.h"
#include "Timestamps.h"
#include "module/Parameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// The sentinel TextOf returns for null and for empty strings. Callers test for it by text, so a
// field that really holds "-" is also treated as not held.
const char* const kMissing = "-"; // a field the record does not hold
const char* const kInterruptedNoResult = "interrupted, no result recorded";
const char* const kNotReproduced = "This certificate shall not be reproduced except in full.";

// Returns a reference to one static null whenever the input is not an object or lacks the key, so
// Field(Field(x, "a"), "b") is safe on any input. The reference points into the caller's Json,
// which must outlive it.
const Json& Field(const Json& object, const char* key)
{
    static const Json none = nullptr;
    if (!object.is_object())
        return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// Only true JSON numbers count: a numeric string such as "12.5" gives nothing.
std::optional<double> NumberOf(const Json& value)
{
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

// With signed_ a '+' is printed for non-negative values: 0.05 with two decimals gives "+0.05", and
// -0.05 gives "-0.05".
std::string Fixed(double value, int decimals, bool signed_ = false)
{
    char text[64];
    std::snprintf(text, sizeof text, signed_ ? "%+.*f" : "%.*f", decimals, value);
    return text;
}

// The shortest text of a number, keeping one decimal: 25 -> "25.0", 0.25 -> "0.25".
std::string Short(double value)
{
    // The value is rounded to four decimals first, so 1/3 becomes "0.3333". The loop never removes
    // the digit right after the point, which keeps one decimal.
    std::string text = Fixed(value, 4);
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.')
        text.pop_back();
    return text;
}

// A field's text: strings as they are, numbers as JSON writes them; "-" when missing.
std::string TextOf(const Json& value)
{
    // Empty strings count as missing. Booleans, arrays and objects come out as their JSON text,
    // such as "true".
    if (value.is_string())
        return value.get<std::string>().empty() ? kMissing : value.get<std::string>();
    if (value.is_null())
        return kMissing;
    return value.dump();
}

// A number in fixed decimals, or "-" for anything else, numeric strings included.
std::string Optional(const Json& value, int decimals, bool signed_ = false)
{
    const auto number = NumberOf(value);
    return number ? Fixed(*number, decimals, signed_) : kMissing;
}

std::string WithUnit(const std::string& text, const std::string& unit)
{
    // A missing value stays "-" rather than becoming "- °C".
    return unit.empty() || text == kMissing ? text : text + " " + unit;
}

// "parity 校验": the parameter's name for scripts and the window's caption.
std::string ParameterLabel(const std::string& name)
{
    // Names FindParameter does not know (a null result) show as the bare name. Known ones get two
    // spaces and then the caption.
    const Parameter* parameter = FindParameter(name);
    return parameter ? name + "  " + std::string(parameter->caption) : name;
}

// Non-numeric entries are dropped without a note. A stage that is not an object, or has no
// "readings" array, gives an empty list, which later means the point gets no chart.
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

// For example: value 0.1, unit "°C", given "0.5%", and span 0 to 20 "of" "signal" give "±0.1 °C
// (0.5% of the signal's span 0.0 to 20.0 °C)". A given that does not end in '%' adds nothing after
// the amount. With no numeric value, the given text stands alone, or "-" when that is empty too.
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

// Only these two exact decisions count as passing; any other text, "-" included, does not.
bool IsPass(const std::string& decision)
{
    return decision == "pass" || decision == "pass, within uncertainty";
}

// The stage a point or a hysteresis ends with: as left when there is one, else as found.
const Json& FinalStage(const Json& entry)
{
    // Field returns null both for a missing "as-left" and for an explicit null, and both fall back
    // to "as-found".
    const Json& asLeft = Field(entry, "as-left");
    return asLeft.is_null() ? Field(entry, "as-found") : asLeft;
}

// Whether every point's last stage passed: a record whose result says "pass" is shown
// as one only then.
bool EveryPointPasses(const Json& points)
{
    // An empty or absent point list is false, so a record whose result says pass but that has no
    // points is never shown as good. A point with neither stage gives decision "-" and fails.
    if (!points.is_array() || points.empty())
        return false;
    for (const Json& point : points) {
        if (!IsPass(TextOf(Field(FinalStage(point), "decision"))))
            return false;
    }
    return true;
}

bool AHysteresisFails(const Json& hysteresis)
{
    // Only the exact decision "fail" counts. A missing decision or a missing hysteresis list does
    // not make the record fail.
    if (!hysteresis.is_array())
        return false;
    for (const Json& entry : hysteresis) {
        if (TextOf(Field(FinalStage(entry), "decision")) == "fail")
            return true;
    }
    return false;
}

// A field that later records hold and older ones lack: on the page only when held.
void AddWhenHeld(std::vector<PageField>& fields, const char* label, const Json& value)
{
    // Empty strings are left off as well, since TextOf gives "-" for them.
    if (const std::string text = TextOf(value); text != kMissing)
        fields.push_back({label, text});
}

// A percentage of span as it was given: 25 -> "25", 12.5 -> "12.5".
std::string Plain(double value)
{
    // Trailing zeros are stripped before the point is tested, and the point stops the stripping,
    // so 100 becomes "100.0000", then "100.", then "100". 0 becomes "0".
    std::string text = Fixed(value, 4);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

std::string PercentOf(const Json& entry)
{
    const auto percent = NumberOf(Field(entry, "percent"));
    return percent ? Plain(*percent) : kMissing;
}

// "±0.08 °C", with what was given when it was a share of span: "±0.1 °C (0.1%)".
std::string UncertaintyText(const Json& uncertainty, const std::string& unit)
{
    // The same as ToleranceText without the span: a non-numeric value falls back to the given
    // text, or "-" when that is empty.
    const auto value = NumberOf(Field(uncertainty, "value"));
    const std::string given = Field(uncertainty, "given").is_string() ? Field(uncertainty, "given").get<std::string>() : "";
    if (!value)
        return given.empty() ? kMissing : given;
    const std::string text = WithUnit("±" + Short(*value), unit);
    return !given.empty() && given.back() == '%' ? text + " (" + given + ")" : text;
}

// The columns a record's points need beyond those every record has: older records
// need none, and their table is as it was.
struct PointColumns {
    // Set when any point holds a numeric "percent".
    bool percent = false;
    // Set when any point holds a string "direction".
    bool direction = false;
    // Set by a record-level uncertainty object, or by any stage whose own uncertainty is above
    // zero.
    bool uncertainty = false;
};

PointColumns ColumnsOf(const Json& record)
{
    PointColumns columns;
    // Seeded from the record so a run with a declared uncertainty shows the column even when no
    // stage used a positive one. The loop below only ORs more flags in, and a missing or zero
    // stage value adds nothing.
    columns.uncertainty = Field(record, "uncertainty").is_object();
    const Json& points = Field(record, "points");
    if (!points.is_array())
        return columns;
    for (const Json& point : points) {
        columns.percent = columns.percent || Field(point, "percent").is_number();
        columns.direction = columns.direction || Field(point, "direction").is_string();
        for (const char* stage : {"as-found", "as-left"})
            columns.uncertainty = columns.uncertainty || NumberOf(Field(Field(point, stage), "uncertainty")).value_or(0) > 0;
    }
    return columns;
}

std::vector<std::string> PointsHeader(const PointColumns& columns, const std::string& unit)
{
    // With unit "°C" the first heading is "Reference (°C)"; with no unit it is just "Reference".
    std::vector<std::string> header{WithUnit("Reference", unit.empty() ? "" : "(" + unit + ")")};
    if (columns.percent)
        header.push_back("% of span");
    if (columns.direction)
        header.push_back("Direction");
    // Headings must stay in the same order as the cells StageRow pushes, or values land under the
    // wrong heading.
    for (const char* name : {"Stage", "Mean", "Spread", "Readings", "Settled in", "Error", "Tolerance"})
        header.push_back(name);
    if (columns.uncertainty)
        header.push_back("Uncertainty");
    header.push_back("Decision");
    return header;
}

std::vector<std::string> StageRow(const PointColumns& columns, const Json& point, const char* stage,
                                  const Json& measured, const std::string& tolerance, const std::string& unit)
{
    const auto reference = NumberOf(Field(point, "reference"));
    // Cells are pushed in PointsHeader's order, and the optional percent and direction cells
    // follow the same flags.
    std::vector<std::string> row{reference ? Short(*reference) : kMissing};
    if (columns.percent)
        row.push_back(PercentOf(point));
    if (columns.direction)
        row.push_back(TextOf(Field(point, "direction")));
    const auto seconds = NumberOf(Field(measured, "settle-seconds"));
    // Only an explicit false means not settled; a missing "settled" counts as settled. For
    // example, 12.34 seconds unsettled gives "not in 12.3 s". With no seconds the cell is "-"
    // whatever "settled" says.
    const bool settled = Field(measured, "settled") != Json(false);
    std::string settledIn = kMissing;
    if (seconds)
        settledIn = (settled ? "" : "not in ") + Fixed(*seconds, 1) + " s";
    // The count goes through TextOf, so it appears as JSON writes it ("10"), and the error is
    // signed to two decimals ("+0.05").
    row.insert(row.end(), {stage, Optional(Field(measured, "mean"), 2), Optional(Field(measured, "spread"), 2),
                           TextOf(Field(measured, "count")), settledIn, Optional(Field(measured, "error"), 2, true),
                           tolerance});
    if (columns.uncertainty) {
        // The value each stage's guard band used; 0 when the run had none.
        const auto used = NumberOf(Field(measured, "uncertainty"));
        // A zero or missing value shows "-" even when the column exists because of the
        // record-level uncertainty.
        row.push_back(used && *used > 0 ? WithUnit("±" + Short(*used), unit) : kMissing);
    }
    row.push_back(TextOf(Field(measured, "decision")));
    return row;
}

// The hysteresis of each reference measured both ways, as found and as left.
PageSection HysteresisSection(const Json& hysteresis, const Json& limit, const std::string& unit, bool percent)
{
    // Only the first section member, the title, and the table are filled here.
    PageSection section{"Hysteresis", {}, 1, {}};
    const auto limitValue = NumberOf(Field(limit, "value"));
    // The limit is the same on every row; "none given" when the record has no numeric limit.
    const std::string limitText = limitValue ? WithUnit(Short(*limitValue), unit) : "none given";
    section.table.header = {WithUnit("Reference", unit.empty() ? "" : "(" + unit + ")")};
    // The caller passes the points table's percent flag, so both tables show or hide this column
    // together.
    if (percent)
        section.table.header.push_back("% of span");
    section.table.header.insert(section.table.header.end(),
                                {"Stage", "Falling minus rising", "Limit", "Decision"});
    for (const Json& entry : hysteresis) {
        const auto reference = NumberOf(Field(entry, "reference"));
        for (const auto& [key, stage] : {std::pair{"as-found", "as found"}, std::pair{"as-left", "as left"}}) {
            const Json& measured = Field(entry, key);
            // A stage not measured adds no row, and an entry with neither stage adds nothing at
            // all.
            if (!measured.is_object())
                continue;
            std::vector<std::string> row{reference ? Short(*reference) : kMissing};
            if (percent)
                row.push_back(PercentOf(entry));
            row.insert(row.end(), {stage, Optional(Field(measured, "value"), 2, true), limitText,
                                   TextOf(Field(measured, "decision"))});
            section.table.rows.push_back(std::move(row));
        }
    }
    return section;
}

std::string SourceOf(const std::string& file, std::size_t line)
{
    return PathOf(file).filename().u8string() + ", line " + std::to_string(line);
}

// What the record's checksums say, and its corrections beside what it holds: a line
// changed after it was written is never shown as a pass.
void ShowChecksumsAndCorrections(ReportPage& page, const StoredRecord& record)
{
    // An altered line replaces whatever result and good the page builder chose, so this must run
    // after it.
    if (record.check == LineCheck::Altered) {
        page.result = "altered: the record's checksum does not match its content";
        page.good = false;
    }
    // Appends to page.source, so the source must already be set, as PageOf does.
    page.source += record.check == LineCheck::NoChecksum ? " (no checksum: a record of an earlier version)"
                                                         : std::string(", checksum ") + CheckText(record.check);
    if (record.corrections.empty())
        return;
    PageSection section{"Corrections", {}, 1, {}};
    section.table.header = {"Time (UTC)", "By", "Reason", "Field: was -> now", "Checksum"};
    // Each field change gets its own row. Time, by, reason and checksum appear only on the first
    // row of each correction, and a correction with no changes adds no row.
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
    // Takes the digits of the first 23 characters and turns 'T' into '-'.
    // "2026-01-02T03:04:05.678Z" with ID 24296 gives "24296-20260102-030405678". A missing time
    // arrives as "-", which has no digits and gives "undated".
    for (char c : isoTime.substr(0, 23)) { // 2026-01-02T03:04:05.678
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == 'T')
            digits += '-';
    }
    std::string number = (hardwareId ? std::to_string(*hardwareId) : "unknown") + "-" +
                         (digits.empty() ? "undated" : digits);
    // The run's tail after its last '-' is appended, dash included, only when it is exactly eight
    // characters long. So "r-1a2b3c4d" adds "-1a2b3c4d", while "-" or a run without a dash adds
    // nothing.
    const std::size_t tag = run.rfind('-');
    if (tag != std::string::npos && run.size() - tag - 1 == 8)
        number += run.substr(tag);
    return number;
}

ReportPage CalibrationPage(const Json& record, std::chrono::system_clock::time_point issued)
{
    ReportPage page;
    const std::string unit = Field(record, "unit").is_string() ? Field(record, "unit").get<std::string>() : "";
    const Json& idField = Field(record, "id");
    // Only a JSON unsigned integer is used for the number; any other ID makes the number start
    // with "unknown", while the Hardware ID field still shows its text.
    const std::optional<std::uint32_t> id =
        idField.is_number_unsigned() ? std::optional<std::uint32_t>(idField.get<std::uint32_t>()) : std::nullopt;
    page.title = "Calibration certificate";
    page.number =
        "Certificate no. " + CertificateNumber(id, TextOf(Field(record, "time")), TextOf(Field(record, "run")));
    page.notice = kNotReproduced;

    const Json& range = Field(record, "range");
    const std::string lower = TextOf(Field(range, "lower"));
    const std::string upper = TextOf(Field(range, "upper"));
    std::vector<PageField> moduleFields{{"Hardware ID", TextOf(idField)}};
    AddWhenHeld(moduleFields, "Tag", Field(record, "tag"));
    moduleFields.push_back({"Sensor", TextOf(Field(record, "sensor"))});
    // The bounds go through TextOf, so they read as JSON writes them: "0 to 100 °C".
    moduleFields.push_back({"Range", range.is_object() ? WithUnit(lower + " to " + upper, unit) : kMissing});
    if (const Json& scale = Field(record, "scale"); scale.is_object())
        moduleFields.push_back({"Scaled to", TextOf(Field(scale, "lower")) + " to " + TextOf(Field(scale, "upper"))});
    moduleFields.push_back({"Port", TextOf(Field(record, "port")) + ", address " + TextOf(Field(record, "address")) +
                                        ", " + TextOf(Field(record, "line"))});
    AddWhenHeld(moduleFields, "Location", Field(record, "location"));
    AddWhenHeld(moduleFields, "Customer", Field(record, "customer"));
    page.sections.push_back({"Module", std::move(moduleFields), 2, {}});

    // A calibration intent line with no result after it: the run ended while the trim was being
    // written. This changes the Offset line and, below, the result and note.
    const bool intentOnly = TextOf(Field(record, "entry")) == "intent";
    const std::string command = TextOf(Field(record, "command"));
    const std::string tolerance = ToleranceText(Field(record, "tolerance"), unit);
    const Json& offset = Field(record, "offset");
    std::string due = TextOf(Field(record, "reference-due"));
    if (Field(record, "reference-overdue") == Json(true))
        due += " (overdue: used with --allow-overdue-reference)";
    std::vector<PageField> referenceFields{{"Reference instrument", TextOf(Field(record, "reference"))}};
    AddWhenHeld(referenceFields, "Reference serial", Field(record, "reference-serial"));
    AddWhenHeld(referenceFields, "Reference certificate", Field(record, "reference-cert"));
    referenceFields.push_back({"Reference due", due});
    if (const Json& uncertainty = Field(record, "uncertainty"); uncertainty.is_object())
        referenceFields.push_back({"Reference uncertainty", UncertaintyText(uncertainty, unit)});
    if (const auto tur = NumberOf(Field(record, "tur")))
        referenceFields.push_back({"TUR", Fixed(*tur, 1) + ":1 (tolerance to uncertainty)"});
    referenceFields.push_back({"Technician", TextOf(Field(record, "by"))});
    AddWhenHeld(referenceFields, "Role", Field(record, "role"));
    referenceFields.push_back({"Ambient", TextOf(Field(record, "ambient"))});
    // Commands other than these two are shown as their own name.
    std::string method = command == "calibrate" ? "calibrate: as found, offset trim, as left"
                         : command == "check"   ? "check: as found"
                                                : command;
    if (Field(record, "up-down") == Json(true))
        method += "; each point rising, then falling";
    // With a named procedure the method gets its own row; without one, the method stands in the
    // Procedure row.
    if (const std::string procedure = TextOf(Field(record, "procedure")); procedure != kMissing) {
        referenceFields.push_back({"Procedure", procedure});
        referenceFields.push_back({"Method", method});
    } else {
        referenceFields.push_back({"Procedure", method});
    }
    referenceFields.push_back({"Tolerance", tolerance});
    referenceFields.push_back(
        {"Offset", "as found " + TextOf(Field(offset, "before")) +
                       (intentOnly ? ", being written " + TextOf(Field(offset, "writing")) + " when the run ended"
                                   : ", as left " + TextOf(Field(offset, "after")))});
    page.sections.push_back({"Reference and conditions", std::move(referenceFields), 2, {}});

    // Only the first ten characters of the issue time are kept, the date.
    std::vector<PageField> dates{{"Calibrated (UTC)", TextOf(Field(record, "time"))},
                                 {"Issued (UTC)", IsoTimestamp(issued).substr(0, 10)}};
    AddWhenHeld(dates, "Next calibration recommended by", Field(record, "next-calibration"));
    page.sections.push_back({"Dates", std::move(dates), 2, {}});

    if (const Json& warnings = Field(record, "warnings"); warnings.is_array() && !warnings.empty()) {
        PageSection section{"Warnings", {}, 1, {}};
        for (const Json& warning : warnings)
            section.fields.push_back({"Warning", TextOf(warning)});
        page.sections.push_back(std::move(section));
    }

    if (const Json& condition = Field(record, "condition"); condition.is_object()) {
        const Json& adjusted = Field(condition, "adjusted");
        page.sections.push_back({"Condition",
                                 {{"As received", TextOf(Field(condition, "received"))},
                                  {"Adjusted", adjusted.is_boolean() ? (adjusted.get<bool>() ? "yes" : "no") : kMissing},
                                  {"As returned", TextOf(Field(condition, "returned"))}},
                                 3,
                                 {}});
    }

    PageSection settings{"Settings as left", {}, 2, {}};
    const Json& settingsField = Field(record, "settings");
    if (settingsField.is_object()) {
        for (const auto& [name, value] : settingsField.items())
            settings.fields.push_back({ParameterLabel(name), TextOf(value)});
    }
    // Also reached when "settings" is an empty object, so the section always has at least one
    // field.
    if (settings.fields.empty())
        settings.fields.push_back({"Settings", "not recorded"});
    page.sections.push_back(std::move(settings));

    const PointColumns columns = ColumnsOf(record);
    PageSection points{"As found and as left", {}, 1, {}};
    points.table.header = PointsHeader(columns, unit);
    // The table's column holds the amount; which span it is of is said above.
    const std::string toleranceInTable = tolerance.substr(0, tolerance.find(" ("));
    const Json& pointList = Field(record, "points");
    if (pointList.is_array()) {
        for (const Json& point : pointList) {
            const Json& asFound = Field(point, "as-found");
            const Json& asLeft = Field(point, "as-left");
            points.table.rows.push_back(StageRow(columns, point, "as found", asFound, toleranceInTable, unit));
            // The as-left row is added only when that stage is present, so a check run shows one
            // row a point.
            if (!asLeft.is_null())
                points.table.rows.push_back(StageRow(columns, point, "as left", asLeft, toleranceInTable, unit));
            // A point not measured has no chart; the table says so.
            const auto reference = NumberOf(Field(point, "reference"));
            if (reference && !(Readings(asFound).empty() && Readings(asLeft).empty())) {
                std::string caption = WithUnit(Short(*reference), unit);
                if (const std::string percent = PercentOf(point); percent != kMissing)
                    caption += " (" + percent + "% of span)";
                if (const std::string direction = TextOf(Field(point, "direction")); direction != kMissing)
                    caption += ", " + direction;
                // The chart's tolerance is the raw numeric value, or nothing when the record gives
                // none.
                page.charts.push_back({caption, *reference, NumberOf(Field(Field(record, "tolerance"), "value")),
                                       Readings(asFound), Readings(asLeft)});
            }
        }
    }
    page.sections.push_back(std::move(points));

    const Json& hysteresis = Field(record, "hysteresis");
    if (hysteresis.is_array() && !hysteresis.empty()) {
        // Passes the points' percent flag so both tables have the same columns.
        page.sections.push_back(
            HysteresisSection(hysteresis, Field(record, "hysteresis-limit"), unit, columns.percent));
    }

    page.result = TextOf(Field(record, "result"));
    const bool saysPass = IsPass(page.result);
    // A result text of pass is trusted only when every point's last stage passed and no hysteresis
    // failed.
    page.good = saysPass && EveryPointPasses(pointList) && !AHysteresisFails(hysteresis);
    // The two messages tell apart why a pass was withheld: points are checked first, so the second
    // case can only be a hysteresis.
    if (saysPass && !EveryPointPasses(pointList))
        page.result = "no result: not every point was measured and passed";
    else if (saysPass && !page.good)
        page.result = "no result: a hysteresis is beyond its limit";
    if (Field(record, "note").is_string())
        page.note = Field(record, "note").get<std::string>();
    // Comes after the note is read so the interrupted-trim explanation replaces any recorded note,
    // and after the pass checks so its result text wins.
    if (intentOnly) {
        page.result = kInterruptedNoResult;
        page.note = "the run ended while the offset trim was being written: the offset was " +
                    TextOf(Field(offset, "before")) + ", and " + TextOf(Field(offset, "writing")) +
                    " was being written. Read the offset to see what the module holds, and calibrate again";
    } else if (page.result == "interrupted") {
        page.result = "interrupted before every point was measured, no result";
    }
    page.signature = true;
    // A missing technician leaves the signatory empty, and then the role is not added either.
    page.signatory = TextOf(Field(record, "by")) == kMissing ? "" : TextOf(Field(record, "by"));
    if (const std::string role = TextOf(Field(record, "role")); !page.signatory.empty() && role != kMissing)
        page.signatory += ", " + role;
    return page;
}

Table PointsTable(const std::vector<Json>& records)
{
    // Eighteen columns. The last two are filled only afterwards, from the hysteresis entries.
    Table table{{"Certificate no.", "Run", "Time (UTC)", "Hardware ID", "Tag", "Sensor", "Unit", "Stage", "Direction",
                 "Reference", "Percent of span", "Reading (mean)", "Error", "Tolerance", "Uncertainty", "Decision",
                 "Hysteresis", "Hysteresis decision"},
                {}};
    // A value as the record holds it: numbers as JSON writes them, nothing when missing.
    const auto cell = [](const Json& value) -> std::string {
        // Unlike TextOf, a missing value gives an empty cell and an empty string stays empty, for
        // use as data rather than as page text.
        if (value.is_string())
            return value.get<std::string>();
        return value.is_null() ? "" : value.dump();
    };
    // The index of "Hysteresis" in the header above; "Hysteresis decision" is the next column.
    // Both must move with the header.
    constexpr std::size_t kHysteresisColumn = 16;
    for (const Json& record : records) {
        const Json& idField = Field(record, "id");
        const std::optional<std::uint32_t> id =
            idField.is_number_unsigned() ? std::optional<std::uint32_t>(idField.get<std::uint32_t>()) : std::nullopt;
        // The seven columns shared by every row of this record.
        const std::vector<std::string> run{CertificateNumber(id, TextOf(Field(record, "time")), TextOf(Field(record, "run"))),
                                           cell(Field(record, "run")),  cell(Field(record, "time")),
                                           cell(idField),               cell(Field(record, "tag")),
                                           cell(Field(record, "sensor")), cell(Field(record, "unit"))};
        const Json& tolerance = Field(Field(record, "tolerance"), "value");
        const Json& uncertainty = Field(Field(record, "uncertainty"), "value");
        const Json& points = Field(record, "points");
        // A record without a points array adds no rows, and its hysteresis is skipped too.
        if (!points.is_array())
            continue;
        // The row of each point's stage, to hang each hysteresis on: [point][as found, as left].
        std::vector<std::array<std::optional<std::size_t>, 2>> rowOf(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Json& point = points[i];
            for (std::size_t s = 0; s < 2; ++s) {
                const Json& measured = Field(point, s == 0 ? "as-found" : "as-left");
                if (!measured.is_object())
                    continue;
                const Json& used = Field(measured, "uncertainty");
                // A stage's own uncertainty wins over the record's, even when it is 0.
                std::vector<std::string> row = run;
                row.insert(row.end(), {s == 0 ? "as found" : "as left", cell(Field(point, "direction")),
                                       cell(Field(point, "reference")), cell(Field(point, "percent")),
                                       cell(Field(measured, "mean")), cell(Field(measured, "error")), cell(tolerance),
                                       cell(used.is_null() ? uncertainty : used), cell(Field(measured, "decision")), "",
                                       ""});
                rowOf[i][s] = table.rows.size();
                table.rows.push_back(std::move(row));
            }
        }
        const Json& hysteresis = Field(record, "hysteresis");
        if (!hysteresis.is_array())
            continue;
        for (const Json& entry : hysteresis) {
            const Json& reference = Field(entry, "reference");
            // Searches from the end, so the last point with an equal reference gets the values. If
            // that point lacks a stage, the hysteresis for that stage is not shown. A non-numeric
            // reference never matches.
            for (std::size_t i = points.size(); i-- > 0;) {
                if (!reference.is_number() || Field(points[i], "reference") != reference)
                    continue;
                for (std::size_t s = 0; s < 2; ++s) {
                    const Json& measured = Field(entry, s == 0 ? "as-found" : "as-left");
                    if (measured.is_object() && rowOf[i][s]) {
                        table.rows[*rowOf[i][s]][kHysteresisColumn] = cell(Field(measured, "value"));
                        table.rows[*rowOf[i][s]][kHysteresisColumn + 1] = cell(Field(measured, "decision"));
                    }
                }
                break; // the last row of the reference: the falling one
            }
        }
    }
    return table;
}

Table CheckedPointsTable(const std::vector<StoredRecord>& records)
{
    // An empty call gives just the header, so the checksum column extends the same layout.
    Table table = PointsTable({});
    table.header.push_back("Checksum");
    for (const StoredRecord& record : records) {
        // Each record is flattened alone so its checksum can go on every one of its rows. main()
        // is the line as stored, so corrections are not applied here.
        for (std::vector<std::string>& row : PointsTable({record.main()}).rows) {
            row.push_back(CheckText(record.check));
            table.rows.push_back(std::move(row));
        }
    }
    return table;
}

ReportPage CommissioningPage(const StoredRecord& record)
{
    ReportPage page;
    // The result line, or the intent when the run was interrupted. Fields read only from
    // record.line below stay null for an interrupted run.
    const Json& main = record.main();
    page.title = "Commissioning record";
    const std::string run = TextOf(Field(main, "run"));
    // Older records without a run are named by their time instead.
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
    // Parameters are listed once each, in the order first seen across before, plan and after.
    for (const Json* source : {&before, &plan, &after}) {
        if (!source->is_object())
            continue;
        for (const auto& item : source->items()) {
            if (std::find(names.begin(), names.end(), item.key()) == names.end())
                names.push_back(item.key());
        }
    }
    // True only when the value is an array holding this exact string.
    const auto listed = [](const Json& list, const std::string& name) {
        return list.is_array() && std::find(list.begin(), list.end(), Json(name)) != list.end();
    };
    PageSection table{"Before and after", {}, 1, {}};
    table.table.header = {"Parameter", "Before", "To write", "Written", "After"};
    for (const std::string& name : names) {
        std::string toWrite = TextOf(Field(Field(plan, name.c_str()), "written-as"));
        // A dry run writes nothing, so its list of planned names fills the column instead.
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
        // Only "verified" marks the page good; an interrupted run leaves good as it was.
        page.good = page.result == "verified";
        std::string note = TextOf(Field(record.line, "error"));
        // Joins the recorded error and note with "; ", either one alone, or nothing when both are
        // missing.
        if (const std::string said = TextOf(Field(record.line, "note")); said != kMissing)
            note = note == kMissing ? said : note + "; " + said;
        page.note = note == kMissing ? "" : note;
    }
    return page;
}

ReportPage PageOf(const StoredRecord& record, const std::string& file, std::chrono::system_clock::time_point issued)
{
    // A calibration page gets main(), so when no result line exists it receives the intent, which
    // CalibrationPage treats as interrupted by its "entry". Only calibration pages use the issue
    // time.
    ReportPage page = record.kind == StoredRecord::Kind::Calibration ? CalibrationPage(record.main(), issued)
                                                                     : CommissioningPage(record);
    // Set before ShowChecksumsAndCorrections, which appends the checksum state to it.
    page.source = SourceOf(file, record.lineNumber);
    ShowChecksumsAndCorrections(page, record);
    return page;
}
