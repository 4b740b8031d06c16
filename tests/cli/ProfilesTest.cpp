// Profiles and fleet files are checked whole: every problem is found before anything
// could be written.

#include "workflow/Profiles.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Lists each setting's parameter name in the order the profile keeps them. The name comes from the
// parameter, not from the text, so a line written "Sensor = ..." lists as "sensor".
std::vector<std::string> Names(const Profile& profile)
{
    std::vector<std::string> names;
    for (const auto& s : profile.settings)
        names.emplace_back(s.parameter->name);
    return names;
}

TEST(Profiles, SettingsInTheFilesOrder)
{
    // Each line takes a form the parser must accept: a whole-line comment, spaces or none around
    // "=", a mixed-case name, and a comment trailing the value.
    const ProfileParse parse = ParseProfile("; cabinet 3 transmitters\n"
                                            "Sensor = 4~20mA\n"
                                            "upper=100.0\n"
                                            "lower = 0\n"
                                            "baud = 19200 ; after the restart\n");
    // The ternary keeps front() away from an empty problems list when the parse fails without
    // naming a problem.
    ASSERT_TRUE(parse.profile) << (parse.problems.empty() ? "" : parse.problems.front());
    // The extra parentheses keep the braced list's commas from splitting the macro's arguments.
    EXPECT_EQ(Names(*parse.profile), (std::vector<std::string>{"sensor", "upper", "lower", "baud"}));
    // settings[3] is baud. Its value is "19200" only once the "; after the restart" comment and
    // the spaces before it are cut off.
    EXPECT_EQ(parse.profile->settings[3].value, "19200");
}

TEST(Profiles, EveryProblemIsFoundAndNothingIsTaken)
{
    // One refused text, with a label for failure messages and the exact problems ParseProfile must
    // report, in order.
    struct Case {
        const char* label;
        const char* text;
        std::vector<std::string> problems;
    };
    // The cases show several rules. "UPPER" is reported as a repeat of "upper", so names compare
    // without case and the later spelling is named. A read-only value and an action get the same
    // refusal. Line numbers count from 1. A text of comments only is refused for setting nothing.
    // The profile's baud list starts at 1200.
    const Case cases[] = {
        {"one bad line among good ones", "upper = 100\nbaud = 43000\nlower = 0\n",
         {"baud: \"43000\" is not accepted; it takes 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200"}},
        {"an unknown name", "uper = 100\n", {"uper: no such parameter; `velt4410-cli list` shows them"}},
        {"twice the same", "upper = 100\nUPPER = 90\n", {"UPPER: appears more than once"}},
        {"a read-only value", "temperature = 20\n", {"temperature: cannot be set by a profile"}},
        {"an action", "restart = yes\n", {"restart: cannot be set by a profile"}},
        {"a line that is no setting", "upper = 100\nthis is not ini\n",
         {"line 2: not a `name = value` line or a [section]"}},
        {"nothing at all", "; empty\n", {"the profile sets nothing"}},
        {"a section, which a profile does not have", "upper = 100\n[VELT4410]\nlower = 0\n",
         {"line 2: a profile has no [sections]; it sets one module (a fleet file names modules)"}},
        {"a section alone", "[cabinet-3]\n",
         {"line 1: a profile has no [sections]; it sets one module (a fleet file names modules)"}},
        {"several problems", "offset = 20\nsensor = PT99\n",
         {"offset: \"20\" is not accepted; it takes -12.8 to 12.7",
          "sensor: \"PT99\" is not accepted; it takes PT100, PT1000, PT10, PT500, PT800, CU10, CU50, CU100, BA1, "
          "BA2, G53, K, J, R, S, T, E, B, N, 0~15mV, ±15mV, 0~100mV, ±100mV, 0~1V, ±1V, 0~2V, ±2V, 0~20mA, ±20mA, "
          "4~20mA"}},
    };
    for (const auto& c : cases) {
        const ProfileParse parse = ParseProfile(c.text);
        // A text with any problem yields no profile at all, even when its other lines were good.
        EXPECT_FALSE(parse.profile) << c.label;
        EXPECT_EQ(parse.problems, c.problems) << c.label;
    }
}

// Profiles by name; a name that is absent cannot be read, with the reason the reader
// gives (the real one says "is a directory", "No such file or directory"...).
struct FleetFiles {
    // Maps a path to that file's whole content.
    std::map<std::string, std::string> files;
    // Has the reader's shape ParseFleet takes: the content for a known path, otherwise nullopt
    // with `problem` set. ParseFleet quotes that problem after "cannot read <path>:".
    std::optional<std::string> operator()(const std::string& path, std::string& problem) const
    {
        const auto found = files.find(path);
        if (found == files.end()) {
            problem = "no such file";
            return std::nullopt;
        }
        return found->second;
    }
};

