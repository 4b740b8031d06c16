#pragma once
#include "platform/MessageBoxes.h"

// Modal QMessageBox over the active window, with an OK button.
class QtMessageBoxes : public MessageBoxes {
public:
    void show(const QString& text, MessageIcon icon, const QString& title = QString()) override;
};
