#pragma once
// velt4410-cli run as a process to its end, for the tests that start it.

#include "SimProcess.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace cli_run {

inline ProgramResult RunCli(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{VELT_CLI_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, std::chrono::seconds(60));
}

// A run whose standard output may be its --json document.
struct Cli {
    ProgramResult result;
    // Nothing parsed (a discarded value) unless the output is one document.
    nlohmann::json json() const { return nlohmann::json::parse(result.output, nullptr, false); }
    int code() const { return result.exitCode; }
};

inline Cli RunCliJson(const std::vector<std::string>& arguments) { return Cli{RunCli(arguments)}; }

// For a failed expectation: the exit code and both outputs.
inline std::string Explain(const ProgramResult& run)
{
    return "exit " + std::to_string(run.exitCode) + "\nstdout:\n" + run.output + "\nstderr:\n" + run.errors;
}
inline std::string Explain(const Cli& cli) { return Explain(cli.result); }

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace cli_run
