// One list of each kind: the baud rates with which of them a PC can set (the
// window's list, --baud, fleet files and detect all draw from them; detect's order
// is tested with the port jobs).

#include "cli/Cli.h"
#include "module/ValueLists.h"

#include <gtest/gtest.h>

namespace {

TEST(BaudRates, TheWindowsListAndThePcsRatesComeFromTheOneList)
{
    EXPECT_EQ(ValueListTexts(value_lists::kModuleBaud),
              (std::vector<std::string>{"不支持", "不支持", "1200", "2400", "4800", "9600", "19200", "38400", "43000",
                                        "56000", "57600", "115200"}));
    EXPECT_EQ(PcBaudRates(), (std::vector<std::int32_t>{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}));
    EXPECT_EQ(PcBaudRatesText(), "300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200");
}

} // namespace
