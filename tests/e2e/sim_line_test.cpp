// The simulated module's line: which masters it understands, and the times on the wire.

#include "LineSettings.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

using namespace sim;
using namespace std::chrono;

namespace {

struct MatchCase {
    const char* label;
    LineConfig module;
    ObservedLine master;
    bool understood;
};

void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.label; }

class LineMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(LineMatch, OnlyTheModulesOwnLineIsUnderstood)
{
    EXPECT_EQ(LineMatches(GetParam().module, GetParam().master), GetParam().understood);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineMatch,
    ::testing::Values(
        MatchCase{"Same8N1", LineConfig{9600, Parity::None, StopBits::One}, ObservedLine{9600, false, false}, true},
        MatchCase{"OtherBaud", LineConfig{9600, Parity::None, StopBits::One}, ObservedLine{19200, false, false}, false},
        MatchCase{"MasterOdd", LineConfig{9600, Parity::None, StopBits::One}, ObservedLine{9600, false, true}, false},
        MatchCase{"ModuleOdd", LineConfig{9600, Parity::Odd, StopBits::One}, ObservedLine{9600, false, false}, false},
        MatchCase{"BothOdd", LineConfig{9600, Parity::Odd, StopBits::One}, ObservedLine{9600, false, true}, true},
        // A pseudo-terminal drops PARENB: even and none look the same.
        MatchCase{"EvenModuleNoneMaster", LineConfig{9600, Parity::Even, StopBits::One},
                  ObservedLine{9600, false, false}, true},
        MatchCase{"MasterTwoStopBits", LineConfig{9600, Parity::None, StopBits::One}, ObservedLine{9600, true, false},
                  false},
        MatchCase{"BothTwoStopBits", LineConfig{115200, Parity::None, StopBits::Two}, ObservedLine{115200, true, false},
                  true},
        MatchCase{"OneAndAHalfTakesTwo", LineConfig{9600, Parity::None, StopBits::OneAndHalf},
                  ObservedLine{9600, true, false}, true},
        MatchCase{"OneAndAHalfRefusesOne", LineConfig{9600, Parity::None, StopBits::OneAndHalf},
                  ObservedLine{9600, false, false}, false}),
    [](const auto& info) { return std::string(info.param.label); });

struct TimingCase {
    const char* label;
    LineConfig line;
    int bits;
    nanoseconds character;
    nanoseconds silence;
};

void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.label; }

class Timing : public ::testing::TestWithParam<TimingCase> {};

TEST_P(Timing, FollowsTheBitsOfACharacter)
{
    EXPECT_EQ(BitsPerCharacter(GetParam().line), GetParam().bits);
    EXPECT_EQ(CharacterTime(GetParam().line), GetParam().character);
    EXPECT_EQ(FrameSilence(GetParam().line), GetParam().silence);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Timing,
    ::testing::Values(
        // 10 bits / 9600 = 1041666 ns; x 3.5 = 3645831 ns.
        TimingCase{"At9600", LineConfig{9600, Parity::None, StopBits::One}, 10, nanoseconds(1041666),
                   nanoseconds(3645831)},
        TimingCase{"Parity", LineConfig{9600, Parity::Even, StopBits::One}, 11, nanoseconds(1145833),
                   nanoseconds(4010415)},
        TimingCase{"TwoStopBits", LineConfig{9600, Parity::None, StopBits::Two}, 11, nanoseconds(1145833),
                   nanoseconds(4010415)},
        TimingCase{"ParityAndTwoStopBits", LineConfig{9600, Parity::Odd, StopBits::Two}, 12, nanoseconds(1250000),
                   nanoseconds(4375000)},
        // 10 bits / 300 = 33.3 ms: 300 baud is slow.
        TimingCase{"At300", LineConfig{300, Parity::None, StopBits::One}, 10, nanoseconds(33333333),
                   nanoseconds(116666665)},
        // 3.5 x 86.8 us = 0.3 ms, raised to the 2 ms floor.
        TimingCase{"At115200", LineConfig{115200, Parity::None, StopBits::One}, 10, nanoseconds(86805),
                   milliseconds(2)}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BaudPositions, FollowTheToolsList)
{
    const std::int32_t rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000, 57600, 115200};
    for (std::uint16_t position = 0; position < 12; ++position) {
        EXPECT_EQ(BaudOfPosition(position), rates[position]);
        EXPECT_EQ(PositionOfBaud(rates[position]), position);
    }
    EXPECT_EQ(BaudOfPosition(12), std::nullopt);
    EXPECT_EQ(PositionOfBaud(230400), std::nullopt);
}

TEST(BaudPositions, OnlyRatesAPcCanSetAreSelectable)
{
    for (std::uint16_t position = 0; position < 14; ++position) {
        const bool selectable = position >= 2 && position <= 11 && position != 8 && position != 9;
        EXPECT_EQ(IsSelectableBaudPosition(position), selectable) << position;
    }
}

} // namespace
