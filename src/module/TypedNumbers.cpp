#include "TypedNumbers.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace {

// The largest result: 18 digits. 18 digits before rounding always fit in 64 bits,
// even rounded up (10^18 < 9.2 x 10^18), so the digits are counted first and the
// rounded value is held to this bound after.
constexpr std::size_t kMaxWholeDigits = 18;
constexpr std::int64_t kLargestResult = 999'999'999'999'999'999;
// An exponent beyond this means the same as a larger one: out of range or zero.
constexpr long long kExponentCap = 1'000'000;

// A typed number held exactly: value = digits x 10^exponent.
struct TypedDecimal {
    bool negative = false;
    std::string digits; // no leading or trailing zeros; empty for zero
    long long exponent = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<TypedDecimal> parseTypedNumber(const std::string& text)
{
    std::size_t at = 0;
    std::size_t end = text.size();
    while (at < end && isBlank(text[at]))
        ++at;
    while (end > at && isBlank(text[end - 1]))
        --end;

    TypedDecimal number;
    if (at < end && (text[at] == '+' || text[at] == '-')) {
        number.negative = text[at] == '-';
        ++at;
    }

    long long fractionDigits = 0;
    bool seenPoint = false;
    for (; at < end; ++at) {
        const char c = text[at];
        if (isDigit(c)) {
            number.digits += c;
            if (seenPoint)
                ++fractionDigits;
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (number.digits.empty())
        return std::nullopt;

    long long exponent = 0;
    if (at < end && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negativeExponent = false;
        if (at < end && (text[at] == '+' || text[at] == '-')) {
            negativeExponent = text[at] == '-';
            ++at;
        }
        if (at == end || !isDigit(text[at]))
            return std::nullopt;
        for (; at < end && isDigit(text[at]); ++at)
            exponent = std::min(exponent * 10 + (text[at] - '0'), kExponentCap);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (at != end)
        return std::nullopt;

    // "012.30" -> digits "123", exponent -1.
    number.exponent = exponent - fractionDigits;
    number.digits.erase(0, number.digits.find_first_not_of('0'));
    while (!number.digits.empty() && number.digits.back() == '0') {
        number.digits.pop_back();
        ++number.exponent;
    }
    return number;
}

std::int64_t wholeValue(const std::string& digits)
{
    std::int64_t value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

std::optional<std::uint16_t> sixteenBits(std::int64_t value)
{
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::uint16_t>(value); // two's complement
}

} // namespace

std::optional<std::int64_t> RoundTypedNumber(const std::string& text, int powerOfTen)
{
    const auto number = parseTypedNumber(text);
    if (!number)
        return std::nullopt;
    const std::string& digits = number->digits;
    if (digits.empty())
        return 0;

    const long long exponent = number->exponent + powerOfTen;
    const long long length = static_cast<long long>(digits.size());
    std::string whole;
    std::string fraction;
    if (exponent >= 0) {
        if (length + exponent > static_cast<long long>(kMaxWholeDigits))
            return std::nullopt;
        whole = digits + std::string(static_cast<std::size_t>(exponent), '0');
    } else if (-exponent > length) {
        return 0; // below 0.1 in magnitude: its first fraction digit is 0
    } else {
        const auto split = static_cast<std::size_t>(length + exponent);
        whole = digits.substr(0, split);
        fraction = digits.substr(split);
        if (whole.size() > kMaxWholeDigits)
            return std::nullopt;
    }

    std::int64_t magnitude = wholeValue(whole);
    // The fraction has no trailing zeros, so a 5 followed by more digits is above the half.
    if (!fraction.empty()) {
        const bool aboveHalf = fraction[0] > '5' || (fraction[0] == '5' && fraction.size() > 1);
        const bool exactHalf = fraction == "5";
        if (aboveHalf || (exactHalf && magnitude % 2 == 1))
            ++magnitude;
    }
    if (magnitude > kLargestResult)
        return std::nullopt;
    return number->negative ? -magnitude : magnitude;
}

std::optional<std::int32_t> TypedWholeNumber(const std::string& text)
{
    const auto whole = RoundTypedNumber(text);
    if (!whole || *whole < std::numeric_limits<std::int32_t>::min() || *whole > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*whole);
}

std::optional<std::uint8_t> StationAddressByte(const std::string& slaveaddrText)
{
    const auto address = TypedWholeNumber(slaveaddrText);
    if (!address)
        return std::nullopt;
    return static_cast<std::uint8_t>(*address); // last two hex digits, two's complement
}

std::uint16_t EncodeListPosition(int position)
{
    return static_cast<std::uint8_t>(position);
}

std::uint16_t EncodeWholeNumber(std::int32_t n)
{
    // Both divisions truncate toward zero, so the remainder has the sign of n.
    const auto high = static_cast<std::uint8_t>(n / 256);
    const auto low = static_cast<std::uint8_t>(n % 256);
    return static_cast<std::uint16_t>(high << 8 | low);
}

std::optional<std::uint16_t> EncodeTenthsMultipliedFirst(const std::string& text)
{
    const auto tenths = RoundTypedNumber(text, 1);
    if (!tenths)
        return std::nullopt;
    return sixteenBits(*tenths);
}

std::optional<std::uint16_t> EncodeTenthsRoundedFirst(const std::string& text)
{
    const auto whole = RoundTypedNumber(text);
    // Bounding the whole number first keeps whole x 10 far from overflowing.
    if (!whole || *whole < std::numeric_limits<std::int16_t>::min() || *whole > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return sixteenBits(*whole * 10);
}
