/*
 * Reads profile and fleet INI text with inih into flat section, name and value entries, then
 * checks them, collecting every problem as text instead of stopping at the first. ParseProfile
 * checks each name against the parameters and each value as `set` checks it, and gives a Profile
 * only when nothing was wrong. ParseFleet groups entries into sections in the order they first
 * appear and builds one FleetModule per section, with defaults for the line. It parses the profile
 * each section names through readFile and ParseProfile, puts the section's new-address into that
 * profile, and derives the final address from it. Last, BusProblems compares the modules that
 * share a bus; modules are listed even when problems were found, so callers go by the problems.
 */
#include "Profiles.h"

#include "module/Text.h"
#include "module/TypedNumbers.h"
#include "session/Bus.h"

#include <ini.h>

#include <algorithm>
#include <map>
#include <set>
#include <variant>

namespace {

// One key as inih hands it over; section is empty for a key above the first [section], which
// ParseFleet reports.
struct IniEntry {
    std::string section;
    std::string name;
    std::string value;
};

struct IniRead {
    std::vector<IniEntry> entries;
    int errorLine = 0; // the first line inih could not read; 0 when none
};

// Every key is kept in the file's order, duplicates included; callers decide what a repeat means.
IniRead ReadIni(const std::string& text)
{
    IniRead read;
    // inih stops at a NUL; such text is no INI file.
    if (text.find('\0') != std::string::npos) {
        read.errorLine = 1 + static_cast<int>(std::count(text.begin(), text.begin() + text.find('\0'), '\n'));
        return read;
    }
    // Captureless, so it converts to the plain function pointer inih takes; returning 1 tells inih
    // the key was taken, so no line counts as an error because of the handler.
    const auto handler = [](void* user, const char* section, const char* name, const char* value) -> int {
        static_cast<IniRead*>(user)->entries.push_back({section, name, value});
        return 1;
    };
    // Zero when inih read every line; the callers turn anything else into a syntax problem.
    read.errorLine = ini_parse_string(text.c_str(), handler, &read);
    return read;
}

std::string SyntaxProblem(int line)
{
    return "line " + std::to_string(line) + ": not a `name = value` line or a [section]";
}

// The address a module ends at: its profile's, else the one it answers at now.
int FinalAddressOf(const FleetModule& module)
{
    // PlanSet turns the setting's text into the register value it would write. ParseFleet has
    // already put new-address in place of the profile's address, so the section's new-address
    // decides here.
    for (const Profile::Setting& setting : module.profile.settings) {
        if (setting.parameter->name == "address") {
            if (const auto write = PlanSet(*setting.parameter, setting.value, 1);
                std::holds_alternative<PlannedWrite>(write))
                return std::get<PlannedWrite>(write).registerValue;
        }
    }
    // No address setting, or one PlanSet refuses: the module stays at the address it answers at
    // now.
    return module.address;
}

// Modules that would answer at one address on one bus, before or after commissioning.
// Modules on one port go in the file's order, so a module may take the address of one
// that has moved away before it, not of one that moves after it.
std::vector<std::string> BusProblems(const std::vector<FleetModule>& modules)
{
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const FleetModule& m = modules[i];
        // ParseFleet has reported the missing port; such a module also has an empty bus, which no
        // module with a port shares.
        if (m.port.empty())
            continue; // said already
        const std::string on = " on " + m.port;
        for (std::size_t j = 0; j < modules.size(); ++j) {
            const FleetModule& other = modules[j];
            if (j == i || other.bus != m.bus)
                continue;
            const std::string them = "[" + other.name + "]";
            // Checked only against modules listed earlier, so each pair is told once, under the
            // later one; the else-if gives such a pair at most one of the two problems.
            if (j < i && m.finalAddress == other.finalAddress) {
                problems.push_back("[" + m.name + "] would end at address " + std::to_string(m.finalAddress) + on +
                                   ", as " + them + " does; give one of them its own new-address");
            } else if (j < i && m.address == other.address) {
                problems.push_back("[" + m.name + "] and " + them + " both answer at address " +
                                   std::to_string(m.address) + on + " now; commission them one at a time");
            } else if (j > i && m.finalAddress != m.address && m.finalAddress == other.address &&
                       other.finalAddress != other.address) {
                // Example: A answers at 1 and moves to 2, listed before B, which answers at 2 and
                // moves to 3; A would take 2 while B still answers there. Had B stayed at 2, the
                // final-address clash would report the pair instead.
                problems.push_back("[" + m.name + "] would move to address " + std::to_string(m.finalAddress) + on +
                                   ", where " + them + " answers until it moves after it; list " + them +
                                   " first");
            }
        }
    }
    return problems;
}

} // namespace

