#pragma once
// The program's arguments as UTF-8, the encoding the tool holds every text and file
// name in. One file per system (ProgramArguments*.cpp).

#include <string>
#include <vector>

// argv as UTF-8, the program's name first. On Windows argv comes in the system's code
// page, which cannot hold every file name (a Chinese one on an English system), so the
// arguments are taken from the UTF-16 command line instead; elsewhere argv is already
// UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

#ifdef _WIN32
// A UTF-16 command line split as Windows splits it (CommandLineToArgvW), each argument
// as UTF-8.
std::vector<std::string> Utf8ArgumentsOf(const wchar_t* commandLine);
#endif
