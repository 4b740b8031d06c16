/*
 * Creates a pseudo-terminal pair and uses it as the simulated module's line. Open builds the pair,
 * sets the device end to raw mode at the starting settings and keeps that end open. Receive and
 * Send move bytes on the non-blocking master end, and Observe reads back the settings a master has
 * since given the device. Every method shares the two descriptors. HangUp closes them and sets
 * them to -1, and the destructor calls it.
 */
#include "PtyLine.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace sim {

namespace {

// Pairs each termios speed constant with its rate in bits per second, and the two lookups below
// walk it in either direction.
constexpr std::array<std::pair<speed_t, std::int32_t>, 18> kSpeeds = {{
    {B50, 50},       {B75, 75},       {B110, 110},     {B134, 134},     {B150, 150},       {B200, 200},
    {B300, 300},     {B600, 600},     {B1200, 1200},   {B1800, 1800},   {B2400, 2400},     {B4800, 4800},
    {B9600, 9600},   {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
}};

std::int32_t BaudOf(speed_t speed)
{
    for (const auto& [code, baud] : kSpeeds) {
        if (code == speed)
            return baud;
    }
    // A speed not in the table, such as one a master set outside these rates, reads as 0.
    return 0;
}

speed_t SpeedOf(std::int32_t baud)
{
    for (const auto& [code, rate] : kSpeeds) {
        if (rate == baud)
            return code;
    }
    // A rate not in the table falls back to B9600, so a configured 14400 opens the line at 9600.
    return B9600;
}

std::string Failure(const char* call) { return std::string(call) + ": " + std::strerror(errno); }

} // namespace

std::unique_ptr<PtyLine> PtyLine::Open(const LineConfig& initial, std::string& error)
{
    // The object exists before any call can fail, so each early nullptr return destroys it, and
    // its destructor closes whichever descriptors were already open.
    std::unique_ptr<PtyLine> line(new PtyLine);
    line->master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (line->master_ < 0) {
        error = Failure("posix_openpt");
        return nullptr;
    }
    if (grantpt(line->master_) != 0 || unlockpt(line->master_) != 0) {
        error = Failure("grantpt/unlockpt");
        return nullptr;
    }
    const char* name = ptsname(line->master_);
    if (name == nullptr) {
        error = Failure("ptsname");
        return nullptr;
    }
    line->devicePath_ = name;
    fcntl(line->master_, F_SETFD, FD_CLOEXEC);
    // Non-blocking, so Receive returns at once when nothing has arrived.
    fcntl(line->master_, F_SETFL, fcntl(line->master_, F_GETFL) | O_NONBLOCK);

    // Holding the device end open keeps the master end from reporting a hang-up
    // (EIO) between two masters, and keeps the line settings a master left.
    line->device_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line->device_ < 0) {
        error = Failure("open");
        return nullptr;
    }
    termios raw{};
    if (tcgetattr(line->device_, &raw) != 0) {
        error = Failure("tcgetattr");
        return nullptr;
    }
    // cfmakeraw leaves 8 data bits with parity disabled, so only the two flags below carry the
    // configuration, and none and even both leave PARODD clear.
    cfmakeraw(&raw);
    cfsetispeed(&raw, SpeedOf(initial.baud));
    cfsetospeed(&raw, SpeedOf(initial.baud));
    // One and a half and two stop bits both set CSTOPB, which is the only choice termios offers.
    raw.c_cflag = (raw.c_cflag & ~(CSTOPB | PARODD)) | (initial.stopBits != StopBits::One ? CSTOPB : 0) |
                  (initial.parity == Parity::Odd ? PARODD : 0);
    if (tcsetattr(line->device_, TCSANOW, &raw) != 0) {
        error = Failure("tcsetattr");
        return nullptr;
    }
    return line;
}

PtyLine::~PtyLine()
{
    HangUp();
}

void PtyLine::HangUp()
{
    if (device_ >= 0)
        close(device_);
    if (master_ >= 0)
        close(master_);
    device_ = -1;
    master_ = -1;
}

bool PtyLine::Receive(ByteArray& bytes, std::string&)
{
    // The device end is held open, so the module's end never hangs up: nothing to report.
    std::uint8_t buffer[512];
    // A negative count, meaning nothing is waiting on the non-blocking end or an error occurred,
    // is taken as zero, so bytes comes back empty and the call still returns true.
    const ssize_t count = read(master_, buffer, sizeof buffer);
    bytes.assign(buffer, buffer + std::max<ssize_t>(count, 0));
    return true;
}

void PtyLine::Send(const ByteArray& bytes)
{
    [[maybe_unused]] const ssize_t written = write(master_, bytes.data(), bytes.size());
}

std::optional<ObservedLine> PtyLine::Observe() const
{
    // On the master end, tcgetattr reports the device end's settings.
    termios settings{};
    if (tcgetattr(master_, &settings) != 0)
        return std::nullopt;
    // The baud is 0 when the device's speed is not in kSpeeds.
    return PtyObserved(BaudOf(cfgetospeed(&settings)), (settings.c_cflag & CSTOPB) != 0,
                       (settings.c_cflag & PARODD) != 0);
}

} // namespace sim