// The lines of a profile that begin a [section]: a profile sets one module, and a
// section would read as if it chose one. As inih reads them, a section begins at the
// start of its line (an indented line continues the value above it), and the first
// line may begin with a UTF-8 byte order mark, as Notepad writes one.
std::vector<int> SectionLines(const std::string& text)
{
    static const std::string byteOrderMark = "\xEF\xBB\xBF";
    std::vector<int> lines;
    int number = 1;
    for (std::size_t start = text.rfind(byteOrderMark, 0) == 0 ? byteOrderMark.size() : 0; start < text.size();
         ++number) {
        if (text[start] == '[')
            lines.push_back(number);
        start = std::min(text.find('\n', start), text.size()) + 1;
    }
    return lines;
}

ProfileParse ParseProfile(const std::string& text)
{
    ProfileParse parse;
    const IniRead ini = ReadIni(text);
    if (ini.errorLine != 0)
        parse.problems.push_back(SyntaxProblem(ini.errorLine));
    // The entries inih did read are still checked after a syntax problem, so one pass reports as
    // much as it can.
    for (const int line : SectionLines(text))
        parse.problems.push_back("line " + std::to_string(line) +
                                 ": a profile has no [sections]; it sets one module (a fleet file names modules)");

    Profile profile;
    std::set<std::string> seen;
    for (const IniEntry& entry : ini.entries) {
        // Lower-cased first, so Baud and baud are one name, both for the lookup and for the
        // duplicate check.
        const std::string name = ToLower(entry.name);
        const Parameter* p = FindParameter(name);
        if (!p) {
            parse.problems.push_back(entry.name + ": no such parameter; `velt4410-cli list` shows them");
            continue;
        }
        if (!IsSettable(*p) || p->kind == ParameterKind::Action) {
            parse.problems.push_back(entry.name + ": cannot be set by a profile");
            continue;
        }
        // The first of a repeated name is kept; each later one is a problem.
        if (!seen.insert(name).second) {
            parse.problems.push_back(entry.name + ": appears more than once");
            continue;
        }
        // The value is checked as `set` checks it; the station address does not
        // change what is accepted.
        if (const auto planned = PlanSet(*p, entry.value, 1); std::holds_alternative<Refusal>(planned)) {
            parse.problems.push_back(std::get<Refusal>(planned).message);
            continue;
        }
        profile.settings.push_back({p, entry.value});
    }
    // Said only when nothing else was, since a profile whose every line was refused also sets
    // nothing.
    if (profile.settings.empty() && parse.problems.empty())
        parse.problems.push_back("the profile sets nothing");
    // A profile and problems never come back together.
    if (parse.problems.empty())
        parse.profile = profile;
    return parse;
}

