#pragma once
// Two profiles that set the same parameters to the same texts, in the same order.

#include "workflow/Profiles.h"

inline bool SameProfile(const Profile& a, const Profile& b)
{
    if (a.settings.size() != b.settings.size())
        return false;
    for (std::size_t i = 0; i < a.settings.size(); ++i) {
        if (a.settings[i].parameter != b.settings[i].parameter || a.settings[i].value != b.settings[i].value)
            return false;
    }
    return true;
}