// Notepad on Windows saves with CR LF line ends, and its older versions put a UTF-8
// byte order mark first: such a file reads as the same file without them.
TEST(Profiles, NotepadsLineEndsAndByteOrderMarkReadAsWithoutThem)
{
    // The second value comes back as "100": its trailing comment and the CR before the LF are both
    // cut.
    const ProfileParse parse = ParseProfile("\xEF\xBB\xBFsensor = 4~20mA\r\nupper = 100 ; full scale\r\n");
    ASSERT_TRUE(parse.profile) << (parse.problems.empty() ? "" : parse.problems.front());
    EXPECT_EQ(Names(*parse.profile), (std::vector<std::string>{"sensor", "upper"}));
    EXPECT_EQ(parse.profile->settings[1].value, "100");

    // A section is refused there too, on the first line as on any other.
    const ProfileParse sectioned = ParseProfile("\xEF\xBB\xBF[left]\r\nupper = 100\r\n");
    EXPECT_FALSE(sectioned.profile);
    EXPECT_EQ(sectioned.problems, std::vector<std::string>{
                                      "line 1: a profile has no [sections]; it sets one module (a fleet file names modules)"});

    // The mark and CR LF are handled in the fleet file and also in the profile it names, which is
    // read through FleetFiles.
    const FleetParse fleet = ParseFleet("\xEF\xBB\xBF[a]\r\nport = COM5\r\nprofile = tx.ini\r\n",
                                        FleetFiles{{{"tx.ini", "\xEF\xBB\xBFupper = 100\r\n"}}});
    // gtest streams the message only when the assertion fails, so front() is reached only on a
    // non-empty list.
    ASSERT_TRUE(fleet.problems.empty()) << fleet.problems.front();
    // ASSERT rather than EXPECT, because modules[0] is indexed below.
    ASSERT_EQ(fleet.modules.size(), 1u);
    EXPECT_EQ(fleet.modules[0].name, "a");
    EXPECT_EQ(fleet.modules[0].port, "COM5");
    EXPECT_EQ(Names(fleet.modules[0].profile), std::vector<std::string>{"upper"});
}

TEST(Fleets, ModulesWithTheirLinesAndProfiles)
{
    // tx.ini sets only a sensor; rtd.ini sets a sensor and an offset.
    const FleetFiles files{{{"tx.ini", "sensor = 4~20mA\n"}, {"rtd.ini", "sensor = PT100\noffset = -0.3\n"}}};
    // A port may be a COM name or a device path. The first section leaves baud, parity and
    // stop-bits to their defaults; the second leaves the address to its default.
    const FleetParse fleet = ParseFleet("[cabinet-3/left]\nport = COM5\naddress = 3\nprofile = tx.ini\n"
                                        "[cabinet-3/right]\nport = /dev/ttyUSB1\nbaud = 19200\nparity = ODD\n"
                                        "stop-bits = 2\nprofile = rtd.ini\n",
                                        files);
    ASSERT_TRUE(fleet.problems.empty()) << fleet.problems.front();
    ASSERT_EQ(fleet.modules.size(), 2u);
    EXPECT_EQ(fleet.modules[0].name, "cabinet-3/left");
    EXPECT_EQ(fleet.modules[0].port, "COM5");
    EXPECT_EQ(fleet.modules[0].address, 3);
    // [cabinet-3/left] gives no baud, so the line takes the default 9600.
    EXPECT_EQ(fleet.modules[0].line.baud, 9600);
    EXPECT_EQ(Names(fleet.modules[0].profile), std::vector<std::string>{"sensor"});
    // The second section gives no address, so it defaults to 1.
    EXPECT_EQ(fleet.modules[1].address, 1);
    EXPECT_EQ(fleet.modules[1].line.baud, 19200);
    // The file's "ODD" becomes LineParity::Odd.
    EXPECT_EQ(fleet.modules[1].line.parity, LineParity::Odd);
    EXPECT_EQ(fleet.modules[1].line.stopBits, 2);
    EXPECT_EQ(Names(fleet.modules[1].profile), (std::vector<std::string>{"sensor", "offset"}));
}

