// The AD readings: reply bytes and IN_Type's position against the raw box and the
// label MAV, one table per request code.

#include "DecoderTestSupport.h"

#include "module/AnalogReadings.h"

#include <gtest/gtest.h>

namespace {

// Builds the window state a decoder reads: the IN_Type list position selecting the input range,
// and the AD_High flag that makes code 37 read 32 bits. Position -1 stands for no selection.
WindowState At(int position, bool adHigh = false)
{
    WindowState ws;
    ws.inTypePosition = position;
    ws.adHigh = adHigh;
    return ws;
}

// Builds the window's working values. Decoders read them before a reply and leave their results in
// them, so rows give one set for before and one for after.
WorkingValues Values(std::int32_t workLong, std::int16_t workInt, float nums = 0)
{
    WorkingValues wv;
    wv.Nums = nums;
    wv.WorkLong = workLong;
    wv.WorkInt = workInt;
    return wv;
}

// Code 60 shows the reply as an unsigned count in CH_data16Bit, and for positions 19 to 29 writes
// a scaled MAV. Positions 19 to 28 are offset about the middle count, so 00 00 gives the negative
// end of the range. Values past a range's limit are clamped, while the ±15mV and ±2V overshoots
// only round away at three decimals. 4~20mA scales the count from 4: 32768 gives 4 + 16 × 32768 /
// 65536 = 12.000mA. Positions 18, 5 and -1 leave MAV untouched.
TEST(AnalogReadings, Protocol1)
{
    const auto raw = [](const char* count, const char* label) {
        return Texts({{"CH_data16Bit", count}, {"MAV", label}});
    };
    ExpectDecodes({
        {"0~15mV, the middle count is zero", 60, ReadReply({0x7F, 0xFF}), raw("32767", "0.000mV"), {}, {}, At(19)},
        {"0~15mV, full scale", 60, ReadReply({0xFF, 0xFF}), raw("65535", "15.000mV"), {}, {}, At(19)},
        {"0~15mV, zero count", 60, ReadReply({0x00, 0x00}), raw("0", "-15.000mV"), {}, {}, At(19)},
        {"±15mV, 15.00046 is shown as 15.000 and kept", 60, ReadReply({0xFF, 0xFF}), raw("65535", "15.000mV"), {},
         {}, At(20)},
        {"0~100mV, over 32768", 60, ReadReply({0xFF, 0xFF}), raw("65535", "100.000mV"), {}, {}, At(21)},
        {"±100mV, 100.003 is clamped", 60, ReadReply({0xFF, 0xFF}), raw("65535", "100.000mV"), {}, {}, At(22)},
        {"±100mV, -100 exactly is not clamped", 60, ReadReply({0x00, 0x00}), raw("0", "-100.000mV"), {}, {}, At(22)},
        {"0~1V, over 32768", 60, ReadReply({0x00, 0x00}), raw("0", "-1.000V"), {}, {}, At(23)},
        {"±1V, a quarter", 60, ReadReply({0x9F, 0xFF}), raw("40959", "0.250V"), {}, {}, At(24)},
        {"0~2V, 2 x 16384 / 32768", 60, ReadReply({0xBF, 0xFF}), raw("49151", "1.000V"), {}, {}, At(25)},
        {"±2V, 2.00006 is kept as 2.000", 60, ReadReply({0xFF, 0xFF}), raw("65535", "2.000V"), {}, {}, At(26)},
        {"0~20mA is offset like ±20mA: zero count", 60, ReadReply({0x00, 0x00}), raw("0", "-20.000mA"), {}, {},
         At(27)},
        {"0~20mA, 20.001 is clamped", 60, ReadReply({0xFF, 0xFF}), raw("65535", "20.000mA"), {}, {}, At(27)},
        {"±20mA, 20.001 is clamped", 60, ReadReply({0xFF, 0xFF}), raw("65535", "20.000mA"), {}, {}, At(28)},
        {"4~20mA takes the count as it is", 60, ReadReply({0x80, 0x00}), raw("32768", "12.000mA"), {}, {}, At(29)},
        {"4~20mA, zero count", 60, ReadReply({0x00, 0x00}), raw("0", "4.000mA"), {}, {}, At(29)},
        {"a thermocouple leaves the label", 60, ReadReply({0xFF, 0xFF}), Text("CH_data16Bit", "65535"), {}, {},
         At(18)},
        {"a resistance sensor leaves the label", 60, ReadReply({0xFF, 0xFF}), Text("CH_data16Bit", "65535"), {}, {},
         At(5)},
        {"no selection leaves the label", 60, ReadReply({0xFF, 0xFF}), Text("CH_data16Bit", "65535"), {}, {},
         At(-1)},
    });
}

// Code 61 reads the same two bytes as U for the 0~ ranges and as signed S for the ± ranges.
// CH_data16BitX2 still shows the unsigned count. Worked: at ±100mV, FF FF is S = -1, giving about
// -0.003mV. At 0~15mV, U = 32768 gives 15 × 32768 / 65536 = 7.500mV.
TEST(AnalogReadings, Protocol2)
{
    const auto raw = [](const char* count, const char* label) {
        return Texts({{"CH_data16BitX2", count}, {"MAV", label}});
    };
    ExpectDecodes({
        {"0~15mV takes U", 61, ReadReply({0x80, 0x00}), raw("32768", "7.500mV"), {}, {}, At(19)},
        {"±15mV takes S: -15.00046 is not clamped below -15.000", 61, ReadReply({0x80, 0x00}),
         raw("32768", "-15.000mV"), {}, {}, At(20)},
        {"0~100mV, full scale", 61, ReadReply({0xFF, 0xFF}), raw("65535", "100.000mV"), {}, {}, At(21)},
        {"±100mV takes S: FF FF is -1", 61, ReadReply({0xFF, 0xFF}), raw("65535", "-0.003mV"), {}, {}, At(22)},
        {"±100mV, 7F FF", 61, ReadReply({0x7F, 0xFF}), raw("32767", "100.000mV"), {}, {}, At(22)},
        {"0~1V, full scale", 61, ReadReply({0xFF, 0xFF}), raw("65535", "1.000V"), {}, {}, At(23)},
        {"±1V, -32768 gives -1.00003, shown as -1.000", 61, ReadReply({0x80, 0x00}), raw("32768", "-1.000V"), {}, {}, At(24)},
        {"0~2V, half scale", 61, ReadReply({0x80, 0x00}), raw("32768", "1.000V"), {}, {}, At(25)},
        {"±2V, -1", 61, ReadReply({0xFF, 0xFF}), raw("65535", "0.000V"), {}, {}, At(26)},
        {"0~20mA takes U", 61, ReadReply({0x80, 0x00}), raw("32768", "10.000mA"), {}, {}, At(27)},
        {"±20mA, -20.001 is clamped", 61, ReadReply({0x80, 0x00}), raw("32768", "-20.000mA"), {}, {}, At(28)},
        {"4~20mA, zero count", 61, ReadReply({0x00, 0x00}), raw("0", "4.000mA"), {}, {}, At(29)},
        {"4~20mA, full scale", 61, ReadReply({0xFF, 0xFF}), raw("65535", "20.000mA"), {}, {}, At(29)},
        {"a resistance sensor leaves the label", 61, ReadReply({0xFF, 0xFF}), Text("CH_data16BitX2", "65535"), {},
         {}, At(5)},
    });
}

// With AD_High off, code 37 shows the reply as a signed 16-bit value in ADCH1. At 4~20mA, 7F F0
// and 7F FF put the error text in the box and the open- and short-circuit texts in MAV. Otherwise
// MAV is 4 + 16 × S / 20000, so 7F F1 = 32753 gives 30.202mA. The mV ranges use different
// divisors, with four decimals for 0~15mV and ±15mV. Half-way values round away from zero: 50 at
// 0~100mV is 0.0005, shown as 0.001.
TEST(AnalogReadings, Channel1SixteenBit)
{
    const auto raw = [](const char* count, const char* label) { return Texts({{"ADCH1", count}, {"MAV", label}}); };
    ExpectDecodes({
        {"4~20mA: 7F F0 is an open circuit", 37, ReadReply({0x7F, 0xF0}), raw("错误", "开路"), {}, {}, At(29)},
        {"4~20mA: 7F FF is a short circuit", 37, ReadReply({0x7F, 0xFF}), raw("错误", "短路"), {}, {}, At(29)},
        {"4~20mA: 20000", 37, ReadReply({0x4E, 0x20}), raw("20000", "20.000mA"), {}, {}, At(29)},
        {"4~20mA: zero", 37, ReadReply({0x00, 0x00}), raw("0", "4.000mA"), {}, {}, At(29)},
        {"4~20mA: 7F F1, between the two codes", 37, ReadReply({0x7F, 0xF1}), raw("错误", "30.202mA"), {}, {},
         At(29)},
        {"0~15mV: 15000", 37, ReadReply({0x3A, 0x98}), raw("15000", "15.0000mV"), {}, {}, At(19)},
        {"0~15mV: FF 9C is -100", 37, ReadReply({0xFF, 0x9C}), raw("-100", "-0.1000mV"), {}, {}, At(19)},
        {"±15mV: four decimals", 37, ReadReply({0x00, 0x01}), raw("1", "0.0010mV"), {}, {}, At(20)},
        {"0~100mV: 30000 is still a count", 37, ReadReply({0x75, 0x30}), raw("30000", "0.300mV"), {}, {}, At(21)},
        {"±100mV: 30001 is too high", 37, ReadReply({0x75, 0x31}), raw("错误", "0.300mV"), {}, {}, At(22)},
        {"0~1V is shown in mV", 37, ReadReply({0x4E, 0x20}), raw("20000", "2.000mV"), {}, {}, At(23)},
        {"±2V is shown in mV", 37, ReadReply({0x80, 0x00}), raw("-32768", "-3.277mV"), {}, {}, At(26)},
        {"0~20mA", 37, ReadReply({0x4E, 0x20}), raw("20000", "20.000mA"), {}, {}, At(27)},
        {"±20mA, negative", 37, ReadReply({0xFF, 0xFB}), raw("-5", "-0.005mA"), {}, {}, At(28)},
        {"0~100mV: 0.0005 rounds away from zero", 37, ReadReply({0x00, 0x32}), raw("50", "0.001mV"), {}, {}, At(21)},
        {"±100mV: -0.0005 rounds away from zero", 37, ReadReply({0xFF, 0xCE}), raw("-50", "-0.001mV"), {}, {},
         At(22)},
        {"a resistance sensor leaves the label", 37, ReadReply({0x3A, 0x98}), Text("ADCH1", "15000"), {}, {}, At(5)},
        {"no selection leaves the label", 37, ReadReply({0x3A, 0x98}), Text("ADCH1", "15000"), {}, {}, At(-1)},
    });
}

// With AD_High on, code 37 reads a signed 32-bit R and shows it in ADCH1. It derives P = R / 10,
// rounded half to even, and labels P as the 16-bit path would. Worked: 150015 gives 15001.5, which
// goes to 15002, so 15.0020mV. At 4~20mA, both 327520 and 327525 give P = 32752, the open-circuit
// code. Above 300000 the box shows the error text, but the label is still written.
TEST(AnalogReadings, Channel1ThirtyTwoBit)
{
    const auto raw = [](const char* count, const char* label) { return Texts({{"ADCH1", count}, {"MAV", label}}); };
    ExpectDecodes({
        {"150005 / 10 = 15000.5 goes to the even 15000", 37, ReadReply({0x00, 0x02, 0x49, 0xF5}),
         raw("150005", "15.0000mV"), {}, {}, At(19, true)},
        {"150015 / 10 = 15001.5 goes to the even 15002", 37, ReadReply({0x00, 0x02, 0x49, 0xFF}),
         raw("150015", "15.0020mV"), {}, {}, At(19, true)},
        {"-150005 goes to -15000", 37, ReadReply({0xFF, 0xFD, 0xB6, 0x0B}), raw("-150005", "-15.0000mV"), {}, {},
         At(19, true)},
        {"-150015 goes to -15002", 37, ReadReply({0xFF, 0xFD, 0xB6, 0x01}), raw("-150015", "-15.0020mV"), {}, {},
         At(19, true)},
        {"300000 is still a count", 37, ReadReply({0x00, 0x04, 0x93, 0xE0}), raw("300000", "30.0000mV"), {}, {},
         At(19, true)},
        {"300001 is too high; the label is still written", 37, ReadReply({0x00, 0x04, 0x93, 0xE1}),
         raw("错误", "30.0000mV"), {}, {}, At(19, true)},
        {"4~20mA: 327520 gives the open-circuit code", 37, ReadReply({0x00, 0x04, 0xFF, 0x60}), raw("错误", "开路"),
         {}, {}, At(29, true)},
        {"4~20mA: 327525 rounds to the even 32752", 37, ReadReply({0x00, 0x04, 0xFF, 0x65}), raw("错误", "开路"), {},
         {}, At(29, true)},
        {"4~20mA: 200000", 37, ReadReply({0x00, 0x03, 0x0D, 0x40}), raw("200000", "20.000mA"), {}, {}, At(29, true)},
    });
}

// U, S and R are built byte by byte in the window's working values, and P is left
// in WorkLong: a short reply builds on what the previous reading left.
TEST(AnalogReadings, WorkingValues)
{
    // A three-byte reply carries no value bytes, so each decoder works from what the previous
    // reading left in the working values.
    const ByteArray three = ThreeByteReply();
    // Worked: code 60 FF FE leaves U = 65534 in WorkLong and S = -2 in WorkInt, with Nums
    // untouched. On three bytes, code 61 at ±15mV converts the earlier WorkInt -1000 to -0.458mV.
    // In the 32-bit mode of code 37, the earlier P of 15000 is taken as R, so WorkLong becomes
    // 1500 and MAV 1.5000mV.
    ExpectDecodes({
        {"code 60 leaves U in WorkLong and S in WorkInt", 60, ReadReply({0xFF, 0xFE}),
         Text("CH_data16Bit", "65534"), Values(0, 0, 2.5f), Values(65534, -2, 2.5f), At(5)},
        {"code 61 likewise", 61, ReadReply({0x80, 0x00}), Text("CH_data16BitX2", "32768"), {},
         Values(32768, -32768), At(5)},
        {"code 37, 16-bit, leaves P = S in WorkLong", 37, ReadReply({0xFF, 0x9C}), Text("ADCH1", "-100"),
         Values(123456, 0), Values(-100, -100), At(5)},
        {"code 37, 32-bit, leaves P = R / 10 in WorkLong", 37, ReadReply({0x00, 0x02, 0x49, 0xF5}),
         Text("ADCH1", "150005"), Values(0, 9), Values(15000, 9), At(5, true)},
        {"code 60 on three bytes shows the previous WorkLong", 60, three, Texts({{"CH_data16Bit", "65535"}, {"MAV", "15.000mV"}}),
         Values(65535, -1), Values(65535, -1), At(19)},
        {"code 61 on three bytes converts the previous WorkInt", 61, three, Texts({{"CH_data16BitX2", "7"}, {"MAV", "-0.458mV"}}),
         Values(7, -1000), Values(7, -1000), At(20)},
        {"code 37, 16-bit, on three bytes uses the previous WorkInt", 37, three,
         Texts({{"ADCH1", "15000"}, {"MAV", "15.0000mV"}}), Values(0, 15000), Values(15000, 15000), At(19)},
        {"code 37, 32-bit, on three bytes takes P of the previous reading as R", 37, three,
         Texts({{"ADCH1", "15000"}, {"MAV", "1.5000mV"}}), Values(15000, 0), Values(1500, 0), At(19, true)},
    });
}

// ClampedLabel reads back the number in front of the unit. A magnitude past the limit is rewritten
// as ± the limit with three decimals; a label within it, or exactly at it, comes back unchanged.
TEST(AnalogReadings, ClampReadsTheLabelBack)
{
    // Each row gives the label as written, the range limit, the unit text and the label expected
    // after clamping.
    const struct {
        const char* label;
        double limit;
        const char* unit;
        const char* clamped;
    } cases[] = {
        {"100.003mV", 100, "mV", "100.000mV"},
        {"100.000mV", 100, "mV", "100.000mV"},
        {"-100.000mV", 100, "mV", "-100.000mV"},
        {"-100.001mV", 100, "mV", "-100.000mV"},
        {"20.001mA", 20, "mA", "20.000mA"},
        {"-20.001mA", 20, "mA", "-20.000mA"},
        {"1.001V", 1, "V", "1.000V"},
        {"0.500V", 1, "V", "0.500V"},
    };
    // Includes -100.000mV, to show that a value exactly at the limit is not rewritten.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ClampedLabel(c.label, c.limit, c.unit), c.clamped);
    }
}

} // namespace
