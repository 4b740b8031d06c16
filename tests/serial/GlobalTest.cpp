#include "serial/Global.h"

#include "platform/SerialLibrary.h"

#include <gtest/gtest.h>

#include <string>

TEST(BaudToCode, RatesOfTheTableAndRatesWithoutCode)
{
    struct Case {
        const char* label;
        std::int32_t rate;
        std::int32_t code;
    } const cases[] = {
        {"slowest", 50, 0},
        {"300", 300, 5},
        {"9600", 9600, 12},
        {"57600", 57600, 15},
        {"115200", 115200, 16},
        {"fastest", 921600, 19},
        {"43000 has no code", 43000, -1},
        {"56000 has no code", 56000, -1},
        {"zero", 0, -1},
        {"negative", -9600, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BaudToCode(c.rate), c.code) << c.label;
}

// The codes are what the serial library understands: each baud code names the rate
// its text says, and the parity and stop-bit codes are the library's line modes.
TEST(LineSettingTables, CodesAgreeWithTheSerialLibrary)
{
    InitTables();
    InitTables(); // a second call changes nothing
    const LineSettingTables& t = Tables();
    for (std::size_t i = 0; i < t.BaudNames.size(); ++i) {
        const std::int16_t code = t.BaudCodes[i];
        ASSERT_GE(code, 0);
        ASSERT_LT(code, sio::kBaudCodeCount);
        EXPECT_EQ(std::to_string(sio::kBaudRates[code]), t.BaudNames[i]) << "position " << i;
    }
    const std::int32_t parity[] = {sio::kParityNone, sio::kParityEven, sio::kParityOdd, sio::kParityMark,
                                   sio::kParitySpace};
    for (std::size_t i = 0; i < t.ParityCodes.size(); ++i)
        EXPECT_EQ(t.ParityCodes[i], parity[i]) << t.ParityNames[i];
    EXPECT_EQ(t.DataBitsNames[3], "8");
    EXPECT_EQ(t.DataBitsCodes[3], sio::kDataBits8);
    EXPECT_EQ(t.StopBitsCodes[0], sio::kStopBits1);
    EXPECT_EQ(t.StopBitsCodes[1], sio::kStopBits2);
}
