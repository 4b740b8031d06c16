#pragma once
// Numbers typed by the operator, and the encodings that turn them into the two value
// bytes of a write request. Plain C++.
//
// A typed number is read with a point as the decimal separator, whatever the
// locale: optional blanks, an optional sign, digits with at most one point (at least
// one digit), an optional exponent ("1e2", "2.5E-1"), optional blanks. Anything else
// is not a number: "", "abc", "1,5", "0x10", "nan", "inf".
//
// Rounding works on the decimal value as typed, not on a binary double: the text is
// held as its digits and a power of ten, so 12.3 x 10 is exactly 123 and 0.25 x 10
// exactly 2.5 (a half, to the even neighbour 2). With doubles 0.35 x 10 would be
// 3.5000000000000004 and 12.3 x 10 123.00000000000001, and a typed half could miss
// its even neighbour.

#include <cstdint>
#include <optional>
#include <string>

// The typed number times 10^powerOfTen, rounded to the nearest whole number with a
// half going to the even neighbour. Nothing when the text is not a number or the
// rounded result has more than 18 digits: 999999999999999999.4 gives
// 999999999999999999, 999999999999999999.5 rounds to 10^18 and gives nothing.
std::optional<std::int64_t> RoundTypedNumber(const std::string& text, int powerOfTen = 0);

// The typed number rounded (half to even), when it fits in 32 bits signed.
std::optional<std::int32_t> TypedWholeNumber(const std::string& text);

// The station address byte of a request from the text of Slaveaddr: the rounded
// number's last two hexadecimal digits, two's complement for a negative number
// ("256" -> 00, "1.5" -> 02, "-1" -> FF). Nothing when the text is not a number or
// the number does not fit in 32 bits signed.
std::optional<std::uint8_t> StationAddressByte(const std::string& slaveaddrText);

// Value encodings; each gives the register value, high byte first on the wire.

// A: high byte 00, low byte the list position (bt position 11 -> 00 0B).
std::uint16_t EncodeListPosition(int position);

// B: the high byte is the last two hex digits of n / 256 (fraction dropped toward
// zero), the low byte those of n % 256 (sign of n), two's complement for negatives.
// 300 -> 01 2C, 65536 -> 00 00, 70000 (0x11170) -> 11 70, -1 -> 00 FF, -300 -> FF D4.
std::uint16_t EncodeWholeNumber(std::int32_t n);

// C: round(text x 10), which must lie in -32768..32767, as 16-bit two's complement.
// 12.3 -> 00 7B, -1.5 -> FF F1, -12.8 -> FF 80. Nothing when not a number or out of range.
std::optional<std::uint16_t> EncodeTenthsMultipliedFirst(const std::string& text);

// D: round(text) x 10, which must lie in -32768..32767, as in C: the tenths are lost.
// 12.3 -> 120 (00 78), 2.5 -> 20 (00 14), 3.5 -> 40 (00 28).
std::optional<std::uint16_t> EncodeTenthsRoundedFirst(const std::string& text);
