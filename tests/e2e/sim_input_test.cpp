// The simulated input: sensor types, signal texts, and the AD counts, checked
// against the tool's own conversions so that the tool shows the simulated signal.

#include "MovingInput.h"
#include "SensorInput.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <string>

using namespace sim;

namespace sim {
// Names the type in the test's listing.
void PrintTo(const SensorType& type, std::ostream* out) { *out << type.text; }
} // namespace sim

namespace {

// ---- The tool's conversions, written from its tables ----

bool Bipolar(std::uint8_t code) { return code == 33 || code == 35 || code == 39 || code == 41 || code == 65; }

// Full-scale value per type code: 15 for 32 and 33, 100 for 34 and 35, 1 for 38 and 39, 2 for 40
// and 41, and 20 for every other code, which covers 64 and 65. Code 66 never reaches it, since
// both protocol conversions return before calling it.
double FullScale(std::uint8_t code)
{
    switch (code) {
    case 32: case 33: return 15;
    case 34: case 35: return 100;
    case 38: case 39: return 1;
    case 40: case 41: return 2;
    default: return 20;
    }
}

// Protocol 1 (function 03): an offset count.
double ToolProtocol1(std::uint8_t code, std::uint16_t U)
{
    // Code 66 spreads the whole unsigned count over 4 to 20 with no offset: 32768 gives 16 × 32768
    // / 65535 + 4 ≈ 12.0002, which is why 12 mA is expected to count 32768.
    if (code == 66)
        return 16.0 * U / 65535 + 4;
    // The zero sits at count 32767, so the divisor decides whether the top count 65535 or 65534
    // reaches full scale. Code 32 at 65535 gives 15 × 32768 / 32768 = 15, while code 64 at 65534
    // gives 20 × 32767 / 32767 = 20, as the known-count cases expect.
    const double divisor = Bipolar(code) || code == 64 ? 32767 : 32768; // "0~20mA" like "±20mA"
    // Counts below 32767 turn negative, so a unipolar type at zero signal reads count 32767, not
    // 0.
    return FullScale(code) * (U - 32767.0) / divisor;
}

// Protocol 2 (function 04): unsigned over 65535, or signed over 32767 for the ± types.
double ToolProtocol2(std::uint8_t code, std::uint16_t U)
{
    if (code == 66)
        return 16.0 * U / 65535 + 4;
    // For the ± types the count is read as two's complement: 0x8001 becomes -32767, so code 33
    // gives 15 × -32767 / 32767 = -15.
    if (Bipolar(code))
        return FullScale(code) * static_cast<std::int16_t>(U) / 32767;
    // Unipolar counts run from 0 at zero to 65535 at full scale: code 38 at 32768 gives 32768 /
    // 65535 ≈ 0.500008 V.
    return FullScale(code) * U / 65535;
}

// Channel 1 from P.
double ToolChannel1(std::uint8_t code, std::int32_t P)
{
    // Scales P per type with no offset, except in the default branch. That branch takes code 66
    // and any unlisted code and maps P from 0 to 20000 onto 4 to 20: P = 10000 gives 10000 × 16 /
    // 20000 + 4 = 12.
    switch (code) {
    case 32: case 33: return P / 1000.0;
    case 34: case 35: return P / 100000.0;
    case 38: case 39: case 40: case 41: return P / 10000.0;
    case 64: case 65: return P / 1000.0;
    default: return P * 16.0 / 20000 + 4;
    }
}

// The tool's P from the 32-bit register: R / 10, a half to the even neighbour.
std::int32_t ToolP(std::int32_t R) { return static_cast<std::int32_t>(std::nearbyint(R / 10.0)); }

// ---- Every analog type, across its range ----

class AnalogRoundTrip : public ::testing::TestWithParam<SensorType> {};

// Round trip for each analog type: the simulator turns a signal into counts, and the tool's
// conversions above must turn each count back into that signal within the rounding of one step.
TEST_P(AnalogRoundTrip, ToolShowsTheSimulatedSignal)
{
    const SensorType& type = GetParam();
    const double span = type.high - type.low;
    // The fractions include both ends of the range and uneven points such as 0.013 and 0.77, so
    // counts that do not land on round values are tried too.
    for (const double fraction : {0.0, 0.013, 0.25, 0.5, 0.77, 1.0}) {
        const double v = type.low + fraction * span;
        const AnalogCounts counts = CountsForSignal(type, v);
        SCOPED_TRACE(std::string(type.text) + " at " + std::to_string(v));
        // Within half a count of each conversion; the 32-bit channel within one P,
        // since the tool rounds R / 10 once more.
        const double halfCount1 = std::abs(ToolProtocol1(type.code, 1) - ToolProtocol1(type.code, 0)) / 2 + 1e-9;
        // Every conversion is linear in its count, so the gap between counts 0 and 1 is one step
        // anywhere in the range; the 1e-9 absorbs floating-point error in the comparison.
        const double halfCount2 = std::abs(ToolProtocol2(type.code, 1) - ToolProtocol2(type.code, 0)) / 2 + 1e-9;
        // One step of P in the channel conversion, e.g. 16 / 20000 = 0.0008 mA for code 66 or 1 /
        // 1000 for codes 32 and 33.
        const double oneP = std::abs(ToolChannel1(type.code, 1) - ToolChannel1(type.code, 0)) + 1e-9;
        EXPECT_NEAR(ToolProtocol1(type.code, counts.protocol1), v, halfCount1);
        EXPECT_NEAR(ToolProtocol2(type.code, counts.protocol2), v, halfCount2);
        // Those types are still checked through the 32-bit register below.
        if (type.high != 100) { // P of the 100 mV types (v x 100000) does not fit 16 bits
            EXPECT_NEAR(ToolChannel1(type.code, counts.channel16), v, oneP / 2 + 1e-9);
        }
        // R is ten times the P of the 16-bit channel, e.g. 100000 for 10000 at 12 mA, which ToolP
        // turns back into P.
        EXPECT_NEAR(ToolChannel1(type.code, ToolP(counts.channel32)), v, oneP);
    }
}

// Keeps only analog entries, in catalogue order, as the parameter list of the round-trip suite.
std::vector<SensorType> AnalogTypes()
{
    std::vector<SensorType> types;
    for (const SensorType& type : SensorCatalogue()) {
        if (type.kind == SensorKind::Analog)
            types.push_back(type);
    }
    return types;
}

// gtest parameter names may hold only letters, digits and underscores, so each case is named from
// its numeric code rather than its text with ~ or ±.
INSTANTIATE_TEST_SUITE_P(Catalogue, AnalogRoundTrip, ::testing::ValuesIn(AnalogTypes()), [](const auto& info) {
    return "Code" + std::to_string(info.param.code);
});

// Guards the suite's coverage: if the catalogue lost or gained an analog type, the round trip
// would quietly test a different set.
TEST(AnalogTypes, ThereAreEleven) { EXPECT_EQ(AnalogTypes().size(), 11u); }

// ---- Known counts ----

struct CountCase {
    const char* label;
    std::uint8_t code;
    double signal; // in the type's unit
    AnalogCounts expected;
};

// gtest finds this through argument-dependent lookup and prints the label, instead of the raw
// bytes of the struct, when a case fails.
void PrintTo(const CountCase& c, std::ostream* out) { *out << c.label; }

class KnownCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(KnownCounts, MatchTheTables)
{
    const CountCase& c = GetParam();
    // SensorByCode is dereferenced directly, so every code in the table below must exist in the
    // catalogue.
    const AnalogCounts counts = CountsForSignal(*SensorByCode(c.code), c.signal);
    EXPECT_EQ(counts.protocol1, c.expected.protocol1);
    EXPECT_EQ(counts.protocol2, c.expected.protocol2);
    EXPECT_EQ(counts.channel16, c.expected.channel16);
    EXPECT_EQ(counts.channel32, c.expected.channel32);
}

// At 12 mA the 16-bit channel is (12 - 4) × 20000 / 16 = 10000 and the 32-bit one ten times that.
// Below 4 or above 20 mA the protocol counts clamp at 0 and 65535, while the channels carry fixed
// counts of their own. ±15 mV at -15 gives protocol 2 0x8001. 50 mV on ±100 mV holds channel16 at
// 32767, while the 32-bit channel carries 50 × 100000 × 10.
INSTANTIATE_TEST_SUITE_P(
    Signals, KnownCounts,
    ::testing::Values(CountCase{"FourTo20At12mA", 66, 12, {32768, 32768, 10000, 100000}},
                      CountCase{"FourTo20At4mA", 66, 4, {0, 0, 0, 0}},
                      CountCase{"FourTo20At20mA", 66, 20, {65535, 65535, 20000, 200000}},
                      CountCase{"FourTo20OpenLoop", 66, 3.5, {0, 0, 32752, 327520}},
                      CountCase{"FourTo20Shorted", 66, 21.5, {65535, 65535, 32767, 327670}},
                      CountCase{"ZeroTo15mVAtTop", 32, 15, {65535, 65535, 15000, 150000}},
                      CountCase{"ZeroTo15mVAtZero", 32, 0, {32767, 0, 0, 0}},
                      CountCase{"PlusMinus15mVAtBottom", 33, -15, {0, 0x8001, -15000, -150000}},
                      CountCase{"ZeroTo20mAAtZero", 64, 0, {32767, 0, 0, 0}},
                      CountCase{"ZeroTo20mAAtTop", 64, 20, {65534, 65535, 20000, 200000}},
                      CountCase{"ZeroTo1VAtHalf", 38, 0.5, {49151, 32768, 5000, 50000}},
                      CountCase{"PlusMinus100mVHeldIn16Bits", 35, 50, {49151, 16384, 32767, 50000000}},
                      CountCase{"BeyondTheRangeIsHeld", 32, 40, {65535, 65535, 32767, 400000}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Which signal a type measures ----

TEST(SignalInTypeUnit, TakesTheInputOfItsKindElseTheMiddle)
{
    // Resolves the type by its text and dereferences it, so each name used below must exist in the
    // catalogue.
    const auto at = [](const char* type, std::optional<InputSignal> signal) {
        return SignalInTypeUnit(*SensorByName(type), signal);
    };
    // Voltages arrive in millivolts, so 500 becomes 0.5 for a type measured in volts, while
    // millivolt types take the value as given.
    EXPECT_DOUBLE_EQ(at("0~1V", InputSignal{Quantity::Voltage, 500}), 0.5) << "mV into V";
    EXPECT_DOUBLE_EQ(at("±100mV", InputSignal{Quantity::Voltage, -42}), -42);
    EXPECT_DOUBLE_EQ(at("4~20mA", InputSignal{Quantity::Current, 7}), 7);
    EXPECT_DOUBLE_EQ(at("4~20mA", std::nullopt), 12);
    // A signal of another quantity is ignored like no signal at all; 7.5 is the middle of 0 to 15
    // mV, as 12 is of 4 to 20 mA.
    EXPECT_DOUBLE_EQ(at("0~15mV", InputSignal{Quantity::Current, 12}), 7.5) << "a current on a voltage input";
    EXPECT_DOUBLE_EQ(at("±2V", InputSignal{Quantity::Temperature, 25}), 1);
}

// ---- Texts ----

struct SignalText {
    const char* text;
    std::optional<InputSignal> expected;
};

void PrintTo(const SignalText& c, std::ostream* out) { *out << c.text; }

class SignalTexts : public ::testing::TestWithParam<SignalText> {};

TEST_P(SignalTexts, Parse)
{
    const std::optional<InputSignal> parsed = ParseInputSignal(GetParam().text);
    // ASSERT stops the case on a mismatch, so the expected value is dereferenced below only when
    // both sides hold one.
    ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value()) << GetParam().text;
    if (parsed) {
        EXPECT_EQ(parsed->quantity, GetParam().expected->quantity);
        EXPECT_DOUBLE_EQ(parsed->value, GetParam().expected->value);
    }
}

// An accepted text is a number directly followed by an exactly spelled unit: mA, mV, V (converted
// to millivolts), or C with or without the degree sign. A bare number, a bare unit, a space,
// lowercase ma, extra letters, an empty text and nan are all refused.
INSTANTIATE_TEST_SUITE_P(Inputs, SignalTexts,
                         ::testing::Values(SignalText{"12mA", InputSignal{Quantity::Current, 12}},
                                           SignalText{"5mV", InputSignal{Quantity::Voltage, 5}},
                                           SignalText{"0.5V", InputSignal{Quantity::Voltage, 500}},
                                           SignalText{"-3.2mV", InputSignal{Quantity::Voltage, -3.2}},
                                           SignalText{"85C", InputSignal{Quantity::Temperature, 85}},
                                           SignalText{"-40°C", InputSignal{Quantity::Temperature, -40}},
                                           SignalText{"12", std::nullopt}, SignalText{"mA", std::nullopt},
                                           SignalText{"12 mA", std::nullopt}, SignalText{"12ma", std::nullopt},
                                           SignalText{"12mAh", std::nullopt}, SignalText{"", std::nullopt},
                                           SignalText{"nanmA", std::nullopt}));

struct SensorName {
    const char* name;
    int code; // -1: unknown
};

void PrintTo(const SensorName& c, std::ostream* out) { *out << c.name; }

class SensorNames : public ::testing::TestWithParam<SensorName> {};

TEST_P(SensorNames, Resolve)
{
    const SensorType* type = SensorByName(GetParam().name);
    // An unknown name returns null, mapped to -1 to compare with the table.
    EXPECT_EQ(type ? type->code : -1, GetParam().code) << GetParam().name;
}

// Names resolve by list text or by decimal code, and +- is taken for ±. Letters are
// case-sensitive, so pt100 fails, and 11 and 300 are numbers that are no code.
INSTANTIATE_TEST_SUITE_P(Names, SensorNames,
                         ::testing::Values(SensorName{"4~20mA", 66}, SensorName{"66", 66}, SensorName{"PT100", 0},
                                           SensorName{"0", 0}, SensorName{"K", 16}, SensorName{"N", 23},
                                           SensorName{"0~15mV", 32}, SensorName{"±15mV", 33},
                                           SensorName{"+-15mV", 33}, SensorName{"±1V", 39}, SensorName{"11", -1},
                                           SensorName{"300", -1}, SensorName{"-1", -1}, SensorName{"pt100", -1},
                                           SensorName{"", -1}));

TEST(SensorCatalogue, HasThirtyTypesInBlocks)
{
    const std::vector<SensorType>& catalogue = SensorCatalogue();
    ASSERT_EQ(catalogue.size(), 30u);
    // Spot checks at block edges: index 10 holds code 10 and index 11 code 16, so neighbouring
    // entries jump in code there, and likewise from 23 to 32, 35 to 38 and 41 to 64.
    EXPECT_EQ(catalogue[10].code, 10);
    EXPECT_EQ(catalogue[11].code, 16);
    EXPECT_EQ(catalogue[18].code, 23);
    EXPECT_EQ(catalogue[19].code, 32);
    EXPECT_EQ(catalogue[22].code, 35);
    EXPECT_EQ(catalogue[23].code, 38);
    EXPECT_EQ(catalogue[26].code, 41);
    EXPECT_EQ(catalogue[27].code, 64);
    EXPECT_EQ(catalogue[29].code, 66);
}

} // namespace

// ---- The input as a reference bench moves it ----

TEST(MovingInput, FollowsANewInputWithAFirstOrderLag)
{
    // Arguments as the cases show: the starting input, a time constant of 2 seconds, no noise, and
    // seed 1.
    MovingInput input(InputSignal{Quantity::Temperature, 20}, 2.0, 0, 1);
    EXPECT_DOUBLE_EQ(input.At(5000)->value, 20) << "the starting input is there from the start";
    // The step is set at 10 s. From then on the value follows 100 - 80 e^(-t / 2 s), reaching
    // about 70.6 after one time constant.
    input.Set(InputSignal{Quantity::Temperature, 100}, 10'000);
    struct Case {
        Milliseconds at;
        double value;
    };
    // 100 - 80 e^(-t / 2 s)
    const Case cases[] = {{10'000, 20}, {12'000, 100 - 80 * std::exp(-1.0)}, {14'000, 100 - 80 * std::exp(-2.0)},
                          {30'000, 100 - 80 * std::exp(-10.0)}};
    for (const Case& c : cases)
        EXPECT_NEAR(input.At(c.at)->value, c.value, 1e-9) << c.at;

    // A new setpoint half way: approached from where the signal is then.
    const double halfWay = input.At(12'000)->value;
    // The new target restarts the lag from the value at that moment, not from the old start. So
    // the value is continuous at 12 s and decays toward 0 by e^-1 over the next 2 s.
    input.Set(InputSignal{Quantity::Temperature, 0}, 12'000);
    EXPECT_NEAR(input.At(12'000)->value, halfWay, 1e-9);
    EXPECT_NEAR(input.At(14'000)->value, halfWay * std::exp(-1.0), 1e-9);
}

TEST(MovingInput, WithoutLagOrAcrossQuantitiesItJumps)
{
    // A time constant of 0 puts the new value there at once.
    MovingInput noLag(InputSignal{Quantity::Temperature, 20}, 0, 0, 1);
    noLag.Set(InputSignal{Quantity::Temperature, 100}, 1000);
    EXPECT_DOUBLE_EQ(noLag.At(1000)->value, 100);

    MovingInput lagged(InputSignal{Quantity::Temperature, 20}, 2, 0, 1);
    // Changing quantity jumps even with a lag, so the value is never a blend of degrees and
    // milliamperes.
    lagged.Set(InputSignal{Quantity::Current, 12}, 1000);
    EXPECT_EQ(lagged.At(1000)->quantity, Quantity::Current);
    EXPECT_DOUBLE_EQ(lagged.At(1000)->value, 12) << "no lag from degrees to milliamperes";

    // With no starting input, At yields an empty optional until Set gives one.
    MovingInput none(std::nullopt, 2, 0.5, 1);
    EXPECT_FALSE(none.At(1000)) << "no input given: the module's own default";
    none.Set(InputSignal{Quantity::Current, 12}, 1000);
    EXPECT_TRUE(none.At(1000));
}

TEST(MovingInput, NoiseHasTheGivenDeviationAndIsFixedByTheMoment)
{
    MovingInput input(InputSignal{Quantity::Current, 12}, 2, 0.05, 7);
    double sum = 0;
    double squares = 0;
    constexpr int kSamples = 20000;
    // The target stays at 12 mA, so the deviation from 12 is the noise alone; 20000
    // one-millisecond samples bound the mean and spread within 0.002.
    for (Milliseconds now = 0; now < kSamples; ++now) {
        const double deviation = input.At(now)->value - 12;
        sum += deviation;
        squares += deviation * deviation;
    }
    const double mean = sum / kSamples;
    EXPECT_NEAR(mean, 0, 0.002);
    // Standard deviation computed as the root of the mean square minus the squared mean.
    EXPECT_NEAR(std::sqrt(squares / kSamples - mean * mean), 0.05, 0.002);
    // Noise depends only on the moment and the seed. Two reads at 1234 ms match, the next
    // millisecond differs, and a second input with seed 7 repeats the run.
    EXPECT_EQ(input.At(1234)->value, input.At(1234)->value) << "reads at one moment agree";
    EXPECT_NE(input.At(1234)->value, input.At(1235)->value);
    MovingInput sameSeed(InputSignal{Quantity::Current, 12}, 2, 0.05, 7);
    EXPECT_EQ(sameSeed.At(999)->value, input.At(999)->value) << "equal seeds, equal runs";
}

TEST(MovingInput, CommandLinesOnStandardInput)
{
    struct Case {
        const char* line;
        std::optional<InputSignal> signal;
    };
    // A command is the lowercase word input, a space and a signal text, and a trailing carriage
    // return or space is tolerated. A bare number, a missing signal, a missing keyword or
    // uppercase INPUT give nothing.
    const Case cases[] = {
        {"input 100C", InputSignal{Quantity::Temperature, 100}},
        {"input 12mA", InputSignal{Quantity::Current, 12}},
        {"input -3.5mV\r", InputSignal{Quantity::Voltage, -3.5}},
        {"input 0.5V ", InputSignal{Quantity::Voltage, 500}},
        {"input 12", std::nullopt},
        {"input", std::nullopt},
        {"12mA", std::nullopt},
        {"INPUT 12mA", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseInputCommand(c.line);
        ASSERT_EQ(parsed.has_value(), c.signal.has_value()) << c.line;
        if (parsed) {
            EXPECT_EQ(parsed->quantity, c.signal->quantity) << c.line;
            EXPECT_DOUBLE_EQ(parsed->value, c.signal->value) << c.line;
        }
    }
}
