// The simulated module's line: which masters it understands, and the times on the wire.

#include "LineSettings.h"
#include "module/ReplyFraming.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

using namespace sim;
using namespace std::chrono;

namespace {

// One case: the module's configured line, what is seen of the master's port, and whether the
// module should understand it.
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

// PtyObserved takes the rate, then whether two stop bits are set, then whether parity is odd, as
// ReceiverLine below confirms. A master with two stop bits matches a module at one and a half, but
// a master with one does not.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineMatch,
    ::testing::Values(
        MatchCase{"Same8N1", LineConfig{9600, Parity::None, StopBits::One}, PtyObserved(9600, false, false), true},
        MatchCase{"OtherBaud", LineConfig{9600, Parity::None, StopBits::One}, PtyObserved(19200, false, false), false},
        MatchCase{"MasterOdd", LineConfig{9600, Parity::None, StopBits::One}, PtyObserved(9600, false, true), false},
        MatchCase{"ModuleOdd", LineConfig{9600, Parity::Odd, StopBits::One}, PtyObserved(9600, false, false), false},
        MatchCase{"BothOdd", LineConfig{9600, Parity::Odd, StopBits::One}, PtyObserved(9600, false, true), true},
        // A pseudo-terminal drops PARENB: even and none look the same.
        MatchCase{"EvenModuleNoneMaster", LineConfig{9600, Parity::Even, StopBits::One},
                  PtyObserved(9600, false, false), true},
        MatchCase{"MasterTwoStopBits", LineConfig{9600, Parity::None, StopBits::One}, PtyObserved(9600, true, false),
                  false},
        MatchCase{"BothTwoStopBits", LineConfig{115200, Parity::None, StopBits::Two}, PtyObserved(115200, true, false),
                  true},
        MatchCase{"OneAndAHalfTakesTwo", LineConfig{9600, Parity::None, StopBits::OneAndHalf},
                  PtyObserved(9600, true, false), true},
        MatchCase{"OneAndAHalfRefusesOne", LineConfig{9600, Parity::None, StopBits::OneAndHalf},
                  PtyObserved(9600, false, false), false},
        // A device server's serial side is known in full: even is not none there.
        MatchCase{"EvenModuleServerAtNone", LineConfig{9600, Parity::Even, StopBits::One},
                  FullyObserved(LineConfig{9600, Parity::None, StopBits::One}), false},
        MatchCase{"NoneModuleServerAtEven", LineConfig{9600, Parity::None, StopBits::One},
                  FullyObserved(LineConfig{9600, Parity::Even, StopBits::One}), false},
        MatchCase{"EvenModuleServerAtEven", LineConfig{9600, Parity::Even, StopBits::Two},
                  FullyObserved(LineConfig{9600, Parity::Even, StopBits::Two}), true}),
    [](const auto& info) { return std::string(info.param.label); });

// Expected bits per character, one character's time and the inter-frame silence for a line.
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

// Each parity bit or second stop bit adds one to the 10 bits of 8N1. Times truncate to whole
// nanoseconds, and the silence is 3.5 times the truncated character time, truncated again: 1145833
// × 3.5 = 4010415.5 gives 4010415.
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

// What a master at other settings reads of bytes the module sends.
struct ReadCase {
    // Bytes the module sends at its settings and what a receiver at the master's settings is
    // expected to decode; an empty read is what framing errors or an impossible rate leave.
    const char* label;
    ByteArray sent;
    LineConfig module;
    LineConfig master;
    ByteArray read;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.label; }

class ReadAtOtherSettingsTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadAtOtherSettingsTable, IsWhatAUartAtThoseSettingsSamples)
{
    const ReadCase& c = GetParam();
    // Compared as hex text so a mismatch prints readable bytes.
    EXPECT_EQ(BytesToHex(ReadAtOtherSettings(c.sent, c.module, c.master)), BytesToHex(c.read));
}

