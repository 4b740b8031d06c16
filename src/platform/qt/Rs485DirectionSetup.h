#pragma once
// RS-485 direction control set up on a link just opened, as the options ask: RTS
// switched around each request (DirectionLink), or the driver's RS-485 mode. Only a
// serial port has a transmitter of its own to switch; a device server or gateway
// switches its own.

#include "platform/Link.h"
#include "platform/LinkOptions.h"

#include <memory>
#include <string>

// Sets up the options' direction control on the link, putting RTS control over it
// where asked; why not, for the operator, when the device cannot do it (the link is
// then to be let go of).
std::string UseDirection(std::unique_ptr<Link>& link, const LinkOptions& options);
