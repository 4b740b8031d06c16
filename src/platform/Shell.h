#pragma once
#include <QString>

// Hands a web address to the platform shell, which opens it with the default
// program; where the platform allows, without taking the focus.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void openUrl(const QString& url) = 0;
};
