#pragma once
// The module's parameters as the window captions them (module/Parameters.h),
// translated like every other text of the assistant: the captions are the source
// texts of the "Parameters" context in the translation files.

#include <QString>

#include <string_view>

// The window's caption of the named parameter, in the user's language.
QString ParameterCaption(std::string_view name);
