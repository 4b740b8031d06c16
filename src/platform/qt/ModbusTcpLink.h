#pragma once
// The bus behind a Modbus TCP gateway (modbus-tcp://HOST[:PORT]): the gateway takes
// Modbus TCP and speaks RTU on its bus. To its users the link looks like a serial
// line: each RTU request written loses its CRC and goes out in an MBAP frame under the
// next transaction id, its station address as the unit id; the reply comes back as the
// RTU frame it stands for, its CRC computed, whole and at once. Frames of another
// transaction, protocol or unit are dropped as stray. A request with a bad CRC goes
// nowhere, as on a bus no module takes it. The gateway's configuration
// sets the bus's line, so line settings count as applied (TcpBusLink.h).

#include "platform/Link.h"

#include <string>

// Connects within connectTimeoutMs to the gateway a modbus-tcp:// URL names.
LinkOpening OpenModbusTcpLink(const std::string& url, int connectTimeoutMs);
