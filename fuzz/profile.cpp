// velt4410-cli's profiles: INI text from arbitrary bytes.
//
// Properties:
// - a profile is taken exactly when no problem is found;
// - a taken profile sets something, each parameter once, only values that can be set
//   and are no action, and each of its values plans one write: an 8-byte 06 request
//   with a good CRC to the station asked;
// - a taken profile written back as `name=value` lines reads as the same profile.

#include "FuzzCheck.h"
#include "SameProfile.h"
#include "workflow/Profiles.h"
#include "module/ModuleRegisters.h"
#include "module/ReplyFraming.h"

#include <set>
#include <string>
#include <variant>

namespace {

void CheckTaken(const Profile& profile)
{
    FUZZ_CHECK(!profile.settings.empty());
    std::set<const Parameter*> seen;
    std::string written;
    for (const Profile::Setting& setting : profile.settings) {
        const Parameter& p = *setting.parameter;
        FUZZ_CHECK(seen.insert(&p).second);
        FUZZ_CHECK(IsSettable(p) && p.kind != ParameterKind::Action);

        constexpr int kStation = 7;
        const auto planned = PlanSet(p, setting.value, kStation);
        FUZZ_CHECK(std::holds_alternative<PlannedWrite>(planned));
        const ByteArray& request = std::get<PlannedWrite>(planned).request;
        FUZZ_CHECK(request.size() == 8 && CheckFrameCRC(request, 8));
        FUZZ_CHECK(request[0] == kStation && request[1] == module::kWriteSingle);
        FUZZ_CHECK(ExpectedReplyLength(request) == 8u);

        // No longer than the line it came from, so that no line limit cuts it.
        written += std::string(p.name) + "=" + setting.value + "\n";
    }
    const ProfileParse again = ParseProfile(written);
    FUZZ_CHECK(again.profile && SameProfile(*again.profile, profile));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ProfileParse parse = ParseProfile(std::string(reinterpret_cast<const char*>(data), size));
    FUZZ_CHECK(parse.profile.has_value() == parse.problems.empty());
    for (const std::string& problem : parse.problems)
        FUZZ_CHECK(!problem.empty());
    if (parse.profile)
        CheckTaken(*parse.profile);
    return 0;
}
