#pragma once
// The command-line master's links on Qt: a serial port through Qt SerialPort, the
// same stack the window uses (its COM numbers and [Ports] map, its exclusive lock),
// or a serial device server's TCP endpoint (tcp://HOST:PORT, in the map or named).

#include "ComPortMap.h"
#include "platform/Link.h"

#include <mutex>

class QtLinkOpener : public LinkOpener {
public:
    explicit QtLinkOpener(SettingsStore& settings);

    LinkOpening open(const std::string& port, const LinkLine& line) override;
    PortName readName(const std::string& port) const override;

    // How long a TCP endpoint may take to accept the connection.
    void setConnectTimeout(int milliseconds) { connectTimeoutMs_ = milliseconds; }

    // The device a port name stands for: "COM5" through the map, a path as it is;
    // empty when a COM number maps to nothing.
    std::string devicePathOf(const std::string& port);

private:
    std::mutex mapMutex_; // links open from several threads at once
    ComPortMap map_;
    int connectTimeoutMs_;
};
