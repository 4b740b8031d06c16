#pragma once
// The files the tool reads and writes: profiles, fleet files, records.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// A path as the file system takes it. Paths are UTF-8 text everywhere in the tool; a
// std::string alone would be read in the system's code page on Windows, where a
// Chinese file name would not be found.
std::filesystem::path PathOf(const std::string& utf8);

// A profile or fleet file is a page of settings: anything larger is not one (a device
// such as /dev/zero, a file named by mistake), and is refused before it is read whole.
constexpr std::size_t kLargestTextFile = 1024 * 1024;

// A record file grows by a line each run, for years: a few thousand calibrations with
// their charts are tens of MiB. Only what could not be a record file is refused.
constexpr std::size_t kLargestRecordsFile = std::size_t{1024} * 1024 * 1024;

// The whole file as text; nothing when it cannot be read, with why in `problem`: "is
// a directory", "is larger than 1 MiB", "no such file".
std::optional<std::string> ReadTextFile(const std::string& path, std::string& problem,
                                        std::size_t largest = kLargestTextFile);
std::optional<std::string> ReadTextFile(const std::string& path);

// Whether the two paths name one file that is there (the same name, a link, a hard
// link): an output that is an input would be lost by writing it.
bool SameFile(const std::string& one, const std::string& other);

// A path named inside a file, taken relative to that file's folder (an absolute
// path stays as it is).
std::string SiblingPath(const std::string& file, const std::string& named);
