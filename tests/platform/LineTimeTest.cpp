// The time characters take on a line, computed in one place (Line.h), and the uses
// that keep their own meaning: a whole character of a port's settings, the longest
// character of a Modbus line, and the limit a write gives a frame.
#include "platform/Line.h"
#include "platform/Link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(LineTime, CharactersTakeTheirBitsAtTheRate)
{
    struct Case {
        const char* label;
        std::int64_t characters;
        std::int32_t bits;
        std::int32_t baud;
        nanoseconds expected;
    };
    const std::vector<Case> cases{
        {"one 8N1 character at 9600", 1, 10, 9600, nanoseconds(1'041'666)},
        {"a request at 9600", 8, 10, 9600, nanoseconds(8'333'333)},
        {"8E2 at 1200", 1, 12, 1200, nanoseconds(10'000'000)},
        {"a long frame at 300", 256, 11, 300, nanoseconds(9'386'666'666)},
        {"nothing", 0, 10, 9600, nanoseconds(0)},
        // A rate not yet known (0) or nonsense is read as 1 baud: long, never a division by zero.
        {"no rate yet", 1, 10, 0, nanoseconds(10'000'000'000)},
        {"a negative rate", 1, 10, -9600, nanoseconds(10'000'000'000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineTime(c.characters, c.bits, c.baud), c.expected) << c.label;
}

TEST(LineTime, ACharacterOfAPortsSettingsCountsItsParityAndStopBits)
{
    EXPECT_EQ((LineSettings{9600, 8, LineParity::None, 1}.characterTime()), nanoseconds(1'041'666));
    EXPECT_EQ((LineSettings{9600, 7, LineParity::Even, 1}.characterTime()), nanoseconds(1'041'666));
    EXPECT_EQ((LinkLine{19200, LineParity::Odd, 2}.characterTime()), nanoseconds(625'000));
    EXPECT_EQ((LinkLine{115200, LineParity::None, 1}.characterTime()), nanoseconds(86'805));
}

TEST(LineTime, TheLongestTimeCountsTwelveBitsACharacter)
{
    EXPECT_EQ(LongestLineTime(8, 9600), milliseconds(10));
    EXPECT_EQ(LongestLineTime(8, 1200), (LinkLine{1200, LineParity::Even, 2}.characterTime() * 8));
    EXPECT_EQ(LongestLineTime(1, 0), milliseconds(12'000));
}

// A link that keeps the limit it is given and writes nothing back.
class LimitLink : public Link {
public:
    explicit LimitLink(std::int32_t baud) : baud_(baud) {}
    milliseconds limit{-1};

    LinkWrite send(const std::uint8_t*, std::size_t count, milliseconds given) override
    {
        limit = given;
        return {LinkStatus::Ok, count};
    }
    LinkRead read(ByteArray&, std::chrono::microseconds) override { return LinkRead::Timeout; }
    void flush() override {}
    bool gone() const override { return false; }
    void close() override {}
    bool applyLine(const LineSettings&) override { return true; }
    bool setFlow(FlowControl) override { return true; }
    bool setModemLine(ModemLine, bool) override { return true; }
    std::int32_t baudRate() const override { return baud_; }
    std::string where() const override { return "limit"; }
    LinkTraits traits() const override { return {}; }

private:
    std::int32_t baud_;
};

// The whole frame at 12 bits a character, in whole milliseconds, and half a second.
TEST(LineTime, AWriteWaitsTheFramesLongestLineTimeAndHalfASecond)
{
    struct Case {
        const char* label;
        std::size_t bytes;
        std::int32_t baud;
        milliseconds expected;
    };
    const std::vector<Case> cases{
        {"a request at 9600: 10 ms", 8, 9600, milliseconds(510)},
        {"at 19200: 4.375 ms, cut to 4", 7, 19200, milliseconds(504)},
        {"a long frame at 300", 256, 300, milliseconds(10'740)},
        {"at 115200: under a millisecond", 8, 115200, milliseconds(500)},
        {"no rate yet: read as 1 baud", 8, 0, milliseconds(96'500)},
    };
    for (const Case& c : cases) {
        LimitLink link(c.baud);
        EXPECT_TRUE(link.write(ByteArray(c.bytes, 0x11))) << c.label;
        EXPECT_EQ(link.limit, c.expected) << c.label;
    }
}

} // namespace
