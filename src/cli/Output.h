#pragma once
// Where velt4410-cli's output goes and in which form: a readable table by default,
// one JSON document with --json. Results go to standard output; progress, logs and
// frames to standard error. Plain C++.

#include "platform/Console.h"
#include "records/Json.h"
#include "records/Table.h"
#include "records/Timestamps.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Columns on a terminal: most characters one column, CJK characters two.
std::size_t DisplayWidth(const std::string& utf8);

// The table with its columns aligned by display width, two blanks apart.
std::string FormatTable(const Table& table);

// A duration as the output gives it: in milliseconds, to the microsecond.
double Milliseconds(std::chrono::microseconds elapsed);

class Output {
public:
    Output(std::ostream& out, std::ostream& err, bool json, ProgressStyle progress)
        : out_(out), err_(err), json_(json), progressStyle_(progress)
    {
    }
    // Progress redrawn in place, or none.
    Output(std::ostream& out, std::ostream& err, bool json, bool progressShown)
        : Output(out, err, json, progressShown ? ProgressStyle::Redrawn : ProgressStyle::None)
    {
    }

    bool json() const { return json_; }

    // The result: the table at once; with --json, the document, printed by finish.
    void result(const Json& document, const Table& table);
    // A failure of the run, said on standard error; with --json, the first one is the
    // document's "error" too.
    void error(const std::string& message);
    // The same, when the result already shows it (a table row): nothing is said.
    void failed(const std::string& message);
    // Ends the run with its exit status. With --json, exactly one document goes to
    // standard output: the result's, or an object of its own when there is none; when
    // the run failed, it carries "error" and "exit-code" (a list is wrapped as
    // "result"). Does nothing after the first call.
    void finish(int exitCode);
    // A line of the result as it comes (watch).
    void resultLine(const std::string& line);
    // A message for the operator, on standard error.
    void note(const std::string& line);
    // "label [#####.....] done/total", only where a person watches: redrawn in place,
    // or as plain lines, one each tenth of the way and one at the end.
    void progress(const std::string& label, std::size_t done, std::size_t total);
    // A line of any text redrawn in place, only where a person watches (a live reading).
    void liveLine(const std::string& text);
    // One progress line per port, all redrawn in place (a fleet on several ports); as
    // plain lines, a port's line each time it changes.
    void portProgress(std::size_t index, std::size_t count, const std::string& text);
    void endProgress();

private:
    std::mutex mutex_; // jobs on several ports write here at once
    std::ostream& out_;
    std::ostream& err_;
    bool json_ = false;
    ProgressStyle progressStyle_ = ProgressStyle::None;
    bool progressOnLine_ = false;
    std::size_t tenthsShown_ = 0; // plain lines: the tenths of the way already shown
    std::vector<std::string> portLines_;
    std::size_t portLinesDrawn_ = 0;
    std::optional<Json> document_;      // --json: the result, until finish
    std::optional<std::string> failure_; // the run's first failure
    bool finished_ = false;
};
