/*
 * Table-driven checks of the two SIO decoders. DecodeLineCodes takes a baud code and a bitwise
 * line mode and returns LineSettings, or nothing when either is invalid. DecodeFlowMode returns a
 * FlowControl, or nullopt for a refused mode.
 */
#include "platform/SerialLibrary.h"
#include "platform/qt/SioCodes.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
    const char* label;
    std::int32_t baudCode;
    std::int32_t lineMode;
    bool valid;
    // Read only when valid is true; invalid cases leave it value-initialized.
    LineSettings expected;
};

// The labels give the baud codes: 0 is 50, 3 is 134, 11 is 7200, 12 is 9600 and 19 is 921600,
// while -1 and 20 fall outside the table. A mode without kStopBits2 decodes to one stop bit.
const LineCase kLineCases[] = {
    {"9600 8 None 1", 12, sio::kParityNone | sio::kDataBits8 | sio::kStopBits1, true, {9600, 8, LineParity::None, 1}},
    {"50 5 Odd 2, the lowest codes", 0, sio::kParityOdd | sio::kDataBits5 | sio::kStopBits2, true,
     {50, 5, LineParity::Odd, 2}},
    {"921600 6 Even 1, the highest baud code", 19, sio::kParityEven | sio::kDataBits6, true,
     {921600, 6, LineParity::Even, 1}},
    {"134 7 Mark 2", 3, sio::kParityMark | sio::kDataBits7 | sio::kStopBits2, true, {134, 7, LineParity::Mark, 2}},
    {"7200 8 Space 1", 11, sio::kParitySpace | sio::kDataBits8, true, {7200, 8, LineParity::Space, 1}},
    {"baud code -1 (a rate without a code)", -1, sio::kDataBits8, false, {}},
    {"baud code 20, past the table", 20, sio::kDataBits8, false, {}},
    {"parity bits 0x10 name no parity", 12, 0x10 | sio::kDataBits8, false, {}},
    {"parity bits 0x20 name no parity", 12, 0x20 | sio::kDataBits8, false, {}},
    {"a bit beyond the line mode", 12, 0x40 | sio::kDataBits8, false, {}},
};

TEST(SioCodes, LineCodesTable)
{
    for (const auto& c : kLineCases) {
        SCOPED_TRACE(c.label);
        const auto line = DecodeLineCodes(c.baudCode, c.lineMode);
        // ASSERT ends the whole test on a validity mismatch, so a null optional is never
        // dereferenced below.
        ASSERT_EQ(line.has_value(), c.valid);
        if (!line)
            continue;
        EXPECT_EQ(line->baudRate, c.expected.baudRate);
        EXPECT_EQ(line->dataBits, c.expected.dataBits);
        EXPECT_EQ(line->parity, c.expected.parity);
        EXPECT_EQ(line->stopBits, c.expected.stopBits);
    }
}

TEST(SioCodes, FlowModesTable)
{
    struct Case {
        const char* label;
        std::int32_t mode;
        std::optional<FlowControl> expected;
    };
    const Case cases[] = {
        {"none", 0, FlowControl::None},
        {"hardware (CTS and RTS)", sio::kFlowHardware, FlowControl::Hardware},
        {"software (XON/XOFF)", sio::kFlowSoftware, FlowControl::Software},
        {"both at once is refused", sio::kFlowHardware | sio::kFlowSoftware, std::nullopt},
        {"CTS alone is refused", 1, std::nullopt},
        {"negative", -1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The optionals are compared whole, so an expected nullopt matches only nullopt and a
        // value only the same value.
        EXPECT_EQ(DecodeFlowMode(c.mode), c.expected);
    }
}

} // namespace
