#pragma once
// A pseudo-terminal for tests: the device side is a path the serial library opens
// like a serial port; the test talks through the other side's descriptor.

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

class PseudoTerminal {
public:
    PseudoTerminal()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        const char* name = ptsname(master_);
        if (name)
            devicePath_ = name;
    }
    ~PseudoTerminal() { hangUp(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return master_ >= 0 && !devicePath_.empty(); }
    const std::string& devicePath() const { return devicePath_; }

    // The line settings the device side was given.
    termios settings() const
    {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }

    bool send(const std::vector<std::uint8_t>& bytes)
    {
        return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // What the device side wrote, waiting at most timeoutMs for the expected count.
    std::vector<std::uint8_t> receive(std::size_t expected, int timeoutMs = 2000)
    {
        std::vector<std::uint8_t> got;
        while (got.size() < expected) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0)
                break;
            std::uint8_t chunk[256];
            const ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n <= 0)
                break;
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

    // Closing this side is a hang-up for whoever holds the device.
    void hangUp()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string devicePath_;
};
