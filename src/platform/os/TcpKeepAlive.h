#pragma once
// Keepalive probes on a connected TCP socket, so that a connection whose far end went
// away without a word (a device server or gateway that lost power, a cable pulled
// between) is found: the system's default waits two hours before its first probe. One
// file per system (TcpKeepAlive*.cpp).

#include <chrono>
#include <cstdint>

// The first probe after 10 s of silence, then one every 5 s; 4 unanswered probes end
// the connection: 10 s + 4 x 5 s = 30 s.
constexpr std::chrono::seconds kKeepAliveIdle{10};
constexpr std::chrono::seconds kKeepAliveInterval{5};
constexpr int kKeepAliveProbes = 4;

// descriptor: the socket's native descriptor (a SOCKET on Windows). False when the
// system refused.
bool EnableTcpKeepAlive(std::intptr_t descriptor);
