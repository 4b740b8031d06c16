/*
 * Seals lines by appending a SHA-256 of their compact JSON, and checks sealed lines the same way.
 * SealedLine and CheckOf both strip the "checksum" field before hashing, so a line's own checksum
 * never enters its digest and sealing twice gives the same result. Together ranks the checks of
 * records that are built from two lines.
 */
#include "Checksum.h"

#include "platform/os/Sha256.h"

namespace {

const char* const kChecksumField = "checksum";
const std::string kPrefix = "sha256:";

// "sha256:<64 lowercase hex>" of the line without its checksum; nothing when the
// system could not compute it.
std::optional<std::string> ChecksumOf(const Json& unsealed)
{
    const auto digest = Sha256(unsealed.dump());
    if (!digest)
        return std::nullopt;
    return kPrefix + HexOf(*digest);
}

} // namespace

const char* CheckText(LineCheck check)
{
    switch (check) {
    case LineCheck::Verified:
        return "verified";
    case LineCheck::Altered:
        return "altered";
    case LineCheck::NoChecksum:
        return "no checksum";
    }
    // Reached only for a value outside the enumeration, which reads as altered.
    return "altered";
}

LineCheck Together(LineCheck one, LineCheck other)
{
    if (one == LineCheck::Altered || other == LineCheck::Altered)
        return LineCheck::Altered;
    if (one == LineCheck::NoChecksum || other == LineCheck::NoChecksum)
        return LineCheck::NoChecksum;
    return LineCheck::Verified;
}

std::optional<std::string> SealedLine(Json line)
{
    if (!line.is_object())
        return std::nullopt;
    // Erasing first makes a resealed line hash the same content; assigning afterwards puts the
    // field last, since the JSON keeps insertion order.
    line.erase(kChecksumField);
    const auto checksum = ChecksumOf(line);
    if (!checksum)
        return std::nullopt;
    line[kChecksumField] = *checksum;
    return line.dump();
}

bool AppendSealed(RecordFile& file, const Json& line)
{
    const auto sealed = SealedLine(line);
    return sealed && file.append(*sealed);
}

LineCheck CheckOf(const Json& line)
{
    if (!line.is_object())
        return LineCheck::NoChecksum;
    const auto found = line.find(kChecksumField);
    if (found == line.end())
        return LineCheck::NoChecksum;
    // A checksum field of another type (a number, null) cannot be the tool's, so it counts as
    // altered, not missing.
    if (!found->is_string())
        return LineCheck::Altered;
    Json unsealed = line;
    unsealed.erase(kChecksumField);
    const auto expected = ChecksumOf(unsealed);
    // A digest that cannot be computed verifies nothing, and alters nothing.
    if (!expected)
        return LineCheck::NoChecksum;
    // The whole text is compared, prefix included: "SHA256:..." or upper-case hex counts as
    // altered.
    return found->get<std::string>() == *expected ? LineCheck::Verified : LineCheck::Altered;
}
