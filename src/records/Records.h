#pragma once
// A file of records read back: calibration records (one line a run, after an intent
// line when the run trims) and commissioning records (an intent line before the first
// write, a result line when done), paired by their "run". Lines without a "kind" are
// older commissioning results. Each line's checksum is checked (Checksum.h), and
// corrections ("kind": "correction") go with the record whose run they name. Plain C++.

#include "Checksum.h"
#include "Json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// One field a correction sets, with what it held before (the record's own value, or
// an earlier correction's); null where the record had none.
struct FieldChange {
    std::string field;
    Json was = nullptr;
    Json now = nullptr;
};

// A correction line, as appended by `correct`: the record's run it corrects, when,
// by whom, why, and its fields.
struct StoredCorrection {
    Json line = nullptr;
    std::size_t lineNumber = 0;
    LineCheck check = LineCheck::NoChecksum;
    std::vector<FieldChange> changes; // in the order the line gives them
};

struct StoredRecord {
    enum class Kind { Calibration, Commissioning };
    Kind kind = Kind::Commissioning;
    Json line = nullptr;        // the calibration line, or the commissioning result (null: none recorded)
    Json intent = nullptr;      // the commissioning intent (null for older records)
    std::size_t lineNumber = 0; // where the record starts in the file, from 1
    LineCheck check = LineCheck::NoChecksum;   // of its lines together (Together)
    std::vector<StoredCorrection> corrections; // in the order they were appended

    // A run that wrote its intent and never its result: the run died in the middle (a
    // PC that lost power, a killed calibration after its trim was sent).
    bool interrupted() const { return line.is_null(); }
    // The fields both lines carry, from the result when there is one.
    const Json& main() const { return line.is_null() ? intent : line; }
    std::optional<std::uint32_t> hardwareId() const;
    std::string time() const; // "2026-01-02T03:04:05.678Z"; empty when missing
    std::string run() const;  // empty for a record of an earlier version
    // A field as the record holds it after its corrections; null when it has none.
    Json corrected(const std::string& field) const;
};

struct RecordsRead {
    std::vector<StoredRecord> records; // in the order they start in the file
    std::vector<std::string> notes;    // the lines skipped, and why: "line 3: not JSON, skipped"; and
                                       // corrections of a run no record here has, with what they say
};

// Never fails: a line that is not a record (cut short by a lost power, edited by
// hand) is skipped with a note.
RecordsRead ReadRecords(const std::string& text);

// Which records a report takes.
struct RecordFilter {
    std::optional<std::uint32_t> hardwareId;
    std::string since; // "2026-01-02": records from that day (UTC) on; empty: all
};
bool Matches(const StoredRecord& record, const RecordFilter& filter);

// "2026-01-02" as given (the CLI's --since), checked to be a date; nothing otherwise.
std::optional<std::string> ParseDate(const std::string& text);
// A hardware ID as `read id` shows it (24296), or in hex (0x5EE8); nothing otherwise.
std::optional<std::uint32_t> ParseHardwareId(const std::string& text);
