#pragma once
// The texts the window shows for numbers read from the module. Plain C++.
// Every text uses a point as decimal separator and a leading minus sign, never an
// exponent, and does not depend on the locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Nums / 10 in single precision, at most 7 significant digits, no trailing zeros:
// 253 -> "25.3", 250 -> "25", -5 -> "-0.5", -32768 -> "-3276.8".
std::string TenthsText(float Nums);

// WorkLong / 100 in double precision, at most 15 significant digits, no trailing
// zeros: 2533 -> "25.33", 2500 -> "25", -1 -> "-0.01".
std::string HundredthsText(std::int32_t WorkLong);

// A whole number in plain decimal.
std::string DecimalText(std::int64_t value);

// The formats "0.000" (decimals = 3) and "0.0000" (decimals = 4): exactly that many
// decimals, a half rounded away from zero, at least one digit before the point.
// The value is rounded as its 15-significant-digit decimal form, the way a person
// reading it would: 1.0005 (held as 1.000499999...) gives "1.001". A value that
// rounds to zero shows no minus sign ("0.000", never "-0.000").
std::string FixedDecimalsText(double value, int decimals);

// The number at the start of a text, up to the first character that cannot continue
// it ("100.003mV" -> 100.003). Nothing when the text does not start with a number.
std::optional<double> LeadingNumber(std::string_view text);
