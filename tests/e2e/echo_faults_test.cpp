// An adapter that echoes what it sends, as many RS-485 adapters do, replayed against
// both programs with the simulator playing the adapter: the echo at once, or late
// behind a USB adapter's latency timer, and the echo with no module on the line.
// Both programs read with their defaults; with no module nothing reports success.

#include "CliRun.h"
#include "SimProcess.h"
#include "ToolSession.h"
#include "platform/qt/QtSettingsStore.h"
#include "serial/cComm.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSimCom = 5;

using cli_run::Explain;
using cli_run::RunCli;

TEST(EchoingAdapter, ReadsSetsAndNoWritePassesOnItsEchoAlone)
{
    struct Adapter {
        const char* label;
        std::vector<std::string> simOptions;
    };
    const Adapter adapters[] = {
        {"the echo at once", {"--echo"}},
        {"the echo late, behind a latency timer", {"--echo-late", "16"}},
    };
    for (const Adapter& adapter : adapters) {
        SCOPED_TRACE(adapter.label);
        std::vector<std::string> options = adapter.simOptions;
        options.insert(options.end(), {"--input", "24.7C", "--com", std::to_string(kSimCom)});
        SimProcess sim(options);
        ASSERT_TRUE(sim.Ready()) << sim.Error();

        // Was "no reply (the request met another frame on the line)" with the echo at
        // once, and "bad CRC" with the late one.
        const ProgramResult read = RunCli({"read", "temperature", "--port", sim.DevicePath(), "--json"});
        ASSERT_EQ(read.exitCode, 0) << Explain(read);
        EXPECT_NE(read.output.find("\"24.7\""), std::string::npos) << Explain(read);

        const ProgramResult set = RunCli({"set", "upper=120.5", "--port", sim.DevicePath(), "--json", "-v"});
        EXPECT_EQ(set.exitCode, 0) << Explain(set);
        EXPECT_NE(set.errors.find("the adapter echoes what it sends"), std::string::npos) << Explain(set);

        // A profile, its communication settings and the restart included.
        QTemporaryDir dir;
        const std::string profile = dir.filePath("tx.ini").toStdString();
        std::ofstream(profile) << "lower = -10\naddress = 7\n";
        const ProgramResult apply = RunCli({"apply", profile, "--port", sim.DevicePath()});
        EXPECT_EQ(apply.exitCode, 0) << Explain(apply);
        const ProgramResult moved = RunCli({"read", "lower", "--address", "7", "--port", sim.DevicePath(), "--json"});
        EXPECT_NE(moved.output.find("\"-10\""), std::string::npos) << Explain(moved);
        ASSERT_EQ(RunCli({"set", "address=1", "--address", "7", "--port", sim.DevicePath()}).exitCode, 0);
        ASSERT_EQ(RunCli({"set", "restart", "--address", "7", "--port", sim.DevicePath()}).exitCode, 0);

        // The window collected the echo and the reply as one reply, failed its CRC and
        // showed nothing.
        e2e::ToolSession tool;
        tool.openPort(kSimCom);
        ASSERT_TRUE(tool.window.comm().PortOpen());
        tool.type("Slaveaddr", "1");
        ASSERT_TRUE(tool.clickAndAwaitReply("Command8")) << tool.window.monitorText().toStdString();
        EXPECT_TRUE(tool.waitUntil([&] { return tool.box("TC")->text() == "24.7"; }))
            << tool.box("TC")->text().toStdString() << "\n" << tool.window.monitorText().toStdString();
        // Decided at the first exchange, and logged once.
        ASSERT_TRUE(tool.clickAndAwaitReply("Command11")) << tool.window.monitorText().toStdString();
        EXPECT_EQ(tool.monitorCount(ui_text::kPortEchoes), 1) << tool.window.monitorText().toStdString();
        EXPECT_EQ(tool.receivedCount(), 2);
    }

    // With no module on the line, the late echo alone comes back. It was reported as
    // the write's answer, and the restart as verified with status 0.
    SimProcess nobody({"--echo-late", "16", "--drop", "1"});
    ASSERT_TRUE(nobody.Ready()) << nobody.Error();
    const ProgramResult raw = RunCli({"raw", "01", "06", "00", "3C", "00", "7B", "--port", nobody.DevicePath()});
    EXPECT_NE(raw.exitCode, 0) << Explain(raw);
    EXPECT_EQ(raw.output.find("answer"), std::string::npos) << Explain(raw);
    const ProgramResult restart = RunCli({"set", "restart", "--port", nobody.DevicePath()});
    EXPECT_NE(restart.exitCode, 0) << Explain(restart);
    EXPECT_NE(restart.output.find("could not be verified"), std::string::npos) << Explain(restart);
}