FleetParse ParseFleet(const std::string& text,
                      const std::function<std::optional<std::string>(const std::string&, std::string&)>& readFile,
                      const std::function<std::string(const std::string&)>& busOf)
{
    FleetParse parse;
    const IniRead ini = ReadIni(text);
    if (ini.errorLine != 0)
        parse.problems.push_back(SyntaxProblem(ini.errorLine));

    // Sections in the order they first appear, each with its keys.
    std::vector<std::string> order;
    // A [section] that appears again adds its keys to the first one's, where a repeated key is
    // reported.
    std::map<std::string, std::map<std::string, std::string>> sections;
    for (const IniEntry& entry : ini.entries) {
        const std::string where = entry.section.empty() ? "(before the first section)" : "[" + entry.section + "]";
        if (entry.section.empty()) {
            parse.problems.push_back(where + " " + entry.name + ": every key belongs to a module's section");
            continue;
        }
        if (!sections.count(entry.section))
            order.push_back(entry.section);
        auto& keys = sections[entry.section];
        const std::string key = ToLower(entry.name);
        // emplace keeps the first value of a key; keys are lower-cased, so Port and port repeat
        // each other.
        if (!keys.emplace(key, entry.value).second)
            parse.problems.push_back(where + " " + entry.name + ": appears more than once");
    }

    static const std::set<std::string> known = {"port",      "address", "baud",       "parity",
                                                "stop-bits", "profile", "new-address"};
    for (const std::string& section : order) {
        const auto& keys = sections[section];
        const std::string where = "[" + section + "] ";
        FleetModule module;
        module.name = section;
        // The map is ordered, so unknown keys are reported in alphabetical order, not in the
        // file's.
        for (const auto& [key, value] : keys) {
            if (!known.count(key))
                parse.problems.push_back(where + key + ": unknown key; a module takes " +
                                         "port, address, baud, parity, stop-bits, profile and new-address");
        }
        // A key given with an empty value reads as empty, not as the fallback, so `port =` counts
        // as missing.
        const auto value = [&](const std::string& key, const std::string& fallback) {
            const auto found = keys.find(key);
            return found == keys.end() ? fallback : found->second;
        };

        module.port = value("port", "");
        // Without a port the bus stays empty, which BusProblems passes over.
        if (module.port.empty())
            parse.problems.push_back(where + "port: missing; give a COM number or a device path");
        else
            module.bus = busOf ? busOf(module.port) : module.port;

        // Defaults to 1 when not given; a refused address leaves the module at 1, and the problem
        // quotes the text as written.
        const auto address = TypedWholeNumber(value("address", "1"));
        if (!address || *address < kBroadcastStation || *address > kHighestStationAddress)
            parse.problems.push_back(where + "address: \"" + value("address", "") + "\" is not " +
                                     std::to_string(kBroadcastStation) + " to " +
                                     std::to_string(kHighestStationAddress));
        else
            module.address = *address;

        const std::string baud = value("baud", "9600");
        const auto rate = TypedWholeNumber(baud);
        const std::vector<std::int32_t> rates = PcBaudRates();
        // Only a rate the PC can set is accepted, matched as an exact number.
        if (!rate || std::find(rates.begin(), rates.end(), *rate) == rates.end())
            parse.problems.push_back(where + "baud: \"" + baud + "\" is not one of " + PcBaudRatesText());
        else
            module.line.baud = *rate;

        const std::string parity = ToLower(value("parity", "none"));
        // The problem quotes the lower-cased text.
        if (parity != "none" && parity != "odd" && parity != "even")
            parse.problems.push_back(where + "parity: \"" + parity + "\" is not none, odd or even");
        module.line.parity = ParityOf(parity);

        const std::string stopBits = value("stop-bits", "1");
        // Compared as text, so only 1 or 2 exactly; a refused value is still stored as 1, and the
        // problem is reported.
        if (stopBits != "1" && stopBits != "2")
            parse.problems.push_back(where + "stop-bits: \"" + stopBits + "\" is not 1 or 2");
        module.line.stopBits = stopBits == "2" ? 2 : 1;

        module.profilePath = value("profile", "");
        if (module.profilePath.empty()) {
            parse.problems.push_back(where + "profile: missing; name the profile to apply");
        } else if (std::string unreadable; const auto profileText = readFile(module.profilePath, unreadable)) {
            ProfileParse profile = ParseProfile(*profileText);
            for (const std::string& problem : profile.problems)
                parse.problems.push_back(where + module.profilePath + ": " + problem);
            if (profile.profile)
                module.profile = *profile.profile;
        } else {
            parse.problems.push_back(where + "profile: cannot read " + module.profilePath + ": " + unreadable);
        }

        if (const auto newAddress = keys.find("new-address"); newAddress != keys.end()) {
            const Parameter& address = *FindParameter("address");
            // Checked as the profile's own address would be; a refused new-address leaves the
            // profile's address and newAddress unset.
            if (const auto planned = PlanSet(address, newAddress->second, 1); std::holds_alternative<Refusal>(planned)) {
                parse.problems.push_back(where + "new-address: \"" + newAddress->second + "\" is not " +
                                         AcceptedValues(address));
            } else {
                module.newAddress = newAddress->second;
                auto& settings = module.profile.settings;
                // The profile's address setting keeps its place and takes the new value; without
                // one, the address is set last. Example: address = 5 in the profile and
                // new-address = 8 give a setting of 8. When the profile had problems, this adds to
                // empty settings.
                const auto given = std::find_if(settings.begin(), settings.end(),
                                                [&](const Profile::Setting& s) { return s.parameter == &address; });
                if (given != settings.end())
                    given->value = newAddress->second;
                else
                    settings.push_back({&address, newAddress->second});
            }
        }
        module.finalAddress = FinalAddressOf(module);
        parse.modules.push_back(module);
    }
    // Said only when nothing else was: a file whose keys all sit above the first section lists no
    // module either, but has already said why.
    if (order.empty() && parse.problems.empty())
        parse.problems.push_back("the fleet file lists no module");
    // Run over every module listed, including those with problems of their own, after all the
    // per-section problems.
    for (std::string& problem : BusProblems(parse.modules))
        parse.problems.push_back(std::move(problem));
    return parse;
}
