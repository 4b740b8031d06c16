// Fleet files: INI text from arbitrary bytes, naming profiles whose
// texts are arbitrary too (a.ini and b.ini can be read; no other file can).
//
// Properties:
// - a fleet without problems lists modules, each with a port, an address 0 to 247, a
//   rate of the list, 1 or 2 stop bits, and a profile that can be read and is taken,
//   as ParseProfile takes it alone (with the section's new-address, when it gives one,
//   as the address setting);
// - no two modules on one port end at one address;
// - a fleet without problems written back, one section per module, reads as the same
//   fleet.

#include "FuzzCheck.h"
#include "SameProfile.h"
#include "session/Bus.h"
#include "workflow/Profiles.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <set>
#include <string>

namespace {

bool SameModule(const FleetModule& a, const FleetModule& b)
{
    return a.name == b.name && a.port == b.port && a.address == b.address && a.line.baud == b.line.baud &&
           a.line.parity == b.line.parity && a.line.stopBits == b.line.stopBits && a.profilePath == b.profilePath &&
           a.newAddress == b.newAddress && a.finalAddress == b.finalAddress && SameProfile(a.profile, b.profile);
}

// The profile a module applies: its file's, with the section's new-address.
Profile WithNewAddress(Profile profile, const FleetModule& module)
{
    if (!module.newAddress)
        return profile;
    const Parameter* address = FindParameter("address");
    for (Profile::Setting& setting : profile.settings) {
        if (setting.parameter == address) {
            setting.value = *module.newAddress;
            return profile;
        }
    }
    profile.settings.push_back({address, *module.newAddress});
    return profile;
}

using Files = std::map<std::string, std::string>;

void CheckModule(const FleetModule& module, const Files& files)
{
    static const std::set<std::int32_t> rates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    FUZZ_CHECK(!module.port.empty());
    FUZZ_CHECK(module.address >= 0 && module.address <= 247);
    FUZZ_CHECK(rates.count(module.line.baud) == 1);
    FUZZ_CHECK(module.line.stopBits == 1 || module.line.stopBits == 2);
    const auto file = files.find(module.profilePath);
    FUZZ_CHECK(file != files.end());
    const ProfileParse alone = ParseProfile(file->second);
    FUZZ_CHECK(alone.profile && SameProfile(WithNewAddress(*alone.profile, module), module.profile));
    FUZZ_CHECK(module.finalAddress == module.address || (module.finalAddress >= 1 && module.finalAddress <= 247));
}

// Each line no longer than the one it came from, so that no line limit cuts it.
std::string Written(const FleetParse& fleet)
{
    std::string text;
    for (const FleetModule& m : fleet.modules) {
        text += "[" + m.name + "]\nport=" + m.port + "\naddress=" + std::to_string(m.address) +
                "\nbaud=" + std::to_string(m.line.baud) + "\nparity=" + ParityName(m.line.parity) +
                "\nstop-bits=" + std::to_string(m.line.stopBits) + "\nprofile=" + m.profilePath + "\n";
        if (m.newAddress)
            text += "new-address=" + *m.newAddress + "\n";
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Files files;
    files["a.ini"] = input.ConsumeRandomLengthString(200);
    files["b.ini"] = input.ConsumeRandomLengthString(200);
    const std::string text = input.ConsumeRemainingBytesAsString();
    const auto readFile = [&files](const std::string& path, std::string& problem) -> std::optional<std::string> {
        const auto found = files.find(path);
        if (found == files.end()) {
            problem = "no such file";
            return std::nullopt;
        }
        return found->second;
    };

    const FleetParse fleet = ParseFleet(text, readFile);
    if (!fleet.problems.empty())
        return 0;
    FUZZ_CHECK(!fleet.modules.empty());
    for (const FleetModule& module : fleet.modules)
        CheckModule(module, files);
    std::set<std::pair<std::string, int>> ends;
    for (const FleetModule& module : fleet.modules)
        FUZZ_CHECK(ends.insert({module.port, module.finalAddress}).second);

    const FleetParse again = ParseFleet(Written(fleet), readFile);
    FUZZ_CHECK(again.problems.empty() && again.modules.size() == fleet.modules.size());
    for (std::size_t i = 0; i < fleet.modules.size(); ++i)
        FUZZ_CHECK(SameModule(again.modules[i], fleet.modules[i]));
    return 0;
}
