#pragma once
// What a serial port's driver does beyond Qt SerialPort, on the port's native handle:
// waiting until the last bit of a request has left the UART, and the driver's own
// RS-485 mode. One file per system (SerialLine*.cpp).

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

// The handle Qt SerialPort hands out: a descriptor on POSIX, a HANDLE on Windows.
#ifdef _WIN32
using SerialHandle = void*;
#else
using SerialHandle = int;
#endif

// Waits until every byte written has left the line, the UART's shift register
// included, not only the driver's buffer (tcdrain; FlushFileBuffers on Windows).
// False when the driver could not tell.
bool DrainSerialOutput(SerialHandle handle);

// The driver's RS-485 mode while it is held: the driver raises RTS for each request
// and drops it once the request has left. Letting go restores the mode the port had.
class KernelRs485 {
public:
    virtual ~KernelRs485() = default;
};

struct KernelRs485Request {
    // Waited between raising RTS and the first bit, and between the last bit and
    // dropping RTS. The driver takes whole milliseconds.
    std::chrono::microseconds delayBeforeSend{0};
    std::chrono::microseconds delayAfterSend{0};
};

struct KernelRs485Opening {
    std::unique_ptr<KernelRs485> mode; // set when the driver took the mode
    // Why not, for the operator, after "/dev/ttyUSB0 cannot do RS-485 mode: ": "its
    // driver has none".
    std::string problem;
};

// Puts the port's driver in RS-485 mode with RTS on send (TIOCSRS485 on Linux); a
// driver without the mode (a pseudo-terminal, most USB adapters' drivers), or a
// system without it, is refused with the reason.
KernelRs485Opening EnableKernelRs485(SerialHandle handle, const KernelRs485Request& request);

// Whole milliseconds of a delay, rounded up: a delay asked for is never dropped.
inline unsigned WholeMillisecondsUp(std::chrono::microseconds delay)
{
    return static_cast<unsigned>((std::max<std::chrono::microseconds::rep>(delay.count(), 0) + 999) / 1000);
}
