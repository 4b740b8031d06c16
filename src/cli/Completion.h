#pragma once
// `completion bash`: velt4410-cli's bash completion script, written from the
// program's own command tree (its CLI11 App) and the parameter table, so that it
// offers what the program takes. zsh reads it through bashcompinit. Plain C++.

#include <CLI/CLI.hpp>

#include <string>

// The script: a function `_velt4410_cli` and the `complete` line that names it.
// Subcommands, their options and the common options, parameter names (read, watch,
// set NAME=), the texts of list values (set parity= offers none, odd, even), option
// values from their checks (--parity), and COM numbers, which it asks
// `velt4410-cli completion --ports` for at completion time.
std::string BashCompletion(const CLI::App& app);
