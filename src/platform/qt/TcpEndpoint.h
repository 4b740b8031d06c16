#pragma once
// A port that is a TCP endpoint: a serial device server that carries the bus's bytes
// unchanged ("RTU over TCP", transparent mode). Named tcp://HOST:PORT, in the [Ports]
// map or directly. The device server's own configuration sets the line's rate, so line
// settings given to such a port count as applied.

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

// How long a connection may take: [Network] ConnectTimeoutMs in the settings store,
// 3000 ms when missing or not a number from 1 to 60000.
constexpr int kDefaultConnectTimeoutMs = 3000;
int ConnectTimeoutSetting(SettingsStore& settings);

struct TcpConnection {
    std::unique_ptr<QTcpSocket> socket; // connected, or null
    std::string error;                  // why not
};

// Connects, waiting at most timeoutMs. The socket has no delay on small writes: a
// request goes out whole, at once.
TcpConnection ConnectTcp(const TcpAddress& address, int timeoutMs);
