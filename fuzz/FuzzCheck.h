#pragma once
// What the fuzz targets share: the check of a stated property, which aborts so that
// libFuzzer reports the input and keeps it, the frames they build, and the pieces of
// the independent readings they compare with.

#include "codec/FrameCodec.h"
#include "module/ModuleRegisters.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#define FUZZ_CHECK(property) ((property) ? (void)0 : ::fuzz::Fail(#property, __FILE__, __LINE__))

namespace fuzz {

[[noreturn]] inline void Fail(const char* property, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, property);
    std::abort();
}

// address, function, register (high, low), count or value (high, low), CRC.
inline ByteArray Request(std::uint8_t address, std::uint8_t function, std::uint16_t reg, std::uint16_t word)
{
    return AppendCRC({address, function, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg & 0xFF),
                      static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF)});
}

inline std::uint16_t WordAt(const ByteArray& frame, std::size_t position)
{
    return static_cast<std::uint16_t>(frame[position] << 8 | frame[position + 1]);
}

// The normal answer to a well-formed 03, 04 or 06 request: the registers read, from
// the input, or the echo of the write.
inline ByteArray NormalAnswer(const ByteArray& request, FuzzedDataProvider& input)
{
    if (request[1] == module::kWriteSingle)
        return AppendCRC(ByteArray(request.begin(), request.begin() + 6));
    const std::size_t byteCount = 2 * std::size_t{WordAt(request, 4)};
    ByteArray answer{request[0], request[1], static_cast<std::uint8_t>(byteCount)};
    ByteArray registers = input.ConsumeBytes<std::uint8_t>(byteCount);
    registers.resize(byteCount);
    answer.insert(answer.end(), registers.begin(), registers.end());
    return AppendCRC(answer);
}

inline ByteArray ExceptionAnswer(const ByteArray& request, std::uint8_t code)
{
    return AppendCRC({request[0], static_cast<std::uint8_t>(request[1] | module::kExceptionFlag), code});
}

// A copy whose capacity is its size, so that AddressSanitizer sees a read past the end.
inline ByteArray Exact(const ByteArray& bytes)
{
    return ByteArray(bytes.begin(), bytes.end());
}

// The text without the given blanks around it.
inline std::string Trimmed(const std::string& text, const char* blanks)
{
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The pieces between the delimiters; one piece for a text without any.
inline std::vector<std::string> Pieces(const std::string& text, const std::string& delimiter)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(delimiter, start)) != std::string::npos; start = at + delimiter.size())
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

// A whole piece read by std::from_chars, which takes no blanks, prefix or '+'.
template <typename Number>
std::optional<Number> ReadWhole(const std::string& piece, int base)
{
    Number value{};
    const char* end = piece.data() + piece.size();
    const auto [stop, error] = std::from_chars(piece.data(), end, value, base);
    if (piece.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace fuzz
