// Counts larger than the array. Built together with the codec source and the
// standard library's bounds checks (see CMakeLists.txt), so a routine that indexed
// past the array would abort here instead of quietly reading stray memory.

#include "codec/FrameCodec.h"
#include "console/rules/LegacyCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr std::int16_t kCountMax = std::numeric_limits<std::int16_t>::max();

TEST(CalcCRC, CountBeyondTheArrayCoversTheArrayOnly)
{
    struct Case {
        const char* label;
        ByteArray data;
        std::int16_t count;
        std::uint8_t crcL;
        std::uint8_t crcH;
    };
    const ByteArray request = {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01};
    const Case cases[] = {
        {"one beyond", request, 7, 0xB5, 0xCC},
        {"largest count", request, kCountMax, 0xB5, 0xCC},
        {"empty array", {}, 5, 0xFF, 0xFF},
        {"empty array, largest count", {}, kCountMax, 0xFF, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::uint8_t crcL = 0x5A;
        std::uint8_t crcH = 0xA5;
        CalcCRC(c.data, c.count, crcL, crcH);
        EXPECT_EQ(crcL, c.crcL);
        EXPECT_EQ(crcH, c.crcH);
    }
}

TEST(CheckFrameCRC, CountBeyondTheArrayIsFalse)
{
    struct Case {
        const char* label;
        ByteArray frame;
        std::int16_t count;
    };
    const ByteArray good = {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCC};
    const Case cases[] = {
        {"one beyond a good frame", good, 9},
        {"two beyond a good frame", good, 10},
        {"largest count", good, kCountMax},
        {"three on an empty array", {}, 3},
        {"three on two bytes", {0xFF, 0xFF}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(CheckFrameCRC(c.frame, c.count));
    }
}

} // namespace
