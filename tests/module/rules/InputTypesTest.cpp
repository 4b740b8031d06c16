/*
 * Checks the table of input types: the order of the texts in the list, and the two-way mapping
 * between a list position and a type code. The codes run in blocks separated by gaps. Both mapping
 * functions write their result through a reference. They are expected to leave that reference
 * untouched when the value has no entry, which the tests detect by filling the output with a
 * sentinel byte first.
 */
#include "module/InputTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(InputTypes, ListTextsInOrder)
{
    const std::vector<std::string> expected{
        "PT100", "PT1000", "PT10", "PT500", "PT800", "CU10", "CU50", "CU100", "BA1", "BA2",
        "G53", "K", "J", "R", "S", "T", "E", "B", "N", "0~15mV",
        "±15mV", "0~100mV", "±100mV", "0~1V", "±1V", "0~2V", "±2V", "0~20mA",
        "±20mA", "4~20mA"};
    EXPECT_EQ(InputTypeListTexts(), expected);
}

TEST(InputTypes, EachPositionHasItsCodeAndBack)
{
    // Codes in blocks: 0-10, 16-23, 32-35, 38-41, 64-66.
    const std::uint8_t codes[30] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 16, 17, 18, 19,
                                    20, 21, 22, 23, 32, 33, 34, 35, 38, 39, 40, 41, 64, 65, 66};
    // For each of the 30 positions, mapping forward and then back must return the same position.
    // This checks that the two directions agree entry by entry.
    for (std::uint8_t position = 0; position < 30; ++position) {
        SCOPED_TRACE("position " + std::to_string(position));
        EXPECT_EQ(kInputTypes[position].position, position);
        // 0xEE is not among the codes, so a call that wrote nothing fails the comparison that
        // follows.
        std::uint8_t code = 0xEE;
        ListIndex_to_type(position, code);
        EXPECT_EQ(code, codes[position]);
        std::uint8_t back = 0xEE;
        type_to_ListIndex(code, back);
        EXPECT_EQ(back, position);
    }
}

TEST(InputTypes, CodeJumpsAtBlockBoundaries)
{
    struct Case {
        const char* label;
        std::uint8_t position;
        std::uint8_t code;
    };
    const Case cases[] = {
        {"last resistance sensor G53", 10, 10}, {"first thermocouple K", 11, 16}, {"last thermocouple N", 18, 23},
        {"first millivolt range", 19, 32},      {"last millivolt range", 22, 35}, {"first volt range", 23, 38},
        {"last volt range", 26, 41},            {"first milliampere range", 27, 64}, {"4~20mA", 29, 66},
    };
    for (const auto& c : cases) {
        std::uint8_t code = 0;
        ListIndex_to_type(c.position, code);
        EXPECT_EQ(code, c.code) << c.label;
    }
}

TEST(InputTypes, ValueWithoutEntryLeavesOutputAlone)
{
    struct Case {
        const char* label;
        std::uint8_t value;
    };
    // Values just outside each block of codes, plus 255, must find no entry.
    const Case codesWithoutEntry[] = {{"gap after resistance", 11}, {"gap end 15", 15}, {"gap after thermocouples", 24},
                                      {"gap between mV and V", 36}, {"37", 37}, {"gap after volts", 42},
                                      {"gap before mA", 63}, {"after mA", 67}, {"255", 255}};
    for (const auto& c : codesWithoutEntry) {
        std::uint8_t out = 0x5A;
        type_to_ListIndex(c.value, out);
        EXPECT_EQ(out, 0x5A) << c.label;
    }

    // Positions past the last of the 30 entries, up to the largest byte.
    const std::uint8_t positionsWithoutEntry[] = {30, 31, 100, 255};
    for (auto position : positionsWithoutEntry) {
        std::uint8_t out = 0x5A;
        ListIndex_to_type(position, out);
        EXPECT_EQ(out, 0x5A) << "position " << int(position);
    }
}

} // namespace
