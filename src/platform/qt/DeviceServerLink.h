#pragma once
// The bus behind a serial device server (tcp://HOST:PORT): the same bytes over a TCP
// connection. TCP may split a reply over segments or join it to the next; the users
// frame by length or by silence, so segments do not matter. The server's own
// configuration sets the line, so line settings count as applied (TcpBusLink.h).

#include "platform/Link.h"

#include <string>

// Connects within connectTimeoutMs to the server a tcp:// URL names. bytesTakeLineTime:
// the link's trait (a server's bus is a real line unless the options say otherwise).
LinkOpening OpenDeviceServerLink(const std::string& url, int connectTimeoutMs, bool bytesTakeLineTime);
