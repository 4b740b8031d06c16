// One list of each kind, and one text of a value: the baud rates with which of them
// a PC can set (the window's list, --baud, fleet files and detect all draw from
// them; detect's order is tested with the port jobs), and a value's text, the same
// in read's table as in a record.

#include "FakeBus.h"
#include "module/ValueText.h"
#include "module/ModuleRegisters.h"
#include "module/ValueLists.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace fake_bus;

TEST(BaudRates, TheWindowsListAndThePcsRatesComeFromTheOneList)
{
    EXPECT_EQ(ValueListTexts(value_lists::kModuleBaud),
              (std::vector<std::string>{"不支持", "不支持", "1200", "2400", "4800", "9600", "19200", "38400", "43000",
                                        "56000", "57600", "115200"}));
    EXPECT_EQ(PcBaudRates(), (std::vector<std::int32_t>{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}));
    EXPECT_EQ(PcBaudRatesText(), "300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200");
}

TEST(ValueText, AReadingWithItsConvertedSignal)
{
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> converted;
        const char* shown;
    };
    const Case cases[] = {
        {"100000", "12.000mA", "100000 12.000mA"},
        {"24.7", std::nullopt, "24.7"},
        {std::nullopt, std::nullopt, "(nothing the window shows)"},
        {std::nullopt, "12.000mA", "(nothing the window shows) 12.000mA"},
    };
    for (const Case& c : cases) {
        Reading reading;
        reading.text = c.text;
        reading.converted = c.converted;
        EXPECT_EQ(ValueText(reading), c.shown);
    }
}

// read's table shows an AD reading as a record keeps a value: count and signal one
// blank apart.
TEST(ValueText, ReadsTableShowsTheOneText)
{
    FakeClock clock;
    std::vector<FakeModule> modules{FakeModule{}};
    modules.front().registers[module::kSensorType] = 0x42; // 4~20mA
    FakeBus bus{clock, modules};
    OneAtATime console;
    CommonOptions options;
    options.ports = {"/dev/fake0"};

    const auto run = [&](bool json) {
        std::ostringstream out;
        std::ostringstream err;
        Output output{out, err, json, false};
        CliEnv env{bus, clock, console, output};
        EXPECT_EQ(RunRead(env, options, {"ad-ch1"}, true), ExitCode::Ok) << err.str();
        output.finish(0);
        return out.str();
    };
    const Json values = Json::parse(run(true))["ad-ch1"];
    ASSERT_TRUE(values["converted"].is_string()) << values.dump();
    const std::string shown = values["text"].get<std::string>() + " " + values["converted"].get<std::string>();
    const std::string table = run(false);
    EXPECT_NE(table.find("ad-ch1     " + shown + "  "), std::string::npos) << table;
}

} // namespace
