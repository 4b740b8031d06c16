#include "Files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::u8path(utf8); }

std::optional<std::string> ReadTextFile(const std::string& path, std::string& problem)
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
    // One byte beyond the bound tells a file that is too large, whatever its size says
    // (a device has none).
    std::string text(kLargestTextFile + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) {
        problem = "cannot be read";
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kLargestTextFile) {
        problem = "is larger than 1 MiB, more than a profile or fleet file holds";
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
