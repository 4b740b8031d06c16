// Numbers typed by the operator, from arbitrary text.
//
// Properties:
// - a text read as a number is a decimal number strtod reads to its end, and the
//   rounded value lies within a half of what strtod reads;
// - rounding at one more power of ten moves by at most 5: |round(10x) - 10 round(x)| <= 5;
// - a minus sign before an unsigned number negates the rounded value;
// - a rounded number has 18 digits at most, and printed in decimal reads back as
//   itself;
// - a decimal written with k places reads back, times 10^k, as exactly its digits, and
//   rounds to the whole number nearest it, a half to the even neighbour;
// - an accepted number encodes and decodes back: a whole number 0 to 65535 is its own
//   register value; the tenths encodings are accepted exactly when the value fits 16
//   bits, and the value the window shows when it reads the register back is the
//   typed number in tenths (C) or rounded to a whole number (D).

#include "FuzzCheck.h"
#include "module/NumberText.h"
#include "module/TypedNumbers.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr std::int64_t kNineteenDigits = 1'000'000'000'000'000'000;

bool InSixteenBits(std::int64_t value)
{
    return value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max();
}

std::int64_t Magnitude(std::int64_t value)
{
    return value < 0 ? -value : value;
}

void CheckAgainstStrtod(const std::string& text, std::int64_t rounded)
{
    const std::string trimmed = fuzz::Trimmed(text, " \t");
    char* end = nullptr;
    const double read = std::strtod(trimmed.c_str(), &end);
    FUZZ_CHECK(end == trimmed.c_str() + trimmed.size());
    // Both sides held exactly in long double; strtod is off by at most half an ulp.
    const long double distance = std::fabs(static_cast<long double>(read) - static_cast<long double>(rounded));
    FUZZ_CHECK(distance <= 0.5L + std::ldexp(static_cast<long double>(Magnitude(rounded)) + 1, -52));
}

void CheckTypedText(const std::string& text, int power)
{
    const auto whole = RoundTypedNumber(text);
    const auto atPower = RoundTypedNumber(text, power);
    const auto atNextPower = RoundTypedNumber(text, power + 1);
    for (const auto& rounded : {whole, atPower, atNextPower})
        FUZZ_CHECK(!rounded || Magnitude(*rounded) < kNineteenDigits);
    if (atPower && atNextPower) {
        const __int128 step = static_cast<__int128>(*atNextPower) - 10 * static_cast<__int128>(*atPower);
        FUZZ_CHECK(step >= -5 && step <= 5);
    }
    if (!whole)
        return;

    CheckAgainstStrtod(text, *whole);
    FUZZ_CHECK(RoundTypedNumber(std::to_string(*whole)) == whole);
    const std::string trimmed = fuzz::Trimmed(text, " \t");
    if (trimmed[0] == '.' || (trimmed[0] >= '0' && trimmed[0] <= '9'))
        FUZZ_CHECK(RoundTypedNumber("-" + trimmed) == -*whole);
}

// "-12.345" for (-12345, 3); "0.005" for (5, 3).
std::string WithDecimals(std::int64_t digits, int decimals)
{
    std::string text = std::to_string(Magnitude(digits));
    if (decimals > 0) {
        if (text.size() <= static_cast<std::size_t>(decimals))
            text.insert(0, static_cast<std::size_t>(decimals) + 1 - text.size(), '0');
        text.insert(text.size() - static_cast<std::size_t>(decimals), ".");
    }
    return (digits < 0 ? "-" : "") + text;
}

// digits / 10^decimals to the nearest whole number, a half to the even neighbour.
std::int64_t HalfEven(std::int64_t digits, int decimals)
{
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    std::int64_t quotient = digits / scale;
    const std::int64_t twiceRemainder = 2 * Magnitude(digits % scale);
    if (twiceRemainder > scale || (twiceRemainder == scale && quotient % 2 != 0))
        quotient += digits < 0 ? -1 : 1;
    return quotient;
}

void CheckDecimalsReadExactly(std::int64_t digits, int decimals)
{
    digits %= kNineteenDigits; // 18 digits at most
    const std::string text = WithDecimals(digits, decimals);
    FUZZ_CHECK(RoundTypedNumber(text, decimals) == digits);
    FUZZ_CHECK(RoundTypedNumber(text) == HalfEven(digits, decimals));
    const std::string scientific = std::to_string(digits) + "e-" + std::to_string(decimals);
    FUZZ_CHECK(RoundTypedNumber(" " + scientific + "\t") == HalfEven(digits, decimals));
}

void CheckWholeNumbers(const std::string& text)
{
    const auto rounded = RoundTypedNumber(text);
    const auto whole = TypedWholeNumber(text);
    const bool fits = rounded && *rounded >= std::numeric_limits<std::int32_t>::min() &&
                      *rounded <= std::numeric_limits<std::int32_t>::max();
    FUZZ_CHECK(whole.has_value() == fits);
    if (!whole) {
        FUZZ_CHECK(!StationAddressByte(text));
        return;
    }
    FUZZ_CHECK(*whole == *rounded);
    FUZZ_CHECK(StationAddressByte(text) == static_cast<std::uint8_t>(*whole & 0xFF));
    if (*whole >= 0 && *whole <= 0xFFFF)
        FUZZ_CHECK(EncodeWholeNumber(*whole) == *whole);
}

// The tenths the window shows for a register value, read back as typed.
std::optional<std::int64_t> ShownTenths(std::uint16_t value, int power)
{
    return RoundTypedNumber(TenthsText(static_cast<float>(static_cast<std::int16_t>(value))), power);
}

void CheckTenthsEncodings(const std::string& text)
{
    const auto tenths = RoundTypedNumber(text, 1);
    const auto multipliedFirst = EncodeTenthsMultipliedFirst(text);
    FUZZ_CHECK(multipliedFirst.has_value() == (tenths && InSixteenBits(*tenths)));
    if (multipliedFirst) {
        FUZZ_CHECK(static_cast<std::int16_t>(*multipliedFirst) == *tenths);
        FUZZ_CHECK(ShownTenths(*multipliedFirst, 1) == tenths);
    }

    const auto whole = RoundTypedNumber(text);
    const auto roundedFirst = EncodeTenthsRoundedFirst(text);
    FUZZ_CHECK(roundedFirst.has_value() == (whole && InSixteenBits(*whole) && InSixteenBits(*whole * 10)));
    if (roundedFirst) {
        FUZZ_CHECK(static_cast<std::int16_t>(*roundedFirst) == *whole * 10);
        FUZZ_CHECK(ShownTenths(*roundedFirst, 0) == whole);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const int power = input.ConsumeIntegralInRange(-20, 20);
    const auto digits = input.ConsumeIntegral<std::int64_t>();
    const int decimals = input.ConsumeIntegralInRange(0, 6);
    const std::string text = input.ConsumeRemainingBytesAsString();

    CheckTypedText(text, power);
    CheckDecimalsReadExactly(digits, decimals);
    CheckWholeNumbers(text);
    CheckTenthsEncodings(text);
    return 0;
}
