/*
 * Tests turning typed number text into register words. The text is rounded after scaling by a
 * power of ten, with halves going to the even neighbour of the decimal value, and the result must
 * stay within 18 digits. Whole numbers and station address bytes round the same way, and the word
 * encodings lettered A to D are compared as two hex bytes. Text that does not parse or does not
 * fit gives an empty optional. wordHex shows that as "nothing", so every result compares as a
 * string.
 */
#include "module/TypedNumbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace {

std::string wordHex(std::uint16_t value)
{
    // Formats a word as its high and low bytes in two-digit hex, so 300 gives "01 2C". The 8-byte
    // buffer holds those 5 characters and the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", value >> 8, value & 0xFF);
    return text;
}

std::string wordHex(const std::optional<std::uint16_t>& value)
{
    return value ? wordHex(*value) : std::string("nothing");
}

// A text, the power of ten it is multiplied by before rounding, and the expected whole number.
struct RoundCase {
    const char* text;
    int powerOfTen;
    std::int64_t expected;
};

TEST(RoundTypedNumber, HalvesGoToTheEvenNeighbourOfTheDecimalValue)
{
    // 2.675 x 10^2 is the decimal 267.5, a half, so it goes to the even 268. 2.665 gives 266.5 and
    // the even 266. The last two cases scale 27-place decimals up to 1.5 and 2.5, which both round
    // to 2.
    const RoundCase cases[] = {
        {"0.5", 0, 0},
        {"1.5", 0, 2},
        {"2.5", 0, 2},
        {"3.5", 0, 4},
        {"-0.5", 0, 0},
        {"-1.5", 0, -2},
        {"-2.5", 0, -2},
        {"2.5000000001", 0, 3},  // just above the half
        {"2.4999999999", 0, 2},  // just below
        {"1.51", 0, 2},
        {"1.49", 0, 1},
        // Decimal halves that binary doubles miss: 0.25 x 10 = 2.5 exactly; in binary
        // 0.35 x 10 = 3.5000000000000004 and 2.675 is 2.67499999...
        {"0.25", 1, 2},
        {"0.35", 1, 4},
        {"0.45", 1, 4},
        {"-0.25", 1, -2},
        {"2.675", 2, 268},
        {"2.665", 2, 266},
        {"12.3", 1, 123},  // 123.00000000000001 in binary
        {"-12.8", 1, -128},
        {"0.0000000000000000000000000015", 27, 2},
        {"0.0000000000000000000000000025", 27, 2},
    };
    for (const auto& c : cases) {
        const auto rounded = RoundTypedNumber(c.text, c.powerOfTen);
        ASSERT_TRUE(rounded.has_value()) << c.text;
        EXPECT_EQ(*rounded, c.expected) << c.text << " x 10^" << c.powerOfTen;
    }
}

TEST(RoundTypedNumber, AcceptedForms)
{
    // Surrounding blanks and tabs, a sign, leading zeros, a missing integer or fraction part, and
    // an exponent are all accepted. For example, .5 is the half 0.5 and rounds to the even 0, and
    // 25e-1 is 2.5 and rounds to 2. An exponent far below zero gives 0 rather than failing.
    const RoundCase cases[] = {
        {"7", 0, 7},       {" 7 ", 0, 7},       {"\t-7\t", 0, -7},   {"+3", 0, 3},
        {"007", 0, 7},     {"1.", 0, 1},        {".5", 0, 0},        {".6", 0, 1},
        {"0", 0, 0},       {"-0", 0, 0},        {"-0.4", 0, 0},      {"0.000", 0, 0},
        {"1e2", 0, 100},   {"1E2", 0, 100},     {"1e+2", 0, 100},    {"25e-1", 0, 2},
        {"35E-1", 0, 4},   {"0.5e1", 0, 5},     {"1200e-2", 0, 12},  {"1e-1000000000000", 0, 0},
        {"999999999999999999", 0, 999999999999999999},
    };
    for (const auto& c : cases) {
        const auto rounded = RoundTypedNumber(c.text, c.powerOfTen);
        ASSERT_TRUE(rounded.has_value()) << '"' << c.text << '"';
        EXPECT_EQ(*rounded, c.expected) << '"' << c.text << '"';
    }
}

