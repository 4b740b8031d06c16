#pragma once
// The line between the simulated modules and a master, as the serving loop sees it:
// a pseudo-terminal (PtyLine), a serial device server's TCP connection (TcpLine), or a
// Modbus TCP gateway's (GatewayLine). POSIX only.

#include "LineSettings.h"

#include <chrono>
#include <optional>
#include <string>

namespace sim {

class ModuleLine {
public:
    virtual ~ModuleLine() = default;

    // What to wait on for the master's bytes (or, for a device server between two
    // clients, for the next client).
    virtual int ReadableFd() const = 0;
    // Takes what the master has sent (non-blocking); none when nothing came. False
    // when the line can serve no longer, `error` saying why.
    virtual bool Receive(ByteArray& bytes, std::string& error) = 0;
    // Hands bytes over to the master; lost when nobody takes them, as on a line.
    virtual void Send(const ByteArray& bytes) = 0;
    // The line settings at the master's end (nothing if they cannot be read).
    virtual std::optional<ObservedLine> Observe() const = 0;
    // Goes away at once, as a pulled adapter does: whoever is connected sees it.
    virtual void HangUp() = 0;

    // A line with a timetable of its own (a gateway waiting for a reply, or holding a
    // request for the bus): when TakeDue is to be called next, nothing if never.
    virtual std::optional<std::chrono::steady_clock::time_point> NextDue() const { return std::nullopt; }
    // Does what has fallen due; returns the master's bytes that now go on the line.
    virtual ByteArray TakeDue() { return {}; }
};

} // namespace sim
