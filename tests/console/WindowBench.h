#pragma once
// The main window on the fake platform, shared by the window tests of the request
// channel, the commands, the replies and the auto-detector: the virtual clock, the
// fake serial ports, and the window looked at through WindowProbe (controls by name,
// the monitor's lines, a snapshot of everything it shows).

#include "FakePlatform.h"
#include "WindowProbe.h"
#include "codec/FrameCodec.h"
#include "console/frmMain.h"
#include "serial/cComm.h"

#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>

namespace window_bench {

using window_probe::differences;
using window_probe::DisplayState;

// A message with its CRC, as a module puts it on the line.
inline ByteArray withCRC(ByteArray message)
{
    return AppendCRC(std::move(message));
}

inline QString hex(const ByteArray& bytes)
{
    return QString::fromStdString(BytesToHex(bytes));
}

// The window on a fake machine with the given serial ports, loaded.
struct WindowBench : window_probe::WindowProbe<WindowBench> {
    FakePlatform fake;
    Platform platform = fake.platform();
    frmMain window{platform};

    explicit WindowBench(std::initializer_list<std::int32_t> ports = {1})
    {
        for (const auto port : ports)
            fake.serial.addPort(port);
        window.Form_Load();
    }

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

    // What the given control shows, as written in DisplayState.
    QString shown(const QString& name) const { return display().at(name); }

    // The hex text of every frame written so far, in order.
    QStringList written() const
    {
        QStringList frames;
        for (const auto& write : fake.serial.writes())
            frames << hex(write.bytes);
        return frames;
    }
};

} // namespace window_bench