TEST(RoundTypedNumber, NotANumberOrTooLargeGivesNothing)
{
    // Refused: empty or blank text, commas, hex prefixes, NaN and infinity words, incomplete
    // exponents, doubled signs, inner blanks, trailing letters, a full-width digit, and any number
    // reaching 10^18.
    const char* texts[] = {"",     " ",      "abc", "1,5", "1.2.3", "nan", "NaN",  "inf",  "-inf", "Infinity",
                           "0x10", "&H10",   "1e",  "1e+", "e5",    ".",   "-",    "+-1",  "--1",  "1 2",
                           "12abc", "1d2",   "１",  "1e99999999999999999999", "1e18", "1000000000000000000"};
    for (const char* text : texts)
        EXPECT_FALSE(RoundTypedNumber(text).has_value()) << '"' << text << '"';
}

// The 18-digit bound holds for the rounded number: a half that rounds up to 10^18 is
// refused as 10^18 typed is.
TEST(RoundTypedNumber, EighteenDigitsAfterRounding)
{
    const struct {
        const char* text;
        int powerOfTen;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"999999999999999999.4", 0, 999999999999999999},
        {"999999999999999998.5", 0, 999999999999999998}, // even: the half stays
        {"999999999999999999.5", 0, std::nullopt},       // odd: up to 10^18
        {"-999999999999999999.5", 0, std::nullopt},
        {"1e18", 0, std::nullopt},
        {"99999999999999999.94", 1, 999999999999999999},
        {"99999999999999999.95", 1, std::nullopt}, // x 10 is the same half
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundTypedNumber(c.text, c.powerOfTen), c.expected) << '"' << c.text << "\" x 10^" << c.powerOfTen;
}

