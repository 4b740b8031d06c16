// The command-line tool shows a reply as the window shows it. The window itself is
// the oracle: the same reply goes to the window, through its read button, the fake
// line and the reply delay, and to the tool's parameter table.

#include "WindowBench.h"
#include "module/AnalogReadings.h"
#include "module/Parameters.h"
#include "console/rules/CommandTable.h"
#include "console/rules/WindowReplies.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace window_bench;

namespace {

constexpr std::int64_t kReplySettlesMs = 600; // line, silence detection, reply delay

struct TextCase {
    const char* parameter;
    ByteArray reply;
    std::optional<int> sensorPosition; // for the AD conversions
    bool wideAd = true;
};

ByteArray Read(std::uint8_t station, std::initializer_list<std::uint8_t> data)
{
    ByteArray message{station, 0x03, static_cast<std::uint8_t>(data.size())};
    message.insert(message.end(), data);
    return withCRC(message);
}

const std::vector<TextCase>& Cases()
{
    static const std::vector<TextCase> cases = {
        {"temperature", Read(1, {0x00, 0xF7}), {}},
        {"temperature", Read(1, {0xF8, 0x00}), {}}, // a failed measurement
        {"temperature-fine", Read(1, {0x00, 0x00, 0x09, 0xE5}), {}},
        {"module-temperature", Read(0, {0x01, 0x38}), {}},
        {"id", Read(1, {0xFF, 0xFF}), {}},
        {"address", Read(1, {0x00, 0x11}), {}},
        {"offset", Read(1, {0xFF, 0xF1}), {}},
        {"upper", Read(1, {0x03, 0xE8}), {}},
        {"lower", Read(1, {0xFF, 0x38}), {}},
        {"auto-send-interval", Read(1, {0x01, 0x2C}), {}},
        {"baud", Read(1, {0x00, 0x0B}), {}},
        {"baud", Read(1, {0x00, 0x08}), {}}, // 43000: the list shows 9600
        {"baud", Read(1, {0x00, 0x00}), {}}, // 不支持
        {"parity", Read(1, {0x00, 0x02}), {}},
        {"stop-bits", Read(1, {0x00, 0x01}), {}},
        {"sampling-rate", Read(1, {0x00, 0x06}), {}},
        {"sensor", Read(1, {0x00, 0x42}), {}},
        {"sensor", Read(1, {0x00, 0x0B}), {}}, // a code without an entry: PT100
        {"auto-send-protocol", Read(1, {0x00, 0x01}), {}},
        {"auto-send", Read(1, {0x00, 0x01}), {}},
        {"auto-send", Read(1, {0x00, 0x00}), {}},
        {"ad-ch1", Read(1, {0x00, 0x01, 0x86, 0xA0}), 29},
        {"ad-ch1", Read(1, {0x00, 0x00, 0x7F, 0xF0}), 29, true},
        {"ad-ch1", Read(1, {0x4E, 0x20}), 29, false},
        {"ad-ch1", Read(1, {0x3A, 0x98}), 19, false},
        {"ad-ch1", Read(1, {0x27, 0x10}), 25, false}, // 0~2V: the window shows 1.000mV for 1 V
        {"ad-p1", Read(1, {0xFF, 0xFF}), 22},
        {"ad-p1", Read(1, {0x80, 0x00}), 5}, // no conversion for PT100s
        {"ad-p2", withCRC({0x01, 0x04, 0x02, 0x80, 0x00}), 28},
        {"ad-p2", withCRC({0x01, 0x04, 0x02, 0xFF, 0xFF}), 23},
    };
    return cases;
}

QString Name(std::string_view name)
{
    return QString::fromLatin1(name.data(), static_cast<int>(name.size()));
}

// The window's button for what the parameter asks of the module: its read, or for an
// action its write. Found by the module's operation, the two tables' common ground.
const CommandRow& WindowRowOf(const Parameter& p)
{
    const CommandRow* row = FindCommandFor(p.read ? *p.read : *p.set);
    EXPECT_NE(row, nullptr) << p.name;
    static const CommandRow none;
    return row ? *row : none;
}

// What the window shows in the parameter's control, as the tool words it.
std::string WindowText(WindowBench& bench, const Parameter& p)
{
    const QString control = QString::fromStdString(ReplyControl(WindowRowOf(p).code));
    switch (p.kind) {
    case ParameterKind::List:
        return bench.list(control)->currentText().toStdString();
    case ParameterKind::OnOff: {
        // The lamp is lit red (0x0000FF in the colour word) for on, dark for off.
        const QString fill = bench.display().at(control);
        return fill == QStringLiteral("#000000") ? "off" : "on";
    }
    default:
        return bench.box(control)->text().toStdString();
    }
}

} // namespace

