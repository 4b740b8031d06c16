/*
 * Lowercases ASCII letters only; bytes at 0x80 and above, as in UTF-8 text, pass unchanged.
 */
#include "Text.h"

#include <algorithm>
#include <cctype>

std::string ToLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c); });
    return text;
}
