/*
 * Reads a record file's text into records and notes. ReadRecords goes line by line: it skips blank
 * lines, turns anything that is not a known record into a note, pairs each intent with a later
 * result of the same run and kind, and sets corrections aside. After the last line,
 * AttachCorrections hangs each correction on its run's record, and the notes are put in line
 * order. StoredRecord's accessors read the paired lines and prefer the intent for time and run.
 * corrected() lays the corrections over the record's own fields.
 */
#include "Records.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

namespace {

const char* const kKindCalibration = "calibration";
const char* const kKindCommissioning = "commissioning";
const char* const kKindCorrection = "correction";

// A non-object, a missing key or a non-string value all read as empty text, so callers need only
// test empty().
std::string TextOf(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool AllDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

bool HasText(const Json& object, const char* key) { return !TextOf(object, key).empty(); }

bool HasArray(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_array();
}

bool HasObject(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_object();
}

// The fields that make a line a record of its kind, which every version of the tool
// has written: a line without them is some other program's JSON ({}, a log line), not
// a record, and gets no page. Empty when the line has them, else the first that is missing.
std::string MissingField(const Json& line, const std::string& kind, const std::string& entry)
{
    // A correction needs a run and a fields object, and a calibration needs a command and a points
    // array whatever its entry. A commissioning intent needs a run, and any other commissioning
    // line needs a result.
    if (kind == kKindCorrection) {
        if (!HasText(line, "corrects"))
            return "corrects";
        return HasObject(line, "fields") ? "" : "fields";
    }
    if (kind == kKindCalibration) {
        if (!HasText(line, "command"))
            return "command";
        return HasArray(line, "points") ? "" : "points";
    }
    if (entry == "intent")
        return HasText(line, "run") ? "" : "run";
    return HasText(line, "result") ? "" : "result";
}

// What a correction of a run no record has says, so that it is not lost: "tag:
// \"TT-102\"; by J. Smith; 2026-03-06T08:00:00.000Z; reason: typo".
std::string Described(const StoredCorrection& correction)
{
    std::string text;
    // fields is an object here, since MissingField lets no correction through without one. Values
    // are dumped as JSON, so text keeps its quotes ("TT-102") and a cleared field reads null.
    for (const auto& [field, value] : correction.line.at("fields").items())
        text += (text.empty() ? "" : ", ") + field + ": " + value.dump();
    if (const std::string by = TextOf(correction.line, "by"); !by.empty())
        text += "; by " + by;
    if (const std::string time = TextOf(correction.line, "time"); !time.empty())
        text += "; " + time;
    // A reason that is missing or empty reads as "none given".
    text += "; reason: " + (HasText(correction.line, "reason") ? TextOf(correction.line, "reason") : "none given");
    if (correction.check == LineCheck::Altered)
        text += " (this line is altered: its checksum does not match)";
    return text;
}

using NumberedNotes = std::vector<std::pair<std::size_t, std::string>>; // by the line they are of

// Each correction goes with the record of its run, in the order appended; one of a
// run no record has is kept as a note.
void AttachCorrections(RecordsRead& read, std::vector<StoredCorrection> corrections, NumberedNotes& notes)
{
    // emplace keeps the first index, so when two records share a run, every correction goes to the
    // earlier one.
    std::map<std::string, std::size_t> byRun;
    for (std::size_t i = 0; i < read.records.size(); ++i) {
        if (const std::string run = read.records[i].run(); !run.empty())
            byRun.emplace(run, i);
    }
    // Corrections are attached only after every line is read, so a correction that comes before
    // its record in the file still finds it.
    for (StoredCorrection& correction : corrections) {
        const std::string run = TextOf(correction.line, "corrects");
        const auto found = byRun.find(run);
        if (found == byRun.end()) {
            notes.emplace_back(correction.lineNumber, "line " + std::to_string(correction.lineNumber) +
                                                          ": a correction of run \"" + run +
                                                          "\", which no record in this file has: " +
                                                          Described(correction));
            continue;
        }
        StoredRecord& record = read.records[found->second];
        // Each old value is read through corrected() before this correction is added. With an
        // original tag X and corrections to A and then B, the changes are X to A and A to B.
        for (const auto& [field, value] : correction.line.at("fields").items())
            correction.changes.push_back({field, record.corrected(field), value});
        record.corrections.push_back(std::move(correction));
    }
}

} // namespace

std::optional<std::uint32_t> StoredRecord::hardwareId() const
{
    const Json& fields = main();
    if (!fields.is_object())
        return std::nullopt;
    const auto id = fields.find("id");
    // A negative or fractional id, or one stored as text, gives nothing.
    if (id == fields.end() || !id->is_number_unsigned())
        return std::nullopt;
    return id->get<std::uint32_t>();
}

std::string StoredRecord::time() const
{
    // A commissioning run is dated by its start, its intent.
    const std::string started = TextOf(intent, "time");
    return started.empty() ? TextOf(line, "time") : started;
}

std::string StoredRecord::run() const
{
    const std::string started = TextOf(intent, "run");
    return started.empty() ? TextOf(line, "run") : started;
}

Json StoredRecord::corrected(const std::string& field) const
{
    // The latest correction is looked at first, so the last one appended that sets the field wins.
    // A field never corrected falls back to the record's own value, and a field the record lacks
    // reads as null.
    for (auto correction = corrections.rbegin(); correction != corrections.rend(); ++correction) {
        for (const FieldChange& change : correction->changes) {
            if (change.field == field)
                return change.now;
        }
    }
    const Json& fields = main();
    const auto found = fields.is_object() ? fields.find(field) : fields.end();
    return fields.is_object() && found != fields.end() ? *found : Json(nullptr);
}

RecordsRead ReadRecords(const std::string& text)
{
    RecordsRead read;
    std::vector<StoredCorrection> corrections;
    NumberedNotes notes;
    std::map<std::string, std::size_t> openRuns; // run -> the record that waits for its result
    std::istringstream lines(text);
    std::string lineText;
    // number counts every line, blank ones too, so notes name the line as an editor shows it.
    for (std::size_t number = 1; std::getline(lines, lineText); ++number) {
        // Strips the CR of a CR LF file, so Windows line endings parse the same as others.
        if (!lineText.empty() && lineText.back() == '\r')
            lineText.pop_back();
        // Blank or whitespace-only lines are skipped without a note.
        if (lineText.find_first_not_of(" \t") == std::string::npos)
            continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        // Parsed without exceptions: bad JSON comes back as discarded instead of throwing, and
        // becomes a note.
        Json line = Json::parse(lineText, nullptr, false);
        if (line.is_discarded() || !line.is_object()) {
            notes.emplace_back(number, where + "not a JSON record, skipped");
            continue;
        }
        // The check is taken from the line as written, before it is paired or attached.
        const LineCheck check = CheckOf(line);
        const auto kindField = line.find("kind");
        // A line with no kind is read as commissioning. A kind that is not a string gives empty
        // text and is skipped below, with its JSON shown.
        const std::string kind = kindField == line.end() ? kKindCommissioning : TextOf(line, "kind");
        if (kind != kKindCalibration && kind != kKindCommissioning && kind != kKindCorrection) {
            notes.emplace_back(number, where + "a record of another kind (" + kindField->dump() + "), skipped");
            continue;
        }
        if (kind == kKindCorrection) {
            if (const std::string missing = MissingField(line, kind, ""); !missing.empty())
                notes.emplace_back(number, where + "not a correction (it has no \"" + missing + "\"), skipped");
            else
                corrections.push_back({std::move(line), number, check, {}});
            continue;
        }
        const bool calibration = kind == kKindCalibration;
        const auto recordKind = calibration ? StoredRecord::Kind::Calibration : StoredRecord::Kind::Commissioning;
        const std::string entry = TextOf(line, "entry");
        // An entry with any other name is skipped, while a line with no entry at all is a record
        // of one line.
        if (!entry.empty() && entry != "intent" && entry != "result") {
            notes.emplace_back(number, where + (calibration ? "a calibration" : "a commissioning") + " entry \"" +
                                           entry + "\" of no known form, skipped");
            continue;
        }
        if (const std::string missing = MissingField(line, kind, entry); !missing.empty()) {
            notes.emplace_back(number, where + "not a record (it has no \"" + missing + "\"), skipped");
            continue;
        }
        const std::string run = TextOf(line, "run");
        if (entry == "intent") {
            // A later intent with the same run takes over the open slot, and the earlier one stays
            // an intent without a result.
            if (!run.empty())
                openRuns[run] = read.records.size();
            // An intent record starts with only its intent; its line stays null until a result of
            // its run and kind fills it.
            read.records.push_back({recordKind, nullptr, std::move(line), number, check, {}});
            continue;
        }
        // A calibration line without an intent before it (a check, a run that wrote
        // nothing, an older line) stands alone.
        if (recordKind == StoredRecord::Kind::Calibration && openRuns.find(run) == openRuns.end()) {
            read.records.push_back({recordKind, std::move(line), nullptr, number, check, {}});
            continue;
        }
        // An empty run never pairs.
        const auto open = run.empty() ? openRuns.end() : openRuns.find(run);
        // A result pairs only with an open intent of its own kind. A commissioning result whose
        // run is open as a calibration stands alone and leaves that intent open.
        if (open != openRuns.end() && read.records[open->second].kind == recordKind) {
            StoredRecord& record = read.records[open->second];
            record.line = std::move(line);
            // The record's check becomes the worse of the intent's and the result's, and its line
            // number stays the intent's.
            record.check = Together(record.check, check);
            // Closing the run means a second result of the same run stands alone instead of
            // overwriting the first.
            openRuns.erase(open);
        } else {
            read.records.push_back({recordKind, std::move(line), nullptr, number, check, {}});
        }
    }
    AttachCorrections(read, std::move(corrections), notes);
    // Sorted stably by line number, so correction notes, which are gathered last, fall into place
    // among the reading notes.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& one, const auto& other) { return one.first < other.first; });
    for (auto& note : notes)
        read.notes.push_back(std::move(note.second));
    return read;
}

// With since "2026-03", a time of "2026-02-28T..." is cut to "2026-02", which sorts before it and
// is excluded; "2026-03-01T..." is kept.
bool Matches(const StoredRecord& record, const RecordFilter& filter)
{
    // This compares optionals, so a record with no id never matches a filter that asks for one.
    if (filter.hardwareId && record.hardwareId() != filter.hardwareId)
        return false;
    // ISO dates compare as text; a record without a time is not known to be recent.
    if (!filter.since.empty() && record.time().substr(0, filter.since.size()) < filter.since)
        return false;
    return true;
}

std::optional<std::string> ParseDate(const std::string& text)
{
    // Only the form YYYY-MM-DD passes, checked character by character before any number is read.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !AllDigits(text.substr(0, 4)) ||
        !AllDigits(text.substr(5, 2)) || !AllDigits(text.substr(8, 2)))
        return std::nullopt;
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
    // Gregorian leap years: 2024-02-29 and 2000-02-29 pass, while 2023-02-29 and 2100-02-29 do
    // not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int daysIn[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > daysIn[month - 1])
        return std::nullopt;
    // The date comes back as given, so it still compares as text with ISO timestamps.
    return text;
}

std::optional<std::uint32_t> ParseHardwareId(const std::string& text)
{
    // A 0x or 0X prefix needs at least one digit after it; "0x" alone is read as decimal and
    // refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // At most 8 digits either way: "0xFFFFFFFF" is the largest hex id, and "0x1A" gives 26.
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    for (char c : digits) {
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return std::nullopt;
    }
    const unsigned long long value = std::stoull(digits, nullptr, hex ? 16 : 10);
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}
