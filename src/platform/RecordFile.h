#pragma once
// A file of records, one line each, appended to and never rewritten: commissioning
// and calibration records. A record is worth more than the time it costs to keep, so
// each line is on the disk (written whole, then synced) before append returns.

#include <memory>
#include <string>

class RecordFile {
public:
    virtual ~RecordFile() = default;

    // Appends `line` and a newline, and syncs the file; false when any of it failed
    // (a full disk, a lost device). A line that could not be written whole is not
    // retried: the reader of records skips a line that does not parse.
    virtual bool append(const std::string& line) = 0;
    virtual const std::string& path() const = 0;
};

struct RecordFileOpening {
    std::unique_ptr<RecordFile> file; // set when opened
    std::string error;                // else why not, for the operator
};

// Opens the file for appending, creating it if needed. Done before anything is sent,
// so that a record that cannot be kept stops a run before it changes a module.
RecordFileOpening OpenRecordFile(const std::string& path);
