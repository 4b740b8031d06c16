#pragma once
// How a piece of work failed: a kind, for the front end to act on (the CLI's exit
// status, a window's icon), and a message that says it. When several things fail in
// one run, the first failure is the run's. Plain C++.

#include <string>

// Each kind's number is the "exit-code" a record keeps for it, as records of every
// version have kept it (the command-line tool's exit status): never renumber one.
enum class FailureKind : int {
    Other = 1,          // anything else: a record file that cannot be written, say
    Refused = 2,        // a value or a request refused before anything was sent
    Port = 3,           // a port that cannot be opened (missing, busy), or a device gone mid-run
    NoReply = 4,        // the module did not answer (detect, scan: nothing found)
    BadReply = 5,       // an answer that is not one: incomplete, bad CRC, wrong address or function
    Exception = 6,      // the module refused with a Modbus exception
    Mismatch = 7,       // a write read back another value; a module not found at its new settings
    OutOfTolerance = 8, // check, calibrate: a point's error is beyond the tolerance
    DidNotSettle = 9,   // check, calibrate: a point's reading did not settle in time
    // Behind a device server or gateway: the module restarted at a new line, which the
    // server in front of its bus must now be set to.
    SetTheServer = 10,
    Interrupted = 130,  // cancelled: stopped after the exchange in progress
};

// The number a record keeps for the kind.
constexpr int RecordedCode(FailureKind kind)
{
    return static_cast<int>(kind);
}

struct Failure {
    FailureKind kind = FailureKind::Other;
    std::string message;
};

// What is not sent once the work was cancelled: "upper = 150: not sent, interrupted".
// The lower layers say "interrupted" and no more: who cancelled, and how, is the
// front end's to say (the CLI's Ctrl-C, the assistant's Cancel button).
inline Failure InterruptedBefore(const std::string& what)
{
    return Failure{FailureKind::Interrupted, what + ": not sent, interrupted"};
}
