// The echo and RS-485 direction control chosen in the assistant: told to the program
// for the links it opens, kept in the window's settings as the window reads them, and
// not changeable while a job runs.

#include "FakeConsole.h"
#include "FakePlatform.h"
#include "GatedBus.h"
#include "assistant/AssistantWindow.h"
#include "assistant/ConnectionPanel.h"
#include "assistant/DetectControl.h"
#include "assistant/LineOptionsSetting.h"
#include "assistant/ScanPanel.h"
#include "platform/qt/LinkOptionsSetting.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QSignalSpy>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

TEST(AssistantLineOptions, WhatIsSavedIsWhatTheWindowReads)
{
    for (const EchoMode echo : {EchoMode::Auto, EchoMode::On, EchoMode::Off}) {
        for (const DirectionControl direction : {DirectionControl::Auto, DirectionControl::Rts, DirectionControl::Kernel}) {
            FakeSettingsStore settings;
            LinkOptions options;
            options.echo = echo;
            options.direction = direction;
            SaveLineOptions(settings, options);
            const LinkOptions read = LinkOptionsSetting(settings);
            EXPECT_EQ(read.echo, echo) << EchoModeText(echo);
            EXPECT_EQ(read.direction, direction) << DirectionControlText(direction);
        }
    }
}

TEST(AssistantLineOptions, AChoiceIsToldAndTheLineIsFixedWhileAJobRuns)
{
    FakeClock clock;
    std::vector<fake_bus::FakeModule> modules;
    fake_bus::FakeBus bus(clock, modules);
    GatedBus gated(bus);
    FakeConsole console;
    LinkOptions given;
    given.direction = DirectionControl::Rts;
    given.rtsDelayAfter = std::chrono::microseconds(300);
    AssistantWindow window(WorkEnv{gated, clock, console}, {}, given);
    window.show();
    ConnectionPanel& connection = *window.connection();
    EXPECT_EQ(connection.directionBox()->currentData().toInt(), static_cast<int>(DirectionControl::Rts));

    QSignalSpy told(&window, &AssistantWindow::lineOptionsChanged);
    connection.echoBox()->setCurrentIndex(connection.echoBox()->findData(static_cast<int>(EchoMode::On)));
    emit connection.echoBox()->activated(connection.echoBox()->currentIndex());
    ASSERT_EQ(told.size(), 1);
    const auto options = told.front().front().value<LinkOptions>();
    EXPECT_EQ(options.echo, EchoMode::On);
    EXPECT_EQ(options.direction, DirectionControl::Rts);
    EXPECT_EQ(options.rtsDelayAfter, std::chrono::microseconds(300)); // the rest as the settings have it

    connection.portBox()->setEditText(QStringLiteral("/dev/fake0"));
    window.scan()->fromBox()->setValue(1);
    window.scan()->toBox()->setValue(1);
    QSignalSpy finished(window.scan(), &ScanPanel::scanFinished);
    ASSERT_TRUE(window.scan()->startScan());
    EXPECT_FALSE(connection.echoBox()->isEnabled());
    EXPECT_FALSE(connection.portBox()->isEnabled());
    gated.openUp();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(connection.echoBox()->isEnabled());
}

} // namespace

namespace {

// Detect: the one module on the port found at its rate, and the connection set to it.
TEST(AssistantDetect, FindsTheModulesLineAndSetsTheConnectionToIt)
{
    FakeClock clock;
    std::vector<fake_bus::FakeModule> modules(1);
    modules[0].baud = 19200;
    modules[0].address = 0; // detect asks station 0, which every module answers; the fake answers its own only
    modules[0].registers[ReadRegister("id")] = 4242;
    fake_bus::FakeBus bus(clock, modules);
    FakeConsole console;
    AssistantWindow window(WorkEnv{bus, clock, console}, {"/dev/fake0"});
    window.show();
    ConnectionPanel& connection = *window.connection();
    connection.portBox()->setEditText(QStringLiteral("/dev/fake0"));
    EXPECT_EQ(connection.busOptions().baud, 9600);

    QSignalSpy detected(window.detect(), &DetectControl::detected);
    QTest::mouseClick(window.detect()->detectButton(), Qt::LeftButton);
    ASSERT_TRUE(detected.wait(10000));
    EXPECT_EQ(connection.busOptions().baud, 19200);
    EXPECT_EQ(connection.busOptions().ports, std::vector<std::string>{"/dev/fake0"});
    EXPECT_TRUE(window.detect()->statusLabel()->text().contains(QStringLiteral("4242")))
        << window.detect()->statusLabel()->text().toStdString();
}

TEST(AssistantDetect, NothingFoundIsSaid)
{
    FakeClock clock;
    std::vector<fake_bus::FakeModule> modules;
    fake_bus::FakeBus bus(clock, modules);
    FakeConsole console;
    AssistantWindow window(WorkEnv{bus, clock, console}, {"/dev/fake0"});
    window.connection()->portBox()->setEditText(QStringLiteral("/dev/fake0"));
    QSignalSpy detected(window.detect(), &DetectControl::detected);
    ASSERT_TRUE(window.detect()->start());
    ASSERT_TRUE(detected.wait(10000));
    EXPECT_FALSE(window.detect()->statusLabel()->text().isEmpty());
    EXPECT_EQ(window.connection()->busOptions().baud, 9600);
}

} // namespace
