// The module's own exchange time, measured by the plainest master there is: raw
// termios on the simulator's device, a temperature read written, the reply read until
// its seventh byte. No framing, no checks, no library. What velt4410-cli's watch is
// measured against (run-cli-benchmarks.sh).
//
//   bench_exchange DEVICE BAUD COUNT
// prints the median and the 99th percentile exchange time in microseconds.

#include "codec/FrameCodec.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

speed_t SpeedOf(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DEVICE BAUD COUNT\n", argv[0]);
        return 2;
    }
    const int fd = open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetspeed(&tio, SpeedOf(std::atoi(argv[2])));
    tio.c_cflag &= ~(PARENB | PARODD | CSTOPB);
    tcsetattr(fd, TCSANOW, &tio);

    const ByteArray request = AppendCRC({0x01, 0x03, 0x00, 0x28, 0x00, 0x01});
    constexpr std::size_t kReplyLength = 7;
    const int count = std::atoi(argv[3]);
    std::vector<double> micros;
    for (int i = 0; i < count; ++i) {
        tcflush(fd, TCIFLUSH);
        const auto start = std::chrono::steady_clock::now();
        if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            return 1;
        std::size_t got = 0;
        while (got < kReplyLength) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) {
                std::fprintf(stderr, "no reply\n");
                return 1;
            }
            std::uint8_t buffer[64];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return 1;
            got += static_cast<std::size_t>(n);
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        // A gap well beyond 3.5 characters, so every request meets a quiet module.
        usleep(5000);
    }
    std::sort(micros.begin(), micros.end());
    std::printf("%.0f %.0f\n", micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 99 / 100)]);
    return 0;
}
