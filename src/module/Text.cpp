/*
 * Helpers for matching texts: ASCII-only lowercasing, and trimming of blanks and tabs at both
 * ends.
 */
#include "Text.h"

#include <algorithm>
#include <cctype>

std::string ToLower(std::string text)
{
    // Bytes of 0x80 and above, such as UTF-8, pass unchanged.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c); });
    return text;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
