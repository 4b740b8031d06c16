// The readable output: columns that line up on a terminal, Chinese captions included,
// and timestamps to the millisecond.

#include "cli/Output.h"

#include <gtest/gtest.h>

namespace {

TEST(Output, DisplayWidthCountsWideCharactersTwice)
{
    struct Case {
        const char* text;
        std::size_t width;
    };
    const Case cases[] = {
        {"temperature", 11}, {"站地址设置", 10}, {"±15mV", 5}, {"实时AD值（16Bit)协议1", 21}, {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

TEST(Output, TableColumnsLineUpWhateverTheScript)
{
    const Table table{{"parameter", "window caption", "values"},
                      {{"address", "站地址设置", "1 to 247"}, {"auto-send-protocol", "自动发送协议", "协议1, 协议2"}}};
    EXPECT_EQ(FormatTable(table), "parameter           window caption  values\n"
                                  "address             站地址设置      1 to 247\n"
                                  "auto-send-protocol  自动发送协议    协议1, 协议2\n");
}

TEST(Output, TimestampsInUtcToTheMillisecond)
{
    using namespace std::chrono;
    const system_clock::time_point at{seconds(1767323045) + milliseconds(7)};
    EXPECT_EQ(IsoTimestamp(at), "2026-01-02T03:04:05.007Z");
    EXPECT_EQ(IsoTimestamp(at + milliseconds(993)), "2026-01-02T03:04:06.000Z");
    EXPECT_EQ(LocalTimeOfDay(at).size(), 12u);
}

} // namespace
