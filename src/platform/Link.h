#pragma once
// The transport layer: one open link to a Modbus bus, whatever carries it. Each kind
// of link is a backend behind this one table of operations (in the spirit of
// libmodbus's backend table): a serial port, a serial device server that carries
// the bus's bytes unchanged (tcp://HOST:PORT), or a Modbus TCP gateway
// (modbus-tcp://HOST[:PORT]). Both programs use the same backends:
// the window's serial library (sio_) is a thin layer of codes over them, and the
// command-line master writes and reads through them directly.
//
// Frames go in and come out as RTU bytes on every kind of link; what differs between
// links (a line set by a device server, an MBAP header instead of a CRC, an echo to
// drop, a transmitter to switch) stays inside the backend, or is told by its traits.
//
// The Qt backends are in qt/SerialPortLink.*, qt/DeviceServerLink.* and
// qt/ModbusTcpLink.* (the two TCP links share qt/TcpBusLink.* and qt/TcpStream.*); the
// one opener (COM numbers, the [Ports] map, the lock on the device's real path) is in
// qt/QtLink.*; the test fake is tests/support/FakeLink.*.

#include "Line.h"
#include "codec/FrameCodec.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class LinkRead {
    Bytes,   // at least one byte was appended
    Timeout, // nothing arrived in time
    Gone,    // the device went away (unplugged, or its connection lost)
    Failed,  // the device failed but is still there; the link let go of it
};

enum class LinkStatus {
    Ok,
    Failed, // the device did not take the bytes, but is still there
    Gone,   // the device went away
};

struct LinkWrite {
    LinkStatus status = LinkStatus::Ok;
    // Ok: the bytes that left within the limit; the rest were dropped, so that they
    // cannot trail into a later frame.
    std::size_t written = 0;
};

// What differs between kinds of link, as far as the users of a link must know.
struct LinkTraits {
    // Whether the bus runs at the line settings given to the link. A serial port
    // does; behind a serial device server the bus runs at the server's own settings,
    // which are not known here (those given count as applied).
    bool busRunsAtGivenLine = true;
    // Whether the link has modem-control lines (DTR, RTS) of its own to switch. A
    // pseudo-terminal has none (setting them counts as applied there); a device
    // server's are its own.
    bool hasModemLines = true;
    // Whether the link itself pairs each reply with its request (a Modbus TCP gateway
    // by the transaction id): this side has no line to keep quiet, no line time, and
    // no stray frame to meet.
    bool pairsReplies = false;
    // Whether bytes take their time on a line here. Not on a pseudo-terminal (a
    // virtual pair), which carries them at once, so that a software slave answers
    // sooner than a request could have left a real line: no answer is too early there.
    // The opener tells it, or LinkOptions::lineTiming.
    bool bytesTakeLineTime = true;
};

// What came back of the last request, on a link that removes its adapter's echo
// (EchoLink); a link without one finds None.
enum class EchoFinding {
    None,     // no echo is looked for
    Due,      // the adapter echoes, and nothing of the echo has come yet
    Removed,  // the echo came back as sent and was dropped
    Differed, // other bytes came back: another station was talking
    SoleCopy, // not yet known whether the adapter echoes, and one copy of the request
              // came back alone: its echo, or a write's answer
};

class Link {
public:
    virtual ~Link() = default;

    // Sends the bytes, waiting at most `limit` for them to leave.
    virtual LinkWrite send(const std::uint8_t* data, std::size_t count, std::chrono::milliseconds limit) = 0;
    // Appends what has arrived to `into`, waiting up to `wait` for the first byte; a
    // zero wait never blocks.
    virtual LinkRead read(ByteArray& into, std::chrono::microseconds wait) = 0;
    // Drops what has arrived and not been read, and what has not yet left.
    virtual void flush() = 0;
    // Waits until every byte sent has left the line: the last bit out of the UART, not
    // only out of the driver's buffer. A link with no line of its own (a device server)
    // has nothing to wait for. False when the device could not tell.
    virtual bool drain() { return true; }
    // Whether the device went away.
    virtual bool gone() const = 0;
    // Lets go of the device (its descriptor and lock); later calls find it gone.
    virtual void close() = 0;

    // The line. Where a link has no line of its own (a device server), settings count
    // as applied. False: the device refused the setting.
    virtual bool applyLine(const LineSettings& line) = 0;
    virtual bool setFlow(FlowControl flow) = 0;
    virtual bool setModemLine(ModemLine line, bool raised) = 0;
    // The rate last applied, in bits per second.
    virtual std::int32_t baudRate() const = 0;

    // Where the link goes, for messages: "/dev/ttyUSB0".
    virtual std::string where() const = 0;
    virtual LinkTraits traits() const = 0;

    bool busRunsAtGivenLine() const { return traits().busRunsAtGivenLine; }
    bool pairsReplies() const { return traits().pairsReplies; }

    // Whether the adapter hands back what is sent: nothing while that is not yet known.
    virtual std::optional<bool> echoes() const { return false; }
    virtual EchoFinding echoFinding() const { return EchoFinding::None; }

    // The frames the link itself dropped since the last call, as they came: a
    // gateway's replies to no outstanding request. Only a frame log shows them.
    virtual std::vector<ByteArray> takeDropped() { return {}; }

    // Writes every byte before it returns; false when the device is gone or did not
    // take them within their longest line time and half a second more.
    bool write(const ByteArray& bytes)
    {
        constexpr std::chrono::milliseconds kWriteSlack{500};
        const auto line = std::chrono::duration_cast<std::chrono::milliseconds>(
            LongestLineTime(static_cast<std::int64_t>(bytes.size()), baudRate()));
        const LinkWrite written = send(bytes.data(), bytes.size(), line + kWriteSlack);
        return written.status == LinkStatus::Ok && written.written == bytes.size();
    }
};

enum class LinkOpenError {
    None,
    NoSuchPort, // no device behind the name
    Busy,       // another program holds it, or it may not be opened by this user
    Refused,    // the device refused the line settings
    Unable,     // the device cannot do the options' RS-485 direction control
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

    // The device a port name reaches, one text for every name of it: "COM5", "com5",
    // the device it is mapped to, and a link to that device are one device. A name
    // that reaches nothing known stands for itself, read as readName reads it.
    virtual std::string deviceOf(const std::string& port) { return readName(port).same; }

    // port: a COM number as the window names it ("COM5", through the same [Ports]
    // map), or a device path. Opens the link at a Modbus line: 8 data bits, no flow
    // control, DTR and RTS raised (unless RS-485 direction control switches RTS). May be called from several threads at once; each
    // link is then used by the thread that opened it.
    virtual LinkOpening open(const std::string& port, const LinkLine& line) = 0;
};
