#pragma once
// The main window on the fake platform, shared by the window tests of the request
// channel, the commands, the replies and the auto-detector: controls found by name,
// the virtual clock, the fake serial ports, and a snapshot of everything the window
// shows, so that a test can say "this changed and nothing else did".

#include "FakePlatform.h"
#include "codec/FrameCodec.h"
#include "console/OvalShape.h"
#include "console/frmMain.h"
#include "serial/cComm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace window_bench {

// A message with its CRC, as a module puts it on the line.
inline ByteArray withCRC(ByteArray message)
{
    return AppendCRC(std::move(message));
}

inline QString hex(const ByteArray& bytes)
{
    return QString::fromStdString(BytesToHex(bytes));
}

// What every named display control shows: text boxes and labels by their text, lists
// by position and text, the lamp by its fill colour, the check box by its state.
using DisplayState = std::map<QString, QString>;

inline QString listValue(const QComboBox& list)
{
    return QStringLiteral("%1:%2").arg(list.currentIndex()).arg(list.currentText());
}

// The window on a fake machine with the given serial ports, loaded.
struct WindowBench {
    FakePlatform fake;
    Platform platform = fake.platform();
    frmMain window{platform};

    explicit WindowBench(std::initializer_list<std::int32_t> ports = {1})
    {
        for (const auto port : ports)
            fake.serial.addPort(port);
        window.Form_Load();
    }

    template <typename T>
    T* control(const QString& name)
    {
        auto* found = window.findChild<T*>(name);
        if (!found)
            throw std::runtime_error("the window has no control " + name.toStdString());
        return found;
    }
    QPushButton* button(const QString& name) { return control<QPushButton>(name); }
    QLineEdit* box(const QString& name) { return control<QLineEdit>(name); }
    QComboBox* list(const QString& name) { return control<QComboBox>(name); }
    QLabel* label(const QString& name) { return control<QLabel>(name); }

    void click(const QString& name) { button(name)->click(); }
    void setText(const QString& name, const QString& text) { box(name)->setText(text); }
    void select(const QString& name, int position) { list(name)->setCurrentIndex(position); }

    // Opens a port through the open button, as the operator does.
    void openPort(const QString& port = QStringLiteral("COM1"), const QString& rate = QStringLiteral("9600"))
    {
        list("ComboPort")->setCurrentIndex(list("ComboPort")->findText(port));
        list("Combt")->setCurrentIndex(list("Combt")->findText(rate));
        click("cmdOpenPort");
        if (!window.comm().PortOpen())
            throw std::runtime_error("the bench could not open " + port.toStdString());
    }

    std::uint64_t now() const { return fake.clock.elapsed(); }
    void advance(std::int64_t ms) { fake.clock.advance(ms); }

    QString monitor() const { return window.monitorText(); }
    // The monitor's lines, without the empty piece after the last line break.
    QStringList monitorLines() const
    {
        QStringList lines = monitor().split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        return lines;
    }

    // What the given control shows, as written in DisplayState.
    QString shown(const QString& name) { return display().at(name); }

    DisplayState display()
    {
        DisplayState state;
        for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
            if (!edit->objectName().isEmpty() && !qobject_cast<QComboBox*>(edit->parent()))
                state[edit->objectName()] = edit->text();
        }
        for (QComboBox* combo : window.findChildren<QComboBox*>())
            state[combo->objectName()] = listValue(*combo);
        for (QLabel* text : window.findChildren<QLabel*>()) {
            if (!text->objectName().isEmpty())
                state[text->objectName()] = text->text();
        }
        for (OvalShape* lamp : window.findChildren<OvalShape*>())
            state[lamp->objectName()] = lamp->fillColor().name();
        for (QCheckBox* check : window.findChildren<QCheckBox*>())
            state[check->objectName()] = check->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
        return state;
    }

    // The hex text of every frame written so far, in order.
    QStringList written() const
    {
        QStringList frames;
        for (const auto& write : fake.serial.writes())
            frames << hex(write.bytes);
        return frames;
    }
};

// The controls that differ between two snapshots, each with both values, for a
// failure message that names them.
inline QStringList differences(const DisplayState& before, const DisplayState& after)
{
    QStringList changed;
    for (const auto& [name, value] : after) {
        const auto it = before.find(name);
        const QString old = it == before.end() ? QStringLiteral("<none>") : it->second;
        if (old != value)
            changed << QStringLiteral("%1: %2 -> %3").arg(name, old, value);
    }
    return changed;
}

} // namespace window_bench
