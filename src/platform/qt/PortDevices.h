#pragma once
// What carries an open port of the serial library: a serial device through Qt
// SerialPort, or a serial device server's TCP endpoint. The library speaks sio_ codes
// and leaves the difference to these. Results are sio_ codes too.

#include "SioCodes.h"
#include "TcpEndpoint.h"

#include <QSerialPort>
#include <QString>

#include <cstdint>
#include <memory>

class PortDevice {
public:
    virtual ~PortDevice() = default;

    virtual std::int32_t applyLine(const LineSettings& line) = 0;
    virtual std::int32_t setFlow(FlowControl flow) = 0;
    virtual std::int32_t setModemLine(bool dtr, bool raised) = 0;
    virtual std::int32_t baudRate() const = 0;
    // Bytes written within the time-out, or kDeviceGone, or kWriteFailed.
    virtual std::int32_t write(const std::uint8_t* data, std::int32_t count, std::int32_t timeoutMs) = 0;
    // What has arrived, without blocking: a count, 0, kDeviceGone, or kBadPort for a
    // device that failed but is still there (it is let go of).
    virtual std::int32_t read(std::uint8_t* buffer, std::int32_t maxCount) = 0;
    virtual void close() = 0;
};

// Opens a serial device exclusively (Qt locks it against other programs).
// kOk, kBusy (locked, or no permission) or kBadPort.
std::int32_t OpenSerialDevice(const QString& path, std::unique_ptr<PortDevice>& opened);

// Connects to a serial device server, waiting at most timeoutMs. Line settings then
// count as applied: the device server's own configuration sets the rate.
// kOk or kBadPort (refused, unreachable, too slow).
std::int32_t OpenTcpDevice(const TcpAddress& address, int timeoutMs, std::unique_ptr<PortDevice>& opened);
