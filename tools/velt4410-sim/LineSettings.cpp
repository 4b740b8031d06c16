#include "LineSettings.h"

#include <algorithm>
#include <array>
#include <vector>

namespace sim {

namespace {

constexpr std::array<std::int32_t, 12> kBaudByPosition = {300,   600,   1200,  2400,  4800,  9600,
                                                          19200, 38400, 43000, 56000, 57600, 115200};

bool TwoStopBits(StopBits stopBits) { return stopBits != StopBits::One; }

// The line's level bit by bit for bytes sent back to back at these settings: true
// is high. Start bit, 8 data bits from the lowest, parity bit, stop bits.
std::vector<bool> LineLevels(const ByteArray& bytes, const LineConfig& line)
{
    std::vector<bool> levels;
    const int stopBits = TwoStopBits(line.stopBits) ? 2 : 1;
    for (const std::uint8_t byte : bytes) {
        levels.push_back(false);
        int ones = 0;
        for (int i = 0; i < 8; ++i) {
            const bool bit = ((byte >> i) & 1) != 0;
            ones += bit ? 1 : 0;
            levels.push_back(bit);
        }
        // Odd parity makes the number of ones odd, even parity even.
        if (line.parity == Parity::Odd)
            levels.push_back(ones % 2 == 0);
        else if (line.parity == Parity::Even)
            levels.push_back(ones % 2 == 1);
        levels.insert(levels.end(), stopBits, true);
    }
    return levels;
}

} // namespace

ObservedLine PtyObserved(std::int32_t baud, bool twoStopBits, bool oddParity)
{
    return ObservedLine{baud, twoStopBits, oddParity, std::nullopt};
}

ObservedLine FullyObserved(const LineConfig& line)
{
    return ObservedLine{line.baud, TwoStopBits(line.stopBits), line.parity == Parity::Odd,
                        line.parity != Parity::None};
}

LineConfig ReceiverLine(const ObservedLine& master)
{
    const Parity parity = master.oddParity                      ? Parity::Odd
                          : master.parityEnabled.value_or(false) ? Parity::Even
                                                                 : Parity::None;
    return LineConfig{master.baud, parity, master.twoStopBits ? StopBits::Two : StopBits::One};
}

ByteArray ReadAtOtherSettings(const ByteArray& sent, const LineConfig& sender, const LineConfig& receiver)
{
    if (sender.baud <= 0 || receiver.baud <= 0)
        return {}; // a rate the line cannot carry: nothing is read
    const std::vector<bool> levels = LineLevels(sent, sender);
    const auto count = static_cast<std::int64_t>(levels.size());
    // Time in units of 1 / (2 x sender rate x receiver rate) seconds, in which a
    // sender bit, a receiver bit and half a receiver bit are whole numbers.
    const std::int64_t senderBit = 2LL * receiver.baud;
    const std::int64_t receiverBit = 2LL * sender.baud;
    const std::int64_t halfReceiverBit = sender.baud;
    const auto high = [&](std::int64_t t) {
        const std::int64_t bit = t / senderBit;
        return bit >= count || levels[static_cast<std::size_t>(bit)];
    };
    // The line falls only where a sender bit begins: the first such edge after `after`.
    const auto fallingEdgeAfter = [&](std::int64_t after) -> std::optional<std::int64_t> {
        for (std::int64_t bit = after < 0 ? 0 : after / senderBit + 1; bit < count; ++bit) {
            const bool wasHigh = bit == 0 || levels[static_cast<std::size_t>(bit - 1)];
            if (wasHigh && !levels[static_cast<std::size_t>(bit)])
                return bit * senderBit;
        }
        return std::nullopt;
    };
    // After the start bit: 8 data bits, the parity bit if expected, then the stop bit.
    const int bitsBeforeStop = 8 + (receiver.parity == Parity::None ? 0 : 1);

    ByteArray read;
    std::int64_t after = -1;
    while (const std::optional<std::int64_t> edge = fallingEdgeAfter(after)) {
        const std::int64_t startMiddle = *edge + halfReceiverBit;
        if (high(startMiddle)) {
            after = *edge; // a glitch, not a start bit
            continue;
        }
        std::uint8_t byte = 0;
        for (int i = 0; i < 8; ++i) {
            if (high(startMiddle + (i + 1) * receiverBit))
                byte = static_cast<std::uint8_t>(byte | (1 << i));
        }
        const std::int64_t stopMiddle = startMiddle + (bitsBeforeStop + 1) * receiverBit;
        if (high(stopMiddle))
            read.push_back(byte);
        after = stopMiddle;
    }
    return read;
}

bool LineMatches(const LineConfig& module, const ObservedLine& master)
{
    return module.baud == master.baud && TwoStopBits(module.stopBits) == master.twoStopBits &&
           (module.parity == Parity::Odd) == master.oddParity &&
           (!master.parityEnabled || *master.parityEnabled == (module.parity != Parity::None));
}

int BitsPerCharacter(const LineConfig& line)
{
    const int parityBits = line.parity == Parity::None ? 0 : 1;
    const int stopBits = TwoStopBits(line.stopBits) ? 2 : 1;
    return 1 + 8 + parityBits + stopBits;
}

std::chrono::nanoseconds CharacterTime(const LineConfig& line)
{
    const std::int64_t nanosecondsPerSecond = 1'000'000'000;
    return std::chrono::nanoseconds(BitsPerCharacter(line) * nanosecondsPerSecond / line.baud);
}

std::chrono::nanoseconds FrameSilence(const LineConfig& line)
{
    const std::chrono::nanoseconds threeAndAHalf = CharacterTime(line) * 7 / 2;
    return std::max<std::chrono::nanoseconds>(threeAndAHalf, std::chrono::milliseconds(2));
}

std::optional<std::int32_t> BaudOfPosition(std::uint16_t position)
{
    if (position >= kBaudByPosition.size())
        return std::nullopt;
    return kBaudByPosition[position];
}

std::optional<std::uint16_t> PositionOfBaud(std::int32_t baud)
{
    const auto found = std::find(kBaudByPosition.begin(), kBaudByPosition.end(), baud);
    if (found == kBaudByPosition.end())
        return std::nullopt;
    return static_cast<std::uint16_t>(found - kBaudByPosition.begin());
}

bool IsSelectableBaudPosition(std::uint16_t position)
{
    const std::optional<std::int32_t> baud = BaudOfPosition(position);
    return baud && *baud != 300 && *baud != 600 && *baud != 43000 && *baud != 56000;
}

} // namespace sim
