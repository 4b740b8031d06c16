#pragma once
// What velt4410-cli's exit status says. One code per kind of failure; when several
// things fail in one run, the first failure gives the code.

#include <string>

enum class ExitCode : int {
    Ok = 0,        // everything done, and every write verified
    Other = 1,     // anything else: a record file that cannot be written, say
    Usage = 2,     // a wrong command line, an unknown parameter, a refused value
    Port = 3,      // a port that cannot be opened (missing, busy), or a device gone mid-run
    NoReply = 4,   // the module did not answer (detect, scan: nothing found)
    BadReply = 5,  // an answer that is not one: incomplete, bad CRC, wrong address or function
    Exception = 6, // the module refused with a Modbus exception
    Mismatch = 7,  // a write read back another value; a module not found at its new settings
    OutOfTolerance = 8, // check, calibrate: a point's error is beyond the tolerance
    DidNotSettle = 9,   // check, calibrate: a point's reading did not settle in time
    // apply --line-change-at-server: the module restarted at a new line, which the
    // device server or gateway in front of its bus must now be set to
    SetTheServer = 10,
    Interrupted = 130,  // Ctrl-C: stopped after the exchange in progress (128 + SIGINT, as shells say it)
};

struct Failure {
    ExitCode code = ExitCode::Other;
    std::string message;
};

// What is not sent once Ctrl-C was pressed: "upper = 150: not sent, interrupted (Ctrl-C)".
inline Failure InterruptedBefore(const std::string& what)
{
    return Failure{ExitCode::Interrupted, what + ": not sent, interrupted (Ctrl-C)"};
}

// The first failure wins.
inline void Remember(ExitCode& sofar, ExitCode next)
{
    if (sofar == ExitCode::Ok)
        sofar = next;
}
