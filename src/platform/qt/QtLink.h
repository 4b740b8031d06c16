#pragma once
// The one place that opens links for both programs, whatever the port: a serial port
// (SerialPortLink.*), a serial device server's TCP endpoint (tcp://HOST:PORT,
// DeviceServerLink.*) or a Modbus TCP gateway (modbus-tcp://HOST[:PORT],
// ModbusTcpLink.*), in the [Ports] map or named. The opener maps COM numbers through
// the [Ports] map, locks a serial device by its real path (links and ".." resolved),
// connects to a device server or gateway within [Network] ConnectTimeoutMs, and sets
// up the [Line] settings' direction control (Rs485DirectionSetup.*) and echo removal.
// The window's serial library (QtSerialLibrary) and the command-line tool both open
// through it.

#include "ComPortMap.h"
#include "platform/Link.h"
#include "platform/LinkOptions.h"

#include <mutex>

class QtLinkOpener : public LinkOpener {
public:
    explicit QtLinkOpener(SettingsStore& settings);

    LinkOpening open(const std::string& port, const LinkLine& line) override;
    PortName readName(const std::string& port) const override;
    // Through the [Ports] map, then links and ".." resolved (RealDevicePath): the path
    // the device is locked by.
    std::string deviceOf(const std::string& port) override;

    // Opens the device a path or URL names (as devicePathOf gives it) as it is, without
    // line settings: a serial device exclusively, a device server by connecting. The
    // options' direction control is set up here, so that the window's ports have it
    // too; a device that cannot do it is Unable, with the reason.
    LinkOpening openDevice(const std::string& path);

    // The link as the options have it treat the line: the adapter's echo removed
    // (EchoLink). open() does this itself; a link opened by openDevice is passed here.
    std::unique_ptr<Link> onLine(std::unique_ptr<Link> link) const;

    // How long a TCP endpoint may take to accept the connection.
    void setConnectTimeout(int milliseconds) { connectTimeoutMs_ = milliseconds; }
    // How the links it opens treat the line; read from [Line] at construction.
    const LinkOptions& options() const { return options_; }
    void setOptions(const LinkOptions& options) { options_ = options; }

    // The device a port name stands for: "COM5" through the map, a path as it is;
    // empty when a COM number maps to nothing.
    std::string devicePathOf(const std::string& port);
    // The device behind a COM number; empty when it maps to nothing.
    std::string devicePath(std::int32_t number);

private:
    std::mutex mapMutex_; // links open from several threads at once
    ComPortMap map_;
    int connectTimeoutMs_;
    LinkOptions options_;
};
