/*
 * On POSIX, argv is already UTF-8, so it is copied unchanged.
 */
#include "ProgramArguments.h"

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }
