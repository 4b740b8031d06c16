#include "PortNameReading.h"

#include "ComPortMap.h"
#include "TcpEndpoint.h"
#include "platform/os/PortNames.h"

#include <QString>

namespace {

// scheme "tcp://": the scheme, the host in lower case and the port.
std::string SameUrl(const char* scheme, const TcpAddress& address)
{
    return scheme + QString::fromStdString(address.host).toLower().toStdString() + ":" + std::to_string(address.port);
}

} // namespace

PortName ReadPortName(const std::string& port)
{
    if (const auto number = ComNumberOf(port))
        return {"COM" + std::to_string(*number), {}};
    if (IsTcpUrl(port)) {
        const auto address = ParseTcpUrl(port);
        if (!address)
            return {port, port + " is not tcp://HOST:PORT (a device server's host and its TCP port)"};
        return {SameUrl("tcp://", *address), {}};
    }
    if (IsModbusTcpUrl(port)) {
        const auto address = ParseModbusTcpUrl(port);
        if (!address)
            return {port, port + " is not modbus-tcp://HOST[:PORT] (a Modbus TCP gateway's host, and its TCP port "
                                 "when not 502)"};
        return {SameUrl("modbus-tcp://", *address), {}};
    }
    // Any other name is taken as a device name; nothing here checks that the device exists.
    return {DevicePathOf(port), {}};
}
