#include "Files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

std::optional<std::string> ReadTextFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return text.str();
}

std::string SiblingPath(const std::string& file, const std::string& named)
{
    const std::filesystem::path path(named);
    if (path.is_absolute())
        return named;
    return (std::filesystem::path(file).parent_path() / path).string();
}
