#pragma once
// The files velt4410-cli reads and writes: profiles, fleet files, records.

#include <optional>
#include <string>

// The whole file as text; nothing when it cannot be read.
std::optional<std::string> ReadTextFile(const std::string& path);

// A path named inside a file, taken relative to that file's folder (an absolute
// path stays as it is).
std::string SiblingPath(const std::string& file, const std::string& named);
