#pragma once
// A value's text, the same wherever one is shown or kept: a read's table and a
// commissioning record's before and after. Plain C++.

#include "Parameters.h"

#include <string>

// The window's text, then the converted signal of an AD reading after a blank:
// "100000 12.000mA"; "(nothing the window shows)" when the window shows no text.
std::string ValueText(const Reading& reading);