// Station 0, which detection uses, and a floating bus whose 00 the adapter hears as its
// driver switches on, before each echo: the stray 00 equals the station byte. It made
// velt4410-cli decide "no echo" for the whole run, and each write's echo then passed
// as its answer, the reset "verified" with no module on the line.
TEST(EchoingAdapter, AStrayByteBeforeTheEchoAtStation0DecidesNothingWrong)
{
    SimProcess module({"--echo", "--noise-byte", "1", "--input", "24.7C"});
    ASSERT_TRUE(module.Ready()) << module.Error();
    const ProgramResult read =
        RunCli({"read", "temperature", "--address", "0", "--port", module.DevicePath(), "--json", "-v"});
    ASSERT_EQ(read.exitCode, 0) << Explain(read);
    EXPECT_NE(read.output.find("\"24.7\""), std::string::npos) << Explain(read);
    EXPECT_NE(read.errors.find("the adapter echoes what it sends"), std::string::npos) << Explain(read);
    const ProgramResult set = RunCli(
        {"set", "upper=120.5", "--address", "0", "--all-stations", "--port", module.DevicePath(), "--json"});
    EXPECT_EQ(set.exitCode, 0) << Explain(set);

    SimProcess nobody({"--echo", "--noise-byte", "1", "--drop", "1"});
    ASSERT_TRUE(nobody.Ready()) << nobody.Error();
    const ProgramResult raw = RunCli(
        {"raw", "00", "06", "00", "3C", "00", "7B", "--all-stations", "--port", nobody.DevicePath()});
    EXPECT_NE(raw.exitCode, 0) << Explain(raw);
    EXPECT_EQ(raw.output.find("answer"), std::string::npos) << Explain(raw);
    const ProgramResult reset =
        RunCli({"set", "reset-comm", "--address", "0", "--all-stations", "--port", nobody.DevicePath()});
    EXPECT_NE(reset.exitCode, 0) << Explain(reset);
    EXPECT_EQ(reset.output.find("verified"), std::string::npos) << Explain(reset);
}

// The window, an echoing adapter and no module: the reset's lone echo came back and
// the window said "复位成功". It is shown as received, and confirms nothing.
TEST(EchoingAdapter, TheWindowTakesNoLoneEchoForADoneReset)
{
    SimProcess nobody({"--echo", "--drop", "1", "--com", std::to_string(kSimCom)});
    ASSERT_TRUE(nobody.Ready()) << nobody.Error();
    e2e::ToolSession tool;
    tool.openPort(kSimCom);
    ASSERT_TRUE(tool.window.comm().PortOpen());
    tool.type("Slaveaddr", "1");
    ASSERT_TRUE(tool.clickAndAwaitReply("Command28")) << tool.window.monitorText().toStdString();
    // The receive line is the decoding's last step: any message box came before it.
    EXPECT_TRUE(tool.messages.shown.empty()) << tool.messages.shown.front().text.toStdString();
}

// [Line] Echo is the default of both programs; velt4410-cli's --echo overrides it for
// one run. The child processes share this run's settings store.
TEST(EchoingAdapter, TheSettingChoosesAndTheOptionOverridesIt)
{
    QtSettingsStore settings;
    const QString app = QString::fromUtf8(settings_keys::kAppName);
    const QString section = QString::fromUtf8(settings_keys::kSectionLine);
    const QString key = QString::fromUtf8(settings_keys::kKeyEcho);
    settings.SaveSetting(app, section, key, "off");
    struct Case {
        const char* label;
        std::vector<std::string> simOptions;
        std::vector<std::string> cliOptions;
        int code;
        std::string says; // on either output
    };
    const Case cases[] = {
        // The simulator paces its pseudo-terminal as a real line: the echo at once meets
        // the request there.
        {"the setting off: the echo met the request", {"--echo"}, {"--line-timing", "on"}, 4,
         "the request met another frame"},
        {"--echo auto over it", {"--echo"}, {"--echo", "auto"}, 0, "24.7"},
        {"--echo on, an adapter that does not echo, no module", {"--drop", "1"}, {"--echo", "on"}, 4,
         "the adapter did not echo; try --echo off"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = c.simOptions;
        options.insert(options.end(), {"--input", "24.7C"});
        SimProcess sim(options);
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        std::vector<std::string> arguments{"read", "temperature", "--port", sim.DevicePath()};
        arguments.insert(arguments.end(), c.cliOptions.begin(), c.cliOptions.end());
        const ProgramResult read = RunCli(arguments);
        EXPECT_EQ(read.exitCode, c.code) << c.label << "\n" << Explain(read);
        EXPECT_NE((read.output + read.errors).find(c.says), std::string::npos) << c.label << "\n" << Explain(read);
    }
    settings.DeleteSetting(app, section, key);
}

} // namespace
