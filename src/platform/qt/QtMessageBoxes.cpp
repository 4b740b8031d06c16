/*
 * Shows a message as a modal Qt box with one OK button, over the active window and titled with the
 * application's name when no title is given.
 */
#include "QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace {
QMessageBox::Icon toQt(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}
} // namespace

void QtMessageBoxes::show(const QString& text, MessageIcon icon, const QString& title)
{
    // An empty title falls back to the application name; with no active window the box has no
    // parent.
    QMessageBox box(toQt(icon), title.isEmpty() ? QCoreApplication::applicationName() : title, text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}
