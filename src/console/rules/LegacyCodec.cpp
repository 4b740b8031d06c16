/*
 * Adapts the shared codec to the legacy call forms. CalcCRC clamps a signed 16-bit count and
 * splits the Modbus CRC into its low and high bytes. initArr_Long parses a comma-separated list of
 * decimal whole numbers and gives nothing when any piece fails.
 */
#include "LegacyCodec.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

void CalcCRC(const ByteArray& data, std::int16_t count, std::uint8_t& crcL, std::uint8_t& crcH)
{
    // Clamping comes before the cast, so a count of -1 covers 0 bytes instead of becoming a huge
    // size_t.
    const std::size_t covered = count <= 0 ? 0 : static_cast<std::size_t>(count);
    const std::uint16_t crc = Crc16Modbus(data, covered);
    crcL = static_cast<std::uint8_t>(crc & 0xFF);
    crcH = static_cast<std::uint8_t>(crc >> 8);
}

std::optional<std::vector<std::int32_t>> initArr_Long(const std::string& sArr)
{
    std::vector<std::int32_t> numbers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = sArr.find(',', start);
        const std::string piece = sArr.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Blanks around a piece are allowed; an empty piece is not a number.
        const std::size_t first = piece.find_first_not_of(' ');
        if (first == std::string::npos)
            return std::nullopt;
        // Trims blanks at both ends, so " 600 " becomes "600". It cannot be empty here, because
        // first found a non-blank.
        const std::string digits = piece.substr(first, piece.find_last_not_of(' ') - first + 1);
        const std::size_t i = (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
        if (i == digits.size())
            return std::nullopt;
        for (std::size_t j = i; j < digits.size(); ++j) {
            if (digits[j] < '0' || digits[j] > '9')
                return std::nullopt;
        }
        // Cleared so that ERANGE reflects only this call. The bounds check after it also rejects
        // values that fit long long but not 32 bits, such as 3000000000.
        errno = 0;
        const long long value = std::strtoll(digits.c_str(), nullptr, 10);
        if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
            return std::nullopt;
        numbers.push_back(static_cast<std::int32_t>(value));
        // A trailing comma leaves an empty last piece, so "300," gives nothing rather than {300}.
        if (comma == std::string::npos)
            return numbers;
        start = comma + 1;
    }
}
