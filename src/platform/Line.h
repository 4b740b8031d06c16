#pragma once
// The line a serial port runs at, in plain terms shared by every link and both
// programs: the one list of parities, a port's full settings, and the 8-bit line the
// command-line master asks for.

#include <chrono>
#include <cstdint>

enum class LineParity { None, Odd, Even, Mark, Space };

// A port's settings as the window's serial library gives them: any data bits, any
// parity.
struct LineSettings {
    std::int32_t baudRate = 9600;
    std::int32_t dataBits = 8;
    LineParity parity = LineParity::None;
    std::int32_t stopBits = 1; // 1 or 2

    // Start bit, the data bits, the parity bit if any, the stop bits.
    std::int32_t bitsPerCharacter() const
    {
        return 1 + dataBits + (parity == LineParity::None ? 0 : 1) + stopBits;
    }
    // 10 bits / 9600 baud = 1041.7 us.
    std::chrono::nanoseconds characterTime() const
    {
        return std::chrono::nanoseconds(std::int64_t{1'000'000'000} * bitsPerCharacter() / baudRate);
    }
};

// The line a Modbus RTU bus runs at: 8 data bits always.
struct LinkLine {
    std::int32_t baud = 9600;
    LineParity parity = LineParity::None;
    std::int32_t stopBits = 1; // 1 or 2

    LineSettings settings() const { return LineSettings{baud, 8, parity, stopBits}; }
    std::int32_t bitsPerCharacter() const { return settings().bitsPerCharacter(); }
    std::chrono::nanoseconds characterTime() const { return settings().characterTime(); }
};

enum class FlowControl { None, Hardware, Software };

// The modem-control lines a program may raise or drop.
enum class ModemLine { Dtr, Rts };
