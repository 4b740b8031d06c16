#pragma once
// Finding a module whose line is not known: every port at once, each line in turn,
// until a port finds it. Behind a serial device server or a gateway the module itself
// says its line. Plain C++.

#include "records/Json.h"
#include "session/Bus.h"
#include "session/Failure.h"
#include "session/SessionEnv.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DetectSettings {
    // Looked on all at once; the first in this order that finds the module is the find.
    std::vector<std::string> ports;
};

// The ports given, or COM1 to COM16.
std::vector<std::string> DetectPorts(const BusOptions& options);

// A line as detect reports it: each setting a JSON value (a number, or the module's
// own text where it is not one), null when not known.
struct FoundLine {
    Json baud;
    Json parity;
    Json stopBits;
};

struct DetectFind {
    std::string port;
    FoundLine line;
    std::optional<std::uint16_t> id;
};

// What detect tells as it goes, from the thread of the port concerned.
class DetectEvents {
public:
    virtual ~DetectEvents() = default;
    // A probe went out on `port` at `line`, and the module answered it or not.
    virtual void lineTried(const std::string& /*port*/, const LinkLine& /*line*/, bool /*answered*/) {}
    // The module was found: every port's search ends.
    virtual void found(const DetectFind& /*find*/) {}
};

struct DetectResult {
    // The first port, in the given order, that found the module.
    std::optional<DetectFind> find;
    // Each port that did not open, or whose device went away, in the ports' order.
    std::vector<Failure> portFailures;
    // Nothing found: NoReply; or a Port failure when no port could be used at all (each
    // port's own failure says why).
    std::optional<Failure> failure;
};

DetectResult Detect(const SessionEnv& env, const BusOptions& options, const DetectSettings& settings,
                    DetectEvents& events);
