#pragma once
// Looking at the main window from a test, shared by the window tests on the fake
// platform and the end-to-end ones: controls found by their objectName, the monitor
// as lines, and a snapshot of every named display control, so that a test can say
// "this changed and nothing else did".
//
// Header only, on Qt Widgets and the console's lamp: a test that includes it links
// velt_console.

#include "console/OvalShape.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace window_probe {

// A control the test names but the window lacks is a broken test, not a failed
// check: it throws.
template <typename T>
T* findControl(const QWidget& window, const QString& name)
{
    auto* found = window.findChild<T*>(name);
    if (!found)
        throw std::runtime_error("the window has no " + std::string(T::staticMetaObject.className()) + " " +
                                 name.toStdString());
    return found;
}

// The texts a list offers, in order.
inline QStringList entries(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// What every named display control shows: text boxes and labels by their text, lists
// as "position:text", the lamp by its fill colour, the check box by its state.
using DisplayState = std::map<QString, QString>;

inline QString listValue(const QComboBox& list)
{
    return QStringLiteral("%1:%2").arg(list.currentIndex()).arg(list.currentText());
}

inline DisplayState displayOf(const QWidget& window)
{
    DisplayState state;
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        // A list's own edit field shows through the list.
        if (!edit->objectName().isEmpty() && !qobject_cast<QComboBox*>(edit->parent()))
            state[edit->objectName()] = edit->text();
    }
    for (const QComboBox* list : window.findChildren<QComboBox*>())
        state[list->objectName()] = listValue(*list);
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->objectName().isEmpty())
            state[label->objectName()] = label->text();
    }
    for (const OvalShape* lamp : window.findChildren<OvalShape*>())
        state[lamp->objectName()] = lamp->fillColor().name();
    for (const QCheckBox* check : window.findChildren<QCheckBox*>())
        state[check->objectName()] = check->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    return state;
}

// The controls that differ from the expected snapshot, each with both values, for a
// failure message that names them.
inline QStringList differences(const DisplayState& expected, const DisplayState& actual)
{
    QStringList changed;
    for (const auto& [name, value] : actual) {
        const auto it = expected.find(name);
        const QString wanted = it == expected.end() ? QStringLiteral("<none>") : it->second;
        if (wanted != value)
            changed << QStringLiteral("%1: expected %2, shows %3").arg(name, wanted, value);
    }
    return changed;
}

// The lookups a test drives the window with, for a holder `Session` whose member
// `window` is the main window.
template <typename Session>
class WindowProbe {
public:
    template <typename T>
    T* control(const QString& name) const
    {
        return findControl<T>(session().window, name);
    }
    QPushButton* button(const QString& name) const { return control<QPushButton>(name); }
    QLineEdit* box(const QString& name) const { return control<QLineEdit>(name); }
    QComboBox* list(const QString& name) const { return control<QComboBox>(name); }
    QLabel* label(const QString& name) const { return control<QLabel>(name); }

    void click(const QString& name) const { button(name)->click(); }

    QString monitor() const { return session().window.monitorText(); }
    // The monitor's lines, without the empty piece after the last line break.
    QStringList monitorLines() const
    {
        QStringList lines = monitor().split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        return lines;
    }
    QStringList lastMonitorLines(int count) const
    {
        const QStringList lines = monitorLines();
        return lines.mid(lines.size() - count);
    }

    DisplayState display() const { return displayOf(session().window); }

private:
    const Session& session() const { return static_cast<const Session&>(*this); }
};

} // namespace window_probe
