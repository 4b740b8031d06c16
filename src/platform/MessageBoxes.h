#pragma once
#include <QString>

enum class MessageIcon { None, Information, Warning, Critical, Question };

// Modal message boxes with an OK button. An empty title shows the application's
// title (the program's name).
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void show(const QString& text, MessageIcon icon, const QString& title = QString()) = 0;
};
