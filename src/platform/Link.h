#pragma once
// A link to a Modbus bus for the command-line master: a serial port, or an endpoint
// that carries the bus's bytes unchanged. A read waits for bytes with a time limit,
// so the master can end a reply the moment its last byte arrives.

#include "codec/FrameCodec.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

enum class LinkParity { None, Odd, Even };

// The line the bus runs at: 8 data bits always.
struct LinkLine {
    std::int32_t baud = 9600;
    LinkParity parity = LinkParity::None;
    std::int32_t stopBits = 1; // 1 or 2

    // Start bit, 8 data bits, the parity bit if any, the stop bits.
    std::int32_t bitsPerCharacter() const { return 9 + (parity == LinkParity::None ? 0 : 1) + stopBits; }
    // 10 bits / 9600 baud = 1041.7 us.
    std::chrono::nanoseconds characterTime() const
    {
        return std::chrono::nanoseconds(std::int64_t{1'000'000'000} * bitsPerCharacter() / baud);
    }
};

enum class LinkRead {
    Bytes,   // at least one byte was appended
    Timeout, // nothing arrived in time
    Gone,    // the device went away (unplugged, or its connection lost)
};

class Link {
public:
    virtual ~Link() = default;

    // Writes every byte before it returns; false when the device is gone.
    virtual bool write(const ByteArray& bytes) = 0;
    // Appends what has arrived to `into`, waiting up to `wait` for the first byte.
    virtual LinkRead read(ByteArray& into, std::chrono::microseconds wait) = 0;
    // Where the link goes, for messages: "/dev/ttyUSB0".
    virtual std::string where() const = 0;
    // Whether the bus runs at the line settings the link was opened with. A serial port
    // does; behind a serial device server the bus runs at the server's own settings,
    // which are not known here.
    virtual bool busRunsAtGivenLine() const = 0;
};

enum class LinkOpenError {
    None,
    NoSuchPort, // no device behind the name
    Busy,       // another program holds it, or it may not be opened by this user
    Refused,    // the device refused the line settings
};

struct LinkOpening {
    std::unique_ptr<Link> link; // set when opened
    LinkOpenError error = LinkOpenError::None;
    std::string message; // what went wrong, for the operator
};

// A port name as the opener reads it, before anything is opened.
struct PortName {
    std::string same;    // one text for every name of one port: "COM5" for "com5"
    std::string problem; // why the name cannot name a port ("tcp://HOST" without its port); empty when it can
};

class LinkOpener {
public:
    virtual ~LinkOpener() = default;

    // Reads the name's text alone: two names that reach one device through links or
    // the [Ports] map are two names here.
    virtual PortName readName(const std::string& port) const = 0;

    // port: a COM number as the window names it ("COM5", through the same [Ports]
    // map), or a device path. May be called from several threads at once; each link
    // is then used by the thread that opened it.
    virtual LinkOpening open(const std::string& port, const LinkLine& line) = 0;
};