TEST(CliTexts, EveryReadShowsTheWindowsTextForTheSameReply)
{
    for (const TextCase& c : Cases()) {
        const Parameter& p = *FindParameter(c.parameter);
        const std::string label = std::string(c.parameter) + " " + BytesToHex(c.reply);

        WindowBench bench;
        bench.openPort();
        bench.setText("Slaveaddr", "1");
        bench.list("IN_Type")->setCurrentIndex(c.sensorPosition.value_or(-1));
        bench.window.findChild<QCheckBox*>("AD_High")->setChecked(c.wideAd);
        bench.click(Name(WindowRowOf(p).button));
        // The request the window sent is the one the tool sends: at the module's
        // address, or at station 0 where the window reads there.
        ASSERT_EQ(bench.fake.serial.writes().back().bytes,
                  StationZeroRequest(p, c.wideAd).value_or(ReadRequest(p, 1, c.wideAd)))
            << label;
        bench.fake.serial.arriveIn(1, 20, c.reply);
        bench.advance(kReplySettlesMs);

        const Reading reading = ReadingOf(p, c.reply, c.sensorPosition, c.wideAd);
        ASSERT_TRUE(reading.text.has_value()) << label;
        if (reading.text->rfind("unknown (type code ", 0) == 0) {
            // A type code outside the catalogue: the window selects the list's first
            // entry, as it always has; the tool says that it does not know the type,
            // so that nothing is measured as a PT100 that is not one.
            EXPECT_EQ(WindowText(bench, p), "PT100") << label;
            continue;
        }
        EXPECT_EQ(*reading.text, WindowText(bench, p)) << label;
        if (p.kind == ParameterKind::AdReading) {
            const std::string shownLabel = bench.window.findChild<QLabel*>("MAV")->text().toStdString();
            const bool windowConverted = shownLabel != "---" && shownLabel != "0";
            EXPECT_EQ(reading.converted.has_value(), windowConverted) << label;
            // Channel 1's label names the volt types' signal "mV" over a number in
            // volts; the tool, which measures with it, names the number's own unit.
            const bool channel1 = ReadOperation(p, c.wideAd).decoding == module::Decoding::Channel1;
            if (reading.converted) {
                EXPECT_EQ(*reading.converted,
                          channel1 ? Channel1SignalInItsUnit(shownLabel, c.sensorPosition.value_or(-1)) : shownLabel)
                    << label;
            }
            if (channel1 && c.sensorPosition == 25) {
                EXPECT_EQ(shownLabel, "1.000mV") << label;
                EXPECT_EQ(reading.converted, "1.000V") << label;
            }
        }
    }
}

TEST(CliTexts, CaptionsAreTheWindowsOwn)
{
    WindowBench bench;
    for (const Parameter& p : Parameters()) {
        const CommandRow* row = &WindowRowOf(p);
        const std::string_view button = row->button;
        ASSERT_FALSE(button.empty()) << p.name;
        const std::string caption(p.caption);
        if (row->group.empty()) {
            // A free-standing button: its own caption.
            const auto* b = bench.window.findChild<QPushButton*>(QString::fromLatin1(button.data(), static_cast<int>(button.size())));
            EXPECT_EQ(caption, b->text().toStdString()) << p.name;
            continue;
        }
        const auto* group = bench.window.findChild<QGroupBox*>(
            QString::fromLatin1(row->group.data(), static_cast<int>(row->group.size())));
        ASSERT_NE(group, nullptr) << p.name;
        // The group's title, with the button's word where a group holds two values.
        EXPECT_EQ(caption.rfind(group->title().toStdString(), 0), 0u) << p.name << ": " << caption;
    }
}

TEST(CliTexts, EveryParameterAsksWhatAWindowButtonAsks)
{
    for (const Parameter& p : Parameters()) {
        for (const module::Operation* operation : {p.read, p.set, p.off, p.wideRead}) {
            if (operation) {
                EXPECT_NE(FindCommandFor(*operation), nullptr) << p.name;
            }
        }
    }
}
