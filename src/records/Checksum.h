#pragma once
// Every line the tool appends to a record file carries "checksum": "sha256:<hex>", the
// SHA-256 of the line's JSON without that field, written compactly (nlohmann's dump(),
// keys in the order the line keeps them). A reader parses the line, takes the field
// out, writes the rest compactly again and compares. So blanks and escapes may change
// (a tool that re-indents a file or writes "\u00b0" for "°" alters nothing), while
// any change of a key, a value or the keys' order shows. The checksum finds a line
// changed by accident or by an editor that did not compute it again; it is no
// signature: anyone can compute a SHA-256, and it says nothing of who wrote the line
// or whether lines are missing.

#include "Json.h"
#include "platform/RecordFile.h"

#include <optional>
#include <string>

// What a line's checksum says of it.
enum class LineCheck {
    Verified,   // it matches the line's content
    Altered,    // it does not (or is no checksum of the tool's form): the line was changed
    NoChecksum, // none: a line of an earlier version, neither verified nor altered
};

// "verified", "altered", "no checksum".
const char* CheckText(LineCheck check);

// The worse of two lines' checks, for a record of two lines: altered before no
// checksum before verified.
LineCheck Together(LineCheck one, LineCheck other);

// The line as appended: `line` with its "checksum" (any it had replaced) as its last
// field. Nothing when the system could not compute the digest.
std::optional<std::string> SealedLine(Json line);

// Appends the sealed line; false when it could not be sealed or written, which the
// caller treats as a record lost. Every record line the tool writes goes through here.
bool AppendSealed(RecordFile& file, const Json& line);

LineCheck CheckOf(const Json& line);
