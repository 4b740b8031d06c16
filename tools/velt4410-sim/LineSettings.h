#pragma once
// The module's serial line: its settings, the times they imply on the wire, the
// test whether a master's line (as a pseudo-terminal shows it) can talk to it, and
// what a master at other settings reads of what the module sends. Plain C++.

#include "RtuFrame.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace sim {

// Register values of the module's parity (0x0023) and stop bits (0x0022).
enum class Parity : std::uint16_t { None = 0, Odd = 1, Even = 2 };
enum class StopBits : std::uint16_t { One = 0, OneAndHalf = 1, Two = 2 };

struct LineConfig {
    std::int32_t baud = 9600;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;

    bool operator==(const LineConfig& other) const
    {
        return baud == other.baud && parity == other.parity && stopBits == other.stopBits;
    }
};

// What the module can see of the line settings at the master's end. A pseudo-terminal
// carries the rate, CSTOPB and PARODD of the settings a master gave it, but neither
// PARENB nor the data bits, so even parity looks exactly like none there. A device
// server's serial side is known in full, parity included.
struct ObservedLine {
    std::int32_t baud = 0;
    bool twoStopBits = false;
    bool oddParity = false;
    std::optional<bool> parityEnabled; // nothing on a pseudo-terminal
};

// What a pseudo-terminal shows of a master's line: parity enable unknown.
ObservedLine PtyObserved(std::int32_t baud, bool twoStopBits, bool oddParity);
// A line known in full, as a device server's serial side is.
ObservedLine FullyObserved(const LineConfig& line);

// True when a master with that line would be understood by a module with this one.
// A PC cannot send 1.5 stop bits; a module set to 1.5 accepts the 2 a PC sends.
bool LineMatches(const LineConfig& module, const ObservedLine& master);

// The master's line as a receiver: its rate, its parity (a pseudo-terminal shows even
// as none), one or two stop bits.
LineConfig ReceiverLine(const ObservedLine& master);

// What a UART set to `receiver` reads of bytes a UART set to `sender` puts on the line
// back to back, the line idle (high) before and after them. The sender sends a start
// bit (low), 8 data bits from the lowest, the parity bit if any and the stop bits
// (high). The receiver waits for a falling edge, checks that the line is still low
// half a bit later (else it was a glitch), then samples the middle of each of its
// bits: 8 data bits, the parity bit if it expects one (not checked), and the first
// stop bit. A character whose stop bit reads low is a framing error and is dropped,
// as a port with IGNPAR (as Qt sets it) drops it. At equal settings the bytes come
// through unchanged; at another rate they arrive garbled:
//   FF at 1200 read at 2400: start (2 of its bits) + ones -> 1111 1110 = FE
//   00 at 1200 read at 2400: low through its stop bit -> framing error, nothing
ByteArray ReadAtOtherSettings(const ByteArray& sent, const LineConfig& sender, const LineConfig& receiver);

// Start bit, 8 data bits, the parity bit if any, the stop bits (1.5 counted as 2):
// 10, or 11 with parity or two stop bits, 12 with both.
int BitsPerCharacter(const LineConfig& line);

// One character on the wire: 10 bits / 9600 baud = 1041.7 us.
std::chrono::nanoseconds CharacterTime(const LineConfig& line);

// The silence that ends a request frame: 3.5 character times (3.6 ms at 9600), but
// at least 2 ms, so that the scheduling of a pseudo-terminal does not cut a frame
// at high rates where 3.5 characters are only a few hundred microseconds.
std::chrono::nanoseconds FrameSilence(const LineConfig& line);

// Positions of the module's baud-rate register (the tool's list `bt`): 2 is 1200 ...
// 11 is 115200; 8 (43000) and 9 (56000) are rates a PC cannot set. Positions 0 and 1
// ("不支持" in the tool) stand for 300 and 600, rates the module reports but cannot
// be switched to.
std::optional<std::int32_t> BaudOfPosition(std::uint16_t position);
std::optional<std::uint16_t> PositionOfBaud(std::int32_t baud);
// The positions a write may select: those of rates a PC can set, except 300 and 600.
bool IsSelectableBaudPosition(std::uint16_t position);

} // namespace sim
