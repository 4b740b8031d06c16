#pragma once
#include "platform/Shell.h"

// Opens web addresses (http and https only) in the default browser; anything else
// is refused without a word, so no text can start a program or open a file.
class QtShell : public Shell {
public:
    void openUrl(const QString& url) override;
};
