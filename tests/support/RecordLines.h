#pragma once
// A record file's lines, each parsed (as nlohmann::json, or ordered_json to keep the
// fields' order). A line that is not JSON is a discarded value, which the test's
// checks of it then fail on.

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

template <typename Json = nlohmann::json>
std::vector<Json> RecordLines(const std::string& path)
{
    std::vector<Json> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(Json::parse(line, nullptr, false));
    return lines;
}