TEST(Fleets, EveryModuleAndEveryProfileIsChecked)
{
    // bad.ini is refused for a baud that the profile's list lacks.
    const FleetFiles files{{{"good.ini", "upper = 100\n"}, {"bad.ini", "upper = 100\nbaud = 43000\n"}}};
    // Sections [a] to [e] each break one rule, and a port before any section breaks another. The
    // parse goes on past every problem.
    const FleetParse fleet = ParseFleet("port = COM1\n"
                                        "[a]\nport = COM5\nprofile = good.ini\n"
                                        "[b]\nprofile = good.ini\n"
                                        "[c]\nport = COM6\nbaud = 43000\nprofile = good.ini\n"
                                        "[d]\nport = COM6\nprofile = missing.ini\n"
                                        "[e]\nport = COM7\nprofile = bad.ini\nspeed = 1\n",
                                        files);
    // Problems come per section, in file order. A section's key problems come before its
    // profile's: speed follows the profile line yet is reported first. The address clash comes
    // last: [c] and [d] both default to address 1 on COM6, and good.ini sets none. [c] still
    // counts in the clash despite its bad baud. The line's baud list also takes 300 and 600.
    const std::vector<std::string> expected = {
        "(before the first section) port: every key belongs to a module's section",
        "[b] port: missing; give a COM number or a device path",
        "[c] baud: \"43000\" is not one of 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200",
        "[d] profile: cannot read missing.ini: no such file",
        "[e] speed: unknown key; a module takes port, address, baud, parity, stop-bits, profile and new-address",
        "[e] bad.ini: baud: \"43000\" is not accepted; it takes 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200",
        "[d] would end at address 1 on COM6, as [c] does; give one of them its own new-address",
    };
    // The whole vector is compared, so order and count both matter.
    EXPECT_EQ(fleet.problems, expected);
}

// Modules on one bus go in the file's order. A fleet that would leave two of them at
// one address, or read two at once, is refused before anything is written.
TEST(Fleets, ModulesOnOneBusNeverShareAnAddress)
{
    // seven.ini sets address 7; tx.ini leaves the address alone.
    const FleetFiles files{{{"seven.ini", "upper = 100\naddress = 7\n"}, {"tx.ini", "upper = 100\n"}}};
    struct Case {
        const char* label;
        std::string fleet;
        std::vector<std::string> problems;
    };
    // Builds one section. `more` follows "profile = ", so a case can append further lines after
    // the profile's name, such as "\nnew-address = 8".
    const auto module = [](const std::string& name, const std::string& port, int address, const std::string& more) {
        return "[" + name + "]\nport = " + port + "\naddress = " + std::to_string(address) +
               "\nprofile = " + more + "\n";
    };
    // The file's order is the order of writing. [a] at 4 moving to 9 before [b] moves from 1 to 4
    // is accepted. Listed the other way, [b] would take 4 while [a] still answers there. Two
    // sections at 1 now cannot be told apart on the bus. A new address must lie in 1 to 247.
    const std::vector<Case> cases = {
        {"one profile's address for two modules",
         module("a", "COM5", 1, "seven.ini") + module("b", "COM5", 2, "seven.ini"),
         {"[b] would end at address 7 on COM5, as [a] does; give one of them its own new-address"}},
        {"each its own new address", module("a", "COM5", 1, "seven.ini") + module("b", "COM5", 2, "seven.ini\nnew-address = 8"),
         {}},
        {"on different buses", module("a", "COM5", 1, "seven.ini") + module("b", "COM6", 2, "seven.ini"), {}},
        {"a module that keeps the address another takes",
         module("a", "COM5", 1, "tx.ini\nnew-address = 4") + module("b", "COM5", 4, "tx.ini"),
         {"[b] would end at address 4 on COM5, as [a] does; give one of them its own new-address"}},
        {"an address freed before it is taken",
         module("a", "COM5", 4, "tx.ini\nnew-address = 9") + module("b", "COM5", 1, "tx.ini\nnew-address = 4"), {}},
        {"an address taken before it is freed",
         module("b", "COM5", 1, "tx.ini\nnew-address = 4") + module("a", "COM5", 4, "tx.ini\nnew-address = 9"),
         {"[b] would move to address 4 on COM5, where [a] answers until it moves after it; list [a] first"}},
        {"two modules at one address now",
         module("a", "COM5", 1, "tx.ini\nnew-address = 2") + module("b", "COM5", 1, "tx.ini\nnew-address = 3"),
         {"[b] and [a] both answer at address 1 on COM5 now; commission them one at a time"}},
        {"a new address that is none", module("a", "COM5", 1, "tx.ini\nnew-address = 300"),
         {"[a] new-address: \"300\" is not 1 to 247"}},
    };
    for (const Case& c : cases) {
        const FleetParse fleet = ParseFleet(c.fleet, files);
        EXPECT_EQ(fleet.problems, c.problems) << c.label;
    }

    // The section's new address replaces the profile's, which the module then writes.
    const FleetParse fleet = ParseFleet(module("a", "COM5", 1, "seven.ini\nnew-address = 8") +
                                            module("b", "COM5", 2, "tx.ini\nnew-address = 9"),
                                        files);
    ASSERT_TRUE(fleet.problems.empty()) << fleet.problems.front();
    EXPECT_EQ(fleet.modules[0].finalAddress, 8);
    // settings[1] is seven.ini's address line, which now carries "8" in place of "7".
    EXPECT_EQ(fleet.modules[0].profile.settings[1].value, "8");
    EXPECT_EQ(Names(fleet.modules[1].profile), (std::vector<std::string>{"upper", "address"}));
    EXPECT_EQ(fleet.modules[1].finalAddress, 9);
}

} // namespace
