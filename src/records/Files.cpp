#include "Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::u8path(utf8); }

std::optional<std::string> ReadTextFile(const std::string& path, std::string& problem, std::size_t largest)
{
    std::error_code error;
    if (std::filesystem::is_directory(PathOf(path), error)) {
        problem = "is a directory";
        return std::nullopt;
    }
    std::ifstream file(PathOf(path), std::ios::binary);
    if (!file) {
        problem = std::strerror(errno);
        return std::nullopt;
    }
    // Read in pieces up to one byte beyond the bound, which tells a file that is too
    // large whatever its size says (a device has none), without setting aside the
    // bound's worth of memory for a small file.
    constexpr std::size_t kPiece = 64 * 1024;
    std::string text;
    while (file && text.size() <= largest) {
        const std::size_t had = text.size();
        text.resize(had + std::min(kPiece, largest + 1 - had));
        file.read(text.data() + had, static_cast<std::streamsize>(text.size() - had));
        text.resize(had + static_cast<std::size_t>(file.gcount()));
    }
    if (file.bad()) {
        problem = "cannot be read";
        return std::nullopt;
    }
    if (text.size() > largest) {
        problem = largest == kLargestTextFile ? "is larger than 1 MiB, more than a profile or fleet file holds"
                                              : "is larger than " + std::to_string(largest / (1024 * 1024)) + " MiB";
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> ReadTextFile(const std::string& path)
{
    std::string problem;
    return ReadTextFile(path, problem);
}

bool SameFile(const std::string& one, const std::string& other)
{
    std::error_code error; // a path that is not there is no file at all
    return std::filesystem::equivalent(PathOf(one), PathOf(other), error) && !error;
}

std::string SiblingPath(const std::string& file, const std::string& named)
{
    const std::filesystem::path path = PathOf(named);
    if (path.is_absolute())
        return named;
    return (PathOf(file).parent_path() / path).u8string();
}
