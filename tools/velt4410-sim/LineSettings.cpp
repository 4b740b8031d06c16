#include "LineSettings.h"

#include <algorithm>
#include <array>

namespace sim {

namespace {

constexpr std::array<std::int32_t, 12> kBaudByPosition = {300,   600,   1200,  2400,  4800,  9600,
                                                          19200, 38400, 43000, 56000, 57600, 115200};

bool TwoStopBits(StopBits stopBits) { return stopBits != StopBits::One; }

} // namespace

bool LineMatches(const LineConfig& module, const ObservedLine& master)
{
    return module.baud == master.baud && TwoStopBits(module.stopBits) == master.twoStopBits &&
           (module.parity == Parity::Odd) == master.oddParity;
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
