#include "ProgramArguments.h"

#include <climits>
#include <windows.h>
#include <shellapi.h>

namespace {

std::string Utf8Of(const wchar_t* wide)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
    utf8.pop_back(); // the terminating NUL
    return utf8;
}

} // namespace

std::vector<std::string> Utf8ArgumentsOf(const wchar_t* commandLine)
{
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(commandLine, &count);
    if (!split)
        return {};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8Of(split[i]));
    ::LocalFree(split);
    return arguments;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    std::vector<std::string> arguments = Utf8ArgumentsOf(::GetCommandLineW());
    // The command line is what argv was made from; should it not split into as many,
    // argv is the better of the two.
    if (arguments.size() != static_cast<std::size_t>(argc))
        return {argv, argv + argc};
    return arguments;
}
