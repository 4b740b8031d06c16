#pragma once
// A port that is a TCP endpoint, named in the [Ports] map or directly: a serial device
// server that carries the bus's bytes unchanged ("RTU over TCP", transparent mode),
// tcp://HOST:PORT; or a Modbus TCP gateway, modbus-tcp://HOST[:PORT] (502 unless
// given), which takes Modbus TCP and speaks RTU on its bus. The server's or gateway's
// own configuration sets the line's rate, so line settings given to such a port count
// as applied.

#include "platform/SettingsStore.h"

#include <QTcpSocket>

#include <memory>
#include <optional>
#include <string>

struct TcpAddress {
    std::string host;
    quint16 port = 0;
};

// "tcp://devserver-3.plant.example:4001" -> host and port; nothing for anything else.
std::optional<TcpAddress> ParseTcpUrl(const std::string& name);
// Whether the name is meant as a device server's URL: it begins with tcp:// in any
// case, well-formed or not.
bool IsTcpUrl(const std::string& name);

// The standard Modbus TCP port.
constexpr quint16 kModbusTcpPort = 502;
// "modbus-tcp://gw-7.plant.example" -> host and port 502; ":1502" names another port.
std::optional<TcpAddress> ParseModbusTcpUrl(const std::string& name);
// Whether the name is meant as a gateway's URL: it begins with modbus-tcp:// in any case.
bool IsModbusTcpUrl(const std::string& name);

// Whether the name is meant as either: a TCP endpoint's URL, not a device.
inline bool IsTcpEndpointUrl(const std::string& name) { return IsTcpUrl(name) || IsModbusTcpUrl(name); }

// How long a connection may take: [Network] ConnectTimeoutMs in the settings store,
// 3000 ms when missing or not a number from 1 to 60000.
constexpr int kDefaultConnectTimeoutMs = 3000;
int ConnectTimeoutSetting(SettingsStore& settings);

struct TcpConnection {
    std::unique_ptr<QTcpSocket> socket; // connected, or null
    std::string error;                  // why not
};

// Connects, waiting at most timeoutMs. The socket has no delay on small writes (a
// request goes out whole, at once) and sends keepalive probes (a half-open connection
// is found within about 30 s).
TcpConnection ConnectTcp(const TcpAddress& address, int timeoutMs);
