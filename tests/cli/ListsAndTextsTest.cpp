// One list of each kind, and one text of a value: the baud rates with which of them
// a PC can set (the window's list, --baud, fleet files and detect all draw from
// them; detect's order is tested with the port jobs), and a value's text, the same
// in read's table as in a record.

#include "FakeBus.h"
#include "module/ValueText.h"
#include "module/ModuleRegisters.h"
#include "module/ValueLists.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// `list` says what each set accepts and which settings wait for a restart, in its
// table and its JSON alike.
TEST(ParameterList, RangesAndRestartNotes)
{
    FakeClock clock;
    std::vector<FakeModule> modules;
    FakeBus bus{clock, modules};
    OneAtATime console;
    const auto run = [&](bool json) {
        std::ostringstream out;
        std::ostringstream err;
        Output output{out, err, json, false};
        CliEnv env{bus, clock, console, output};
        EXPECT_EQ(RunList(env), ExitCode::Ok) << err.str();
        output.finish(0);
        return out.str();
    };
    struct Case {
        const char* name;
        const char* accepts; // nullptr: the list is long
        bool communication;
        const char* note;
        const char* values; // the table's column
    };
    const Case cases[] = {
        {"address", "1 to 247", true, "after a restart", "1 to 247; after a restart"},
        {"parity", "NONE, ODD, EVEN", true, "after a restart", "NONE, ODD, EVEN; after a restart"},
        {"stop-bits", "1.0, 1.5, 2.0", true, "after a restart; a PC sends 2.0 to a module at 1.5",
         "1.0, 1.5, 2.0; after a restart; a PC sends 2.0 to a module at 1.5"},
        {"sensor", nullptr, false, "the register holds the type code", ""},
        {"offset", "-12.8 to 12.7", false, "tenths", "-12.8 to 12.7; tenths"},
        {"upper", "-3276.8 to 3276.7", false, "tenths", "-3276.8 to 3276.7; tenths"},
        {"lower", "-3276 to 3276", false, "whole numbers: the window rounds before it writes tenths",
         "-3276 to 3276; whole numbers: the window rounds before it writes tenths"},
        {"auto-send-interval", "0 to 65535", false, "tenths of a second", "0 to 65535; tenths of a second"},
        {"temperature", "", false, "", ""},
        {"restart", "", false, "the module restarts", "the module restarts"},
    };
    const Json document = Json::parse(run(true));
    const std::string table = run(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = std::find_if(document.begin(), document.end(),
                                        [&](const Json& e) { return e["name"] == c.name; });
        ASSERT_NE(entry, document.end());
        if (c.accepts) {
            EXPECT_EQ((*entry)["accepts"], c.accepts);
        }
        EXPECT_EQ((*entry)["communication"], c.communication);
        EXPECT_EQ((*entry)["note"], c.note);
        if (*c.values) {
            const std::size_t line = table.find("\n" + std::string(c.name) + " ");
            ASSERT_NE(line, std::string::npos) << table;
            const std::string row = table.substr(line + 1, table.find('\n', line + 1) - line - 1);
            EXPECT_EQ(row.substr(row.size() - std::string(c.values).size()), c.values) << row;
        }
    }
}
