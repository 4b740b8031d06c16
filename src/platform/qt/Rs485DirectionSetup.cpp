/*
 * Applies the requested RS-485 direction mode to a freshly opened link. It either wraps the link
 * in a DirectionLink that switches RTS or asks the serial port's driver for kernel RS-485 mode. It
 * returns a message for the operator when it cannot, and an empty string otherwise.
 */
#include "Rs485DirectionSetup.h"

#include "SerialPortLink.h"
#include "SystemClock.h"
#include "platform/DirectionLink.h"

std::string UseDirection(std::unique_ptr<Link>& link, const LinkOptions& options)
{
    if (options.direction == DirectionControl::Auto)
        return {};
    const std::string where = link->where();
    // Only a SerialPortLink counts as a serial port; any other link type is refused for rts and
    // kernel.
    auto* const serial = dynamic_cast<SerialPortLink*>(link.get());
    if (!serial)
        return where + " is a serial device server or gateway, which switches its RS-485 transmitter itself: use "
                       "--rs485 auto ([Line] Direction=auto)";
    switch (options.direction) {
    case DirectionControl::Auto:
        break;
    case DirectionControl::Rts:
        if (!link->traits().hasModemLines)
            return where + " has no RTS line to switch an RS-485 transmitter with (--rs485 rts, [Line] "
                           "Direction=rts): it is no serial port but a pseudo-terminal or the like; use --rs485 auto "
                           "(the adapter switches itself)";
        // The link is replaced through the reference, so the caller's pointer now holds the
        // wrapper, which owns the original link.
        link = std::make_unique<DirectionLink>(std::move(link), MachineClock(), options.rtsDelayBefore,
                                               options.rtsDelayAfter);
        break;
    case DirectionControl::Kernel:
        if (const std::string problem = serial->useKernelRs485({options.rtsDelayBefore, options.rtsDelayAfter});
            !problem.empty())
            return where + " cannot do RS-485 mode (--rs485 kernel, [Line] Direction=kernel): " + problem +
                   "; use --rs485 rts (RTS switches the transmitter) or --rs485 auto (the adapter switches itself)";
        break;
    }
    return {};
}
