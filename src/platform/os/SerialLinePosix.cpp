// The serial line's driver on POSIX: tcdrain, and Linux's RS-485 mode (TIOCSRS485).

#include "platform/os/SerialLine.h"

#include <cerrno>
#include <cstring>
#include <termios.h>

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

bool DrainSerialOutput(SerialHandle handle)
{
    while (::tcdrain(handle) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

#ifdef __linux__

namespace {

// Gives the port back in the RS-485 mode it had before (usually off), so that the
// next program to open it finds the port as it was.
class LinuxRs485 : public KernelRs485 {
public:
    LinuxRs485(int fd, const serial_rs485& before) : fd_(fd), before_(before) {}
    ~LinuxRs485() override { ::ioctl(fd_, TIOCSRS485, &before_); }

private:
    int fd_;
    serial_rs485 before_;
};

} // namespace

KernelRs485Opening EnableKernelRs485(SerialHandle handle, const KernelRs485Request& request)
{
    serial_rs485 before{};
    if (::ioctl(handle, TIOCGRS485, &before) != 0) {
        // ENOTTY: the driver has no RS-485 mode at all (a pseudo-terminal, a USB
        // adapter's driver).
        if (errno == ENOTTY)
            return {nullptr, "its driver has none"};
        return {nullptr, std::string("its driver did not say whether it has one (") + std::strerror(errno) + ")"};
    }
    serial_rs485 wanted{};
    wanted.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    wanted.delay_rts_before_send = WholeMillisecondsUp(request.delayBeforeSend);
    wanted.delay_rts_after_send = WholeMillisecondsUp(request.delayAfterSend);
    if (::ioctl(handle, TIOCSRS485, &wanted) != 0) {
        if (errno == ENOTTY)
            return {nullptr, "its driver has none"};
        return {nullptr, std::string("its driver refused it (") + std::strerror(errno) + ")"};
    }
    // A driver takes the mode only as far as its hardware can: one that switches RTS
    // the other way round, or not at all, leaves the transmitter wrong.
    serial_rs485 taken{};
    if (::ioctl(handle, TIOCGRS485, &taken) == 0 &&
        (!(taken.flags & SER_RS485_ENABLED) || !(taken.flags & SER_RS485_RTS_ON_SEND))) {
        ::ioctl(handle, TIOCSRS485, &before);
        return {nullptr, "its driver cannot raise RTS for sending"};
    }
    return {std::make_unique<LinuxRs485>(handle, before), {}};
}

#else

KernelRs485Opening EnableKernelRs485(SerialHandle, const KernelRs485Request&)
{
    return {nullptr, "it is not available on this system (only Linux has it)"};
}

#endif
