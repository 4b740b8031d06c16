#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace {

// A finite value as plain decimal digits: the integer part (at least one digit)
// and the fraction, from its scientific form with the given significant digits.
// std::to_chars is used because it ignores the locale, unlike printf.
struct PlainDecimal {
    bool negative = false;
    std::string integerPart;
    std::string fraction;
};

PlainDecimal ToPlainDecimal(double value, int significantDigits)
{
    char buffer[64] = {};
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                      significantDigits - 1);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer)); // "-2.53000e+01"

    PlainDecimal plain;
    std::size_t at = 0;
    if (scientific[at] == '-') {
        plain.negative = true;
        ++at;
    }
    const std::size_t exponentMark = scientific.find('e');
    std::string digits;
    for (std::size_t i = at; i < exponentMark; ++i) {
        if (scientific[i] != '.')
            digits += scientific[i];
    }
    const int exponent = std::atoi(std::string(scientific.substr(exponentMark + 1)).c_str());

    // digits = d0 d1 d2 ..., value = d0.d1d2... x 10^exponent
    if (exponent < 0) {
        plain.integerPart = "0";
        plain.fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        const std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() < integerDigits)
            digits.append(integerDigits - digits.size(), '0');
        plain.integerPart = digits.substr(0, integerDigits);
        plain.fraction = digits.substr(integerDigits);
    }
    return plain;
}

bool AllZeros(const std::string& digits)
{
    return digits.find_first_not_of('0') == std::string::npos;
}

std::string NonFiniteText(double value)
{
    char buffer[16] = {};
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// At most significantDigits significant digits, no trailing zeros, no exponent.
std::string ShortestPlainText(double value, int significantDigits)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    PlainDecimal plain = ToPlainDecimal(value, significantDigits);
    const std::size_t lastNonZero = plain.fraction.find_last_not_of('0');
    plain.fraction.erase(lastNonZero == std::string::npos ? 0 : lastNonZero + 1);

    std::string text;
    if (plain.negative && !(AllZeros(plain.integerPart) && plain.fraction.empty()))
        text += '-';
    text += plain.integerPart;
    if (!plain.fraction.empty())
        text += '.' + plain.fraction;
    return text;
}

// Adds one unit in the last place of a string of decimal digits: "0999" -> "1000", "99" -> "100".
void IncrementDigits(std::string& digits)
{
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

std::string TenthsText(float Nums)
{
    const float tenths = Nums / 10.0f; // single precision, as the working value is held
    return ShortestPlainText(tenths, 7);
}

std::string HundredthsText(std::int32_t WorkLong)
{
    return ShortestPlainText(WorkLong / 100.0, 15);
}

std::string DecimalText(std::int64_t value)
{
    return std::to_string(value);
}

std::string FixedDecimalsText(double value, int decimals)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    PlainDecimal plain = ToPlainDecimal(value, 15);
    const std::size_t kept = static_cast<std::size_t>(decimals);
    if (plain.fraction.size() < kept + 1)
        plain.fraction.append(kept + 1 - plain.fraction.size(), '0');

    // Half away from zero: the sign is apart, so a first dropped digit of 5 or more
    // always rounds the magnitude up.
    const bool roundUp = plain.fraction[kept] >= '5';
    std::string digits = plain.integerPart + plain.fraction.substr(0, kept);
    if (roundUp)
        IncrementDigits(digits);
    const std::string integerPart = digits.substr(0, digits.size() - kept);
    const std::string fraction = digits.substr(digits.size() - kept);

    std::string text;
    if (plain.negative && !AllZeros(digits))
        text += '-';
    text += integerPart;
    if (kept > 0)
        text += '.' + fraction;
    return text;
}

std::optional<double> LeadingNumber(std::string_view text)
{
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return std::nullopt;
    return value;
}
