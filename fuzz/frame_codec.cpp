// Hex text and the CRC-16 of a frame, from arbitrary bytes.
//
// Properties:
// - bytes -> hex text -> bytes gives the same bytes, in any case of the digits and with
//   blanks around; the text is "XX XX ..." with upper-case digits;
// - a text HexToBytes accepts gives what std::from_chars reads from each piece, and
//   one it refuses has a piece from_chars refuses;
// - CheckFrameCRC agrees with AppendCRC for every count, and flipping any one bit of a
//   frame with its CRC makes the check fail;
// - CalcCRC over a count is the CRC AppendCRC appends to that many bytes;
// - SignedWord is the two bytes as a 16-bit two's-complement number.

#include "FuzzCheck.h"
#include "console/rules/LegacyCodec.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>
#include <string>

namespace {

bool IsUpperHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The text read back as it is, or in lower case with blanks around.
void CheckHexOfBytes(const ByteArray& bytes, bool lowerCaseWithBlanks)
{
    const std::string hex = BytesToHex(bytes);
    FUZZ_CHECK(hex.size() == (bytes.empty() ? 0 : 3 * bytes.size() - 1));
    for (std::size_t i = 0; i < hex.size(); ++i)
        FUZZ_CHECK(i % 3 == 2 ? hex[i] == ' ' : IsUpperHexDigit(hex[i]));

    std::string text = hex;
    if (lowerCaseWithBlanks) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        text = "  " + text + " ";
    }
    const auto read = HexToBytes(text, " ");
    FUZZ_CHECK(bytes.empty() ? !read : read == bytes);
}

// The same reading done another way: std::from_chars on each piece.
std::optional<ByteArray> ReadHexPieces(const std::string& text, const std::string& delimiter)
{
    const std::string trimmed = fuzz::Trimmed(text, " ");
    if (trimmed.empty() || delimiter.empty())
        return std::nullopt;
    ByteArray bytes;
    for (const std::string& piece : fuzz::Pieces(trimmed, delimiter)) {
        const auto value = fuzz::ReadWhole<std::uint8_t>(piece, 16);
        if (!value)
            return std::nullopt;
        bytes.push_back(*value);
    }
    return bytes;
}

void CheckHexText(const std::string& text, const std::string& delimiter)
{
    const auto bytes = HexToBytes(text, delimiter);
    FUZZ_CHECK(bytes == ReadHexPieces(text, delimiter));
    if (bytes)
        FUZZ_CHECK(!bytes->empty());
}

void CheckCrc(const ByteArray& bytes, std::int16_t count)
{
    const auto prefix = [&](std::size_t n) { return ByteArray(bytes.begin(), bytes.begin() + static_cast<long>(n)); };

    const bool inRange = count >= 3 && static_cast<std::size_t>(count) <= bytes.size();
    const bool closes = inRange && AppendCRC(prefix(static_cast<std::size_t>(count) - 2)) == prefix(static_cast<std::size_t>(count));
    FUZZ_CHECK(CheckFrameCRC(bytes, count) == closes);

    const std::size_t covered = count <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), bytes.size());
    const ByteArray closed = AppendCRC(prefix(covered));
    std::uint8_t crcL = 0;
    std::uint8_t crcH = 0;
    CalcCRC(bytes, count, crcL, crcH);
    FUZZ_CHECK(crcL == closed[covered] && crcH == closed[covered + 1]);

    // A frame is at least one byte and its CRC.
    ByteArray frame = AppendCRC(bytes);
    if (bytes.empty() || frame.size() > INT16_MAX)
        return;
    const auto frameCount = static_cast<std::int16_t>(frame.size());
    FUZZ_CHECK(CheckFrameCRC(frame, frameCount));
    // A CRC-16 catches every single-bit error.
    const std::size_t bit = static_cast<std::uint16_t>(count) % (8 * frame.size());
    frame[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    FUZZ_CHECK(!CheckFrameCRC(frame, frameCount));
}

void CheckSignedWord(const ByteArray& bytes)
{
    if (bytes.size() < 2)
        return;
    const std::int32_t value = SignedWord(bytes[0], bytes[1]);
    FUZZ_CHECK(value >= INT16_MIN && value <= INT16_MAX);
    FUZZ_CHECK(static_cast<std::uint16_t>(value) == (bytes[0] << 8 | bytes[1]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto count = input.ConsumeIntegral<std::int16_t>();
    const std::string delimiter = input.ConsumeRandomLengthString(3);
    const ByteArray bytes = input.ConsumeRemainingBytes<std::uint8_t>();
    const std::string text(bytes.begin(), bytes.end());

    CheckHexOfBytes(bytes, count & 1);
    CheckHexText(text, " ");
    CheckHexText(text, delimiter);
    CheckCrc(bytes, count);
    CheckSignedWord(bytes);
    return 0;
}
