#pragma once
// What velt4410-cli's exit status says. One code per kind of failure; when several
// things fail in one run, the first failure gives the code.

#include "session/Failure.h"

// A failure's status is its kind's own number (session/Failure.h), which records
// keep as its "exit-code".
enum class ExitCode : int {
    Ok = 0, // everything done, and every write verified
    Other = RecordedCode(FailureKind::Other),
    Usage = RecordedCode(FailureKind::Refused), // also a wrong command line, an unknown parameter
    Port = RecordedCode(FailureKind::Port),
    NoReply = RecordedCode(FailureKind::NoReply),
    BadReply = RecordedCode(FailureKind::BadReply),
    Exception = RecordedCode(FailureKind::Exception),
    Mismatch = RecordedCode(FailureKind::Mismatch),
    OutOfTolerance = RecordedCode(FailureKind::OutOfTolerance),
    DidNotSettle = RecordedCode(FailureKind::DidNotSettle),
    SetTheServer = RecordedCode(FailureKind::SetTheServer), // apply --line-change-at-server
    Interrupted = RecordedCode(FailureKind::Interrupted),   // Ctrl-C: 128 + SIGINT, as shells say it
};

inline ExitCode ExitCodeOf(FailureKind kind)
{
    return static_cast<ExitCode>(RecordedCode(kind));
}

// The first failure wins.
inline void Remember(ExitCode& sofar, ExitCode next)
{
    if (sofar == ExitCode::Ok)
        sofar = next;
}
