// The number texts on their own: tenths, hundredths, the fixed formats and the
// read-back of a label's number.

#include "module/NumberText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <locale>
#include <string>

namespace {

// The exact decimal text of n / 10^decimals with trailing zeros dropped, made with
// whole numbers only.
std::string ExactText(long long n, int decimals)
{
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // The magnitude is taken in unsigned arithmetic so that even the most negative value has a
    // positive counterpart; for n = -2533 it is 2533.
    const unsigned long long magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : n;
    std::string fraction = std::to_string(magnitude % scale);
    // Left-pads the remainder to the full number of decimals: for n = 5 with 2 decimals the
    // remainder text "5" becomes "05", giving 0.05 rather than 0.5.
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    // When every fraction digit is zero, find_last_not_of returns npos, and npos + 1 wraps to 0,
    // so the whole fraction is erased; 2500 with 2 decimals gives "25".
    fraction.erase(fraction.find_last_not_of('0') + 1);
    // The sign is written apart from the magnitude, so that -5 with one decimal keeps it as "-0.5"
    // even though its integer part is 0.
    std::string text = (n < 0 ? "-" : "") + std::to_string(magnitude / scale);
    return fraction.empty() ? text : text + "." + fraction;
}

TEST(NumberText, Tenths)
{
    const struct {
        float nums;
        const char* text;
    } cases[] = {
        {253, "25.3"},    {250, "25"},      {-5, "-0.5"},    {-32768, "-3276.8"}, {-2048, "-204.8"},
        {32767, "3276.7"}, {0, "0"},        {1, "0.1"},      {-1, "-0.1"},        {3, "0.3"},
        {7, "0.7"},       {-32767, "-3276.7"}, {1001, "100.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nums);
        EXPECT_EQ(TenthsText(c.nums), c.text);
    }
}

// In single precision most tenths are not exact (25.3 is 25.2999992...): seven
// significant digits give back the exact tenth over the whole 16-bit range.
TEST(NumberText, TenthsOverTheWhole16BitRange)
{
    // All 65536 values of a signed 16-bit reading are covered. ASSERT stops at the first mismatch,
    // so one wrong digit does not flood the output with thousands of failures.
    for (int n = -32768; n <= 32767; ++n) {
        const std::string expected = ExactText(n, 1);
        // Every integer of this range is exact in float, because it stays below 2^24. Any mismatch
        // therefore comes from turning the float into text, not from the cast.
        ASSERT_EQ(TenthsText(static_cast<float>(n)), expected) << n;
    }
}

TEST(NumberText, Hundredths)
{
    // The int32 extremes are included. INT32_MIN is written as -2147483647 - 1 because the literal
    // 2147483648 does not fit in int.
    const struct {
        std::int32_t workLong;
        const char* text;
    } cases[] = {
        {2533, "25.33"},
        {2500, "25"},
        {-1, "-0.01"},
        {2147483647, "21474836.47"},
        {-2147483647 - 1, "-21474836.48"},
        {-20480, "-204.8"},
        {0, "0"},
        {5, "0.05"},
        {10, "0.1"},
        {-2048, "-20.48"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workLong);
        EXPECT_EQ(HundredthsText(c.workLong), c.text);
    }
}

TEST(NumberText, HundredthsAreExact)
{
    // Sweeps -2000.00 to 2000.00 in every hundredth, then the top 100001 values up to INT32_MAX.
    // The counters are int64, so the bound 2147483647 can be reached and stepped past without
    // overflow.
    for (std::int64_t n = -200000; n <= 200000; ++n)
        ASSERT_EQ(HundredthsText(static_cast<std::int32_t>(n)), ExactText(n, 2)) << n;
    for (std::int64_t n = 2147483647 - 100000; n <= 2147483647; ++n)
        ASSERT_EQ(HundredthsText(static_cast<std::int32_t>(n)), ExactText(n, 2)) << n;
}

TEST(NumberText, FixedDecimals)
{
    const struct {
        const char* label;
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {"rounds up", 12.3456, 3, "12.346"},
        {"rounds down", 12.3454, 3, "12.345"},
        {"a half away from zero", 0.0005, 3, "0.001"},
        {"a negative half away from zero", -0.0005, 3, "-0.001"},
        {"a negative half, four decimals", -0.00005, 4, "-0.0001"},
        {"1.0005 is held as 1.000499999..., rounded as written", 1.0005, 3, "1.001"},
        {"2.0005 likewise", 2.0005, 3, "2.001"},
        {"just under a half", 0.00049, 3, "0.000"},
        {"a negative that rounds to zero has no sign", -0.00049, 3, "0.000"},
        {"zero", 0, 3, "0.000"},
        {"negative zero", -0.0, 3, "0.000"},
        {"a whole number", 15, 3, "15.000"},
        {"a negative whole number", -15, 3, "-15.000"},
        {"the carry reaches the integer part", 9.9995, 3, "10.000"},
        {"the carry, negative", -9.9995, 3, "-10.000"},
        {"the carry, four decimals", 0.99995, 4, "1.0000"},
        {"100 x 32768 / 32767", 100.0 * 32768 / 32767, 3, "100.003"},
        {"20 x 32768 / 32767", 20.0 * 32768 / 32767, 3, "20.001"},
        {"large", 123456.7, 3, "123456.700"},
        {"tiny", 1e-20, 3, "0.000"},
        {"four decimals", -0.1, 4, "-0.1000"},
        {"four decimals, whole", 15, 4, "15.0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FixedDecimalsText(c.value, c.decimals), c.text);
    }
}

// A label's number is read from its start up to its unit. A label that does not start with a
// number, including the empty one, gives nullopt.
TEST(NumberText, LeadingNumber)
{
    const struct {
        const char* text;
        std::optional<double> number;
    } cases[] = {
        {"100.003mV", 100.003}, {"-15.000mV", -15.0}, {"20.000mA", 20.0}, {"1.000V", 1.0},
        {"0.000V", 0.0},        {"开路", std::nullopt}, {"---", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LeadingNumber(c.text), c.number);
    }
}

// A global locale with a decimal comma must not reach the texts.
TEST(NumberText, IgnoresTheLocale)
{
    // The facet swaps the roles of point and comma and groups digits by threes. A locale-aware
    // formatter would then print 12345.679 as 12.345,679.
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // std::locale::global returns the locale it replaces, which is kept here to be put back. The
    // new locale takes ownership of the facet.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));

    EXPECT_EQ(TenthsText(253), "25.3");
    EXPECT_EQ(HundredthsText(2147483647), "21474836.47");
    EXPECT_EQ(FixedDecimalsText(12345.6785, 3), "12345.679");
    EXPECT_EQ(LeadingNumber("100.003mV"), 100.003);

    // Puts the previous global locale back so later tests run under it. A failed EXPECT does not
    // return early, so this line is still reached.
    std::locale::global(previous);
}

} // namespace