const LineConfig k1200{1200, Parity::None, StopBits::One};
const LineConfig k2400{2400, Parity::None, StopBits::One};
const LineConfig k9600{9600, Parity::None, StopBits::One};
const LineConfig k9600Odd{9600, Parity::Odd, StopBits::One};
const LineConfig k9600OddTwoStops{9600, Parity::Odd, StopBits::Two};

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadAtOtherSettingsTable,
    ::testing::Values(
        ReadCase{"EqualSettingsPassEverything", {0x01, 0x03, 0x00, 0xFF, 0x55}, k9600, k9600,
                 {0x01, 0x03, 0x00, 0xFF, 0x55}},
        ReadCase{"EqualSettingsWithParityAndTwoStopBits", {0x00, 0x83, 0x02}, k9600OddTwoStops, k9600OddTwoStops,
                 {0x00, 0x83, 0x02}},
        // FF at 1200: the start bit lasts two bits at 2400, so data bit 0 reads low.
        ReadCase{"FFAt1200ReadAt2400", {0xFF}, k1200, k2400, {0xFE}},
        // 00 at 1200: still low where the 2400 receiver expects its stop bit.
        ReadCase{"00At1200ReadAt2400IsAFramingError", {0x00}, k1200, k2400, {}},
        // 00 at 2400 read at 1200: data bits 0-2 fall in the low half, 3-7 in the idle line.
        ReadCase{"00At2400ReadAt1200", {0x00}, k2400, k1200, {0xF8}},
        // A master without parity takes the parity bit for the stop bit: 01 has odd
        // parity bit 0 (a framing error), 03 has 1.
        ReadCase{"OddParityReadWithout", {0x01, 0x03}, k9600Odd, k9600, {0x03}},
        ReadCase{"ARateTheLineCannotCarry", {0x01}, k9600, LineConfig{0, Parity::None, StopBits::One}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// Whatever two different rates of the module's list: the module's answer to a request,
// read at the other rate, is never an answer to that request.
TEST(ReadAtOtherSettings, AReplyAtAnotherRateNeverAnswers)
{
    // The probe asks station 0, function 03, for five registers from 0. One answer carries ten
    // data bytes, the other is exception 02 to function 03, so both the normal and the exception
    // shape are tried.
    const ByteArray probe = AppendCRC({0x00, 0x03, 0x00, 0x00, 0x00, 0x05});
    const ByteArray answers[] = {
        AppendCRC({0x00, 0x03, 0x0A, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05}),
        AppendCRC({0x00, 0x83, 0x02}),
    };
    const std::int32_t rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    for (const ByteArray& answer : answers) {
        // Checks each answer really answers the probe at equal rates, so a false result below can
        // only come from the misread.
        ASSERT_TRUE(CheckReply(probe, answer).answers());
        // All 100 pairs of the ten rates, the diagonal included, where the read must still answer.
        for (const std::int32_t moduleRate : rates) {
            for (const std::int32_t masterRate : rates) {
                const LineConfig module{moduleRate, Parity::None, StopBits::One};
                const LineConfig master{masterRate, Parity::None, StopBits::One};
                const ByteArray read = ReadAtOtherSettings(answer, module, master);
                EXPECT_EQ(CheckReply(probe, read).answers(), moduleRate == masterRate)
                    << BytesToHex(answer) << " at " << moduleRate << " read at " << masterRate << ": "
                    << BytesToHex(read);
            }
        }
    }
}

TEST(ReceiverLine, IsWhatTheMastersEndShows)
{
    // On a pseudo-terminal the parity flag is taken as odd and the stop-bit flag as two; a device
    // server's side is returned as given, even parity included.
    EXPECT_EQ(ReceiverLine(PtyObserved(2400, false, false)), k2400);
    EXPECT_EQ(ReceiverLine(PtyObserved(9600, true, true)), k9600OddTwoStops);
    const LineConfig even{4800, Parity::Even, StopBits::One};
    EXPECT_EQ(ReceiverLine(FullyObserved(even)), even) << "a device server's side";
}

TEST(BaudPositions, FollowTheToolsList)
{
    // Position is the index into the tool's rate list, 0 to 11; 43000 and 56000 sit at 8 and 9.
    const std::int32_t rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000, 57600, 115200};
    for (std::uint16_t position = 0; position < 12; ++position) {
        EXPECT_EQ(BaudOfPosition(position), rates[position]);
        EXPECT_EQ(PositionOfBaud(rates[position]), position);
    }
    // Past the list, both directions give no value.
    EXPECT_EQ(BaudOfPosition(12), std::nullopt);
    EXPECT_EQ(PositionOfBaud(230400), std::nullopt);
}

TEST(BaudPositions, OnlyRatesAPcCanSetAreSelectable)
{
    for (std::uint16_t position = 0; position < 14; ++position) {
        // Selectable positions are 2 to 11 except 8 and 9: 1200 to 115200 without 43000 and 56000.
        // 300, 600 and anything past the list are refused.
        const bool selectable = position >= 2 && position <= 11 && position != 8 && position != 9;
        EXPECT_EQ(IsSelectableBaudPosition(position), selectable) << position;
    }
}

} // namespace
