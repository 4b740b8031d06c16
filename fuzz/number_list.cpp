// Comma-separated lists of whole numbers (initArr_Long), from arbitrary text.
//
// Properties:
// - a list initArr_Long accepts is what std::from_chars reads from each piece between
//   the commas, blanks around it and a '+' before a digit taken off; one it refuses
//   has a piece from_chars refuses;
// - an accepted list printed back with commas reads as the same list.

#include "FuzzCheck.h"
#include "console/rules/LegacyCodec.h"

#include <string>
#include <vector>

namespace {

std::optional<std::vector<std::int32_t>> ReadNumberPieces(const std::string& text)
{
    std::vector<std::int32_t> numbers;
    for (const std::string& piece : fuzz::Pieces(text, ",")) {
        std::string digits = fuzz::Trimmed(piece, " ");
        if (digits.size() > 1 && digits[0] == '+' && digits[1] >= '0' && digits[1] <= '9')
            digits.erase(0, 1);
        const auto value = fuzz::ReadWhole<std::int32_t>(digits, 10);
        if (!value)
            return std::nullopt;
        numbers.push_back(*value);
    }
    return numbers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto numbers = initArr_Long(text);
    FUZZ_CHECK(numbers == ReadNumberPieces(text));
    if (!numbers)
        return 0;
    std::string printed;
    for (std::size_t i = 0; i < numbers->size(); ++i)
        printed += (i ? "," : "") + std::to_string((*numbers)[i]);
    FUZZ_CHECK(initArr_Long(printed) == numbers);
    return 0;
}