TEST(TypedWholeNumber, FitsIn32BitsSigned)
{
    // The 32-bit bound applies after rounding: 2147483646.5 rounds to the even 2147483646 and
    // fits.
    EXPECT_EQ(TypedWholeNumber("2147483647"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(TypedWholeNumber("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(TypedWholeNumber("2147483646.5"), 2147483646);
    EXPECT_FALSE(TypedWholeNumber("2147483647.5").has_value()); // rounds to 2147483648
    EXPECT_FALSE(TypedWholeNumber("2147483648").has_value());
    EXPECT_FALSE(TypedWholeNumber("-2147483649").has_value());
    EXPECT_FALSE(TypedWholeNumber("99999999999").has_value());
    EXPECT_FALSE(TypedWholeNumber("1e20").has_value());
}

// The address byte is the low byte of the rounded number, in two's complement for negatives. 300
// is 0x12C and gives 2C, -1 gives FF and -256 gives 00. The number must still fit in signed 32
// bits, so 2147483648 is refused.
TEST(StationAddressByte, LastTwoHexDigitsOfTheRoundedNumber)
{
    struct Case {
        const char* text;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"0", 0x00},   {"1", 0x01},   {"10", 0x0A},  {"255", 0xFF},          {"256", 0x00},
        {"1.5", 0x02}, {"2.5", 0x02}, {"0.5", 0x00}, {"-1", 0xFF},           {"-256", 0x00},
        {"300", 0x2C}, {" 7 ", 0x07}, {"1e2", 0x64}, {"2147483647", 0xFF},   {"-2147483648", 0x00},
    };
    for (const auto& c : cases) {
        const auto address = StationAddressByte(c.text);
        ASSERT_TRUE(address.has_value()) << c.text;
        EXPECT_EQ(*address, c.expected) << c.text;
    }
    for (const char* text : {"abc", "", "1e20", "99999999999", "2147483648", "1,5"})
        EXPECT_FALSE(StationAddressByte(text).has_value()) << '"' << text << '"';
}

TEST(Encodings, ListPositionA)
{
    EXPECT_EQ(wordHex(EncodeListPosition(0)), "00 00");
    EXPECT_EQ(wordHex(EncodeListPosition(11)), "00 0B");
}

TEST(Encodings, WholeNumberB)
{
    struct Case {
        std::int32_t n;
        const char* expected;
    };
    // B puts trunc(n / 256) in the high byte and n % 256 in the low byte, each cut to 8 bits. For
    // 70000, 273 is 0x111 and gives 11, and the remainder 112 gives 70. For -257, both are -1 and
    // give FF FF.
    const Case cases[] = {
        {0, "00 00"},     {300, "01 2C"},   {65535, "FF FF"},  {65536, "00 00"}, // low 16 bits above 65535
        {70000, "11 70"}, // 0x11170
        {-1, "00 FF"},    // -1 / 256 is 0, -1 % 256 is -1
        {-256, "FF 00"},  {-257, "FF FF"},  {-300, "FF D4"},  // not FE D4: the high byte is trunc(-300 / 256) = -1
        {std::numeric_limits<std::int32_t>::max(), "FF FF"},
        {std::numeric_limits<std::int32_t>::min(), "00 00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wordHex(EncodeWholeNumber(c.n)), c.expected) << c.n;
}

struct TenthsCase {
    const char* text;
    const char* multipliedFirst; // C
    const char* roundedFirst;    // D
};

TEST(Encodings, TenthsCAndD)
{
    // C multiplies the text by 10 and then rounds half to even. D rounds the text to a whole
    // number first and then multiplies by 10. Either result must fit in a signed 16-bit word, from
    // -32768 to 32767. Worked example: -3276.5 under D rounds to the even -3276 and gives -32760,
    // which is 80 08. Under C it becomes -32765, which is 80 03.
    const TenthsCase cases[] = {
        {"12.3", "00 7B", "00 78"},      // 123 and 120
        {"-1.5", "FF F1", "FF EC"},      // -15 and -20
        {"-12.8", "FF 80", "FF 7E"},     // -128 and -130
        {"-0.5", "FF FB", "00 00"},      // -5 and 0
        {"2.5", "00 19", "00 14"},       // 25 and 20
        {"3.5", "00 23", "00 28"},       // 35 and 40
        {"0.25", "00 02", "00 00"},      // 2.5 -> 2
        {"0.35", "00 04", "00 00"},      // 3.5 -> 4
        {"3276.7", "7F FF", "nothing"},  // D: 3277 x 10 leaves the range
        {"3276.74", "7F FF", "nothing"},
        {"3276.75", "nothing", "nothing"}, // C: 32767.5 -> 32768
        {"3276.8", "nothing", "nothing"},
        {"-3276.8", "80 00", "nothing"},
        {"-3276.9", "nothing", "nothing"},
        {"3276", "7F F8", "7F F8"},
        {"3276.5", "7F FD", "7F F8"},    // D: 3276.5 -> 3276
        {"3276.6", "7F FE", "nothing"},  // D: 3277 x 10 leaves the range
        {"3277", "nothing", "nothing"},
        {"-3276.5", "80 03", "80 08"},
        {"-3276.6", "80 02", "nothing"},
        {"-3277", "nothing", "nothing"},
        {"abc", "nothing", "nothing"},
        {"", "nothing", "nothing"},
        {"1e20", "nothing", "nothing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wordHex(EncodeTenthsMultipliedFirst(c.text)), c.multipliedFirst) << "C " << c.text;
        EXPECT_EQ(wordHex(EncodeTenthsRoundedFirst(c.text)), c.roundedFirst) << "D " << c.text;
    }
}

} // namespace
