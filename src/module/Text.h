#pragma once
#include <string>

// ASCII letters in lower case; other bytes (UTF-8 included) as they are. Names and
// list texts match without regard to case.
std::string ToLower(std::string text);

// Without the blanks and tabs at either end: " upper " is "upper".
std::string Trimmed(const std::string& text);
