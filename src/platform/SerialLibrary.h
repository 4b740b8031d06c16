#pragma once
// The serial-port library the serial port object talks through: the sio_ routines
// with the codes and results it relies on. Port numbers start at 1 (COM1).

#include <cstdint>
#include <string>

namespace sio {

// Results. 0 is success; every refusal is negative.
constexpr std::int32_t kOk = 0;
constexpr std::int32_t kBadPort = -1;       // no such port, or it cannot be opened
constexpr std::int32_t kNotOpen = -2;       // the port is not open
constexpr std::int32_t kBadParameter = -3;  // a code outside the tables below
constexpr std::int32_t kRefused = -4;       // the device refused the setting
constexpr std::int32_t kBusy = -5;          // another program holds the port
constexpr std::int32_t kWriteFailed = -6;
// The device went away: an adapter pulled out, a connection lost. Every later call on
// that port number gives this too, until sio_close lets go of the number; the device
// can then be opened afresh once it is back.
constexpr std::int32_t kDeviceGone = -7;

// Baud codes 0..19, in the order of kBaudRates.
constexpr std::int32_t kBaudCodeCount = 20;
constexpr std::int32_t kBaudRates[kBaudCodeCount] = {
    50, 75, 110, 134, 150, 300, 600, 1200, 1800, 2400,
    4800, 7200, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

// Line mode: one parity code, one data-bits code and one stop-bits code, ORed.
constexpr std::int32_t kParityNone = 0x00;
constexpr std::int32_t kParityOdd = 0x08;
constexpr std::int32_t kParityEven = 0x18;
constexpr std::int32_t kParityMark = 0x28;
constexpr std::int32_t kParitySpace = 0x38;
constexpr std::int32_t kParityMask = 0x38;
constexpr std::int32_t kDataBits5 = 0;
constexpr std::int32_t kDataBits6 = 1;
constexpr std::int32_t kDataBits7 = 2;
constexpr std::int32_t kDataBits8 = 3;
constexpr std::int32_t kDataBitsMask = 0x03;
constexpr std::int32_t kStopBits1 = 0;
constexpr std::int32_t kStopBits2 = 4;
constexpr std::int32_t kStopBitsMask = 0x04;

// Flow modes, ORed.
constexpr std::int32_t kFlowHardware = 3;  // CTS and RTS
constexpr std::int32_t kFlowSoftware = 12; // XON/XOFF both ways

} // namespace sio

class SerialLibrary {
public:
    virtual ~SerialLibrary() = default;

    virtual std::int32_t sio_open(std::int32_t port) = 0;
    virtual std::int32_t sio_close(std::int32_t port) = 0;
    virtual std::int32_t sio_ioctl(std::int32_t port, std::int32_t baudCode, std::int32_t lineMode) = 0;
    virtual std::int32_t sio_flowctrl(std::int32_t port, std::int32_t flowMode) = 0;
    virtual std::int32_t sio_DTR(std::int32_t port, std::int32_t level) = 0;
    virtual std::int32_t sio_RTS(std::int32_t port, std::int32_t level) = 0;
    // The port's current rate in bits per second; a negative result for a closed port.
    virtual std::int32_t sio_getbaud(std::int32_t port) = 0;
    virtual std::int32_t sio_GetWriteTimeouts(std::int32_t port, std::int32_t& milliseconds) = 0;
    virtual std::int32_t sio_SetWriteTimeouts(std::int32_t port, std::int32_t milliseconds) = 0;
    // Bytes written, or a negative result (kDeviceGone when the device went away).
    virtual std::int32_t sio_write(std::int32_t port, const std::uint8_t* data, std::int32_t count) = 0;
    // Never blocks: copies at most maxCount bytes that have arrived; 0 when none,
    // negative for a port that is not open, kDeviceGone when the device went away.
    virtual std::int32_t sio_read(std::int32_t port, std::uint8_t* buffer, std::int32_t maxCount) = 0;

    // Not a library routine: the device behind a port number, shown to the operator
    // (empty when the number maps to nothing).
    virtual std::string devicePath(std::int32_t port) = 0;
    // Not a library routine: true once per opening, when the port's adapter has been
    // found to hand back what it sends (its echo is then removed from every read).
    virtual bool echoNewlyFound(std::int32_t /*port*/) { return false; }
    // Not a library routine: true when all that came back after the port's last write
    // was one copy of it while it is not yet known whether the adapter echoes: its
    // echo, or a write's answer, which cannot be told apart.
    virtual bool soleCopyCame(std::int32_t /*port*/) { return false; }
};
