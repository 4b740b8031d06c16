// The trend page: a module chosen in the scan's table is watched on the worker's
// thread, its readings drawn once a second of the clock, and Stop ends the watch.

#include "FakeConsole.h"
#include "GatedBus.h"
#include "assistant/AssistantWindow.h"
#include "assistant/ConnectionPanel.h"
#include "assistant/ParametersPanel.h"
#include "assistant/ScanPanel.h"
#include "assistant/TrendChart.h"
#include "assistant/TrendPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using fake_bus::FakeBus;
using fake_bus::FakeModule;

TEST(AssistantTrend, TheModuleChosenInTheScanIsWatchedUntilStop)
{
    FakeClock clock;
    std::vector<FakeModule> modules(2);
    modules[1].address = 7;
    modules[1].registers[ReadRegister("temperature")] = 235;
    FakeBus bus(clock, modules);
    GatedBus gated(bus);
    FakeConsole console;
    AssistantWindow window(WorkEnv{gated, clock, console}, {});
    window.show();
    window.connection()->portBox()->setEditText(QStringLiteral("/dev/fake0"));
    window.scan()->fromBox()->setValue(6);
    window.scan()->toBox()->setValue(7);
    gated.openUp();

    QSignalSpy scanned(window.scan(), &ScanPanel::scanFinished);
    ASSERT_TRUE(window.scan()->startScan());
    ASSERT_TRUE(scanned.wait(10000));
    ASSERT_EQ(window.scan()->modules().rowCount(), 1);
    TrendPanel& trend = *window.trend();
    EXPECT_FALSE(trend.startButton()->isEnabled());
    QSignalSpy parametersRead(window.parameters(), &ParametersPanel::read);
    window.scan()->table()->selectionModel()->setCurrentIndex(window.scan()->modules().index(0, 0),
                                                              QItemSelectionModel::SelectCurrent);
    ASSERT_TRUE(parametersRead.wait(10000)); // choosing a module reads its parameters first
    ASSERT_TRUE(trend.startButton()->isEnabled());

    // The gate again: each round of the watch is one request, let through by the test.
    gated.gate.acquire(gated.gate.available());
    QSignalSpy stopped(&trend, &TrendPanel::stopped);
    const int requestsBefore = gated.waiting.load();
    QTest::mouseClick(trend.startButton(), Qt::LeftButton);
    EXPECT_TRUE(trend.stopButton()->isEnabled());
    gated.gate.release(5); // the module's type (what the trend follows), then four rounds
    QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(trend.chart()->samples().size()), 4, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(gated.waiting.load(), requestsBefore + 6, 10000); // the fifth round is asking
    QTest::mouseClick(trend.stopButton(), Qt::LeftButton);
    gated.gate.release(); // the exchange in progress ends, and its round is whole: drawn
    ASSERT_TRUE(stopped.wait(10000));

    const std::vector<TrendSample>& samples = trend.chart()->samples();
    ASSERT_EQ(samples.size(), 5u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_DOUBLE_EQ(samples[i].seconds, static_cast<double>(i)) << i; // once a second of the clock
        EXPECT_DOUBLE_EQ(samples[i].value, 23.5) << i;
    }
    EXPECT_EQ(gated.waiting.load(), requestsBefore + 6); // no request after the Stop
    EXPECT_EQ(bus.heard.back().frame[0], 7); // the chosen module's address
    EXPECT_TRUE(trend.startButton()->isEnabled());
    EXPECT_FALSE(trend.stopButton()->isEnabled());
    gated.openUp();
}

TEST(AssistantTrend, TheTimeWindowAndPauseReachTheChart)
{
    FakeClock clock;
    std::vector<FakeModule> modules;
    FakeBus bus(clock, modules);
    FakeConsole console;
    AssistantWindow window(WorkEnv{bus, clock, console}, {});
    TrendPanel& trend = *window.trend();
    trend.windowBox()->setCurrentIndex(trend.windowBox()->findData(300));
    EXPECT_EQ(trend.chart()->window(), 300);
    trend.pauseBox()->setChecked(true);
    EXPECT_TRUE(trend.chart()->paused());
}

// velt4410-assistant --port PORT --trend ADDRESS: the port chosen, the trend page shown,
// that module watched at once, with no scan before.
TEST(AssistantTrend, AModuleNamedAtTheStartIsWatchedAtOnce)
{
    FakeClock clock;
    std::vector<FakeModule> modules(1);
    modules[0].address = 9;
    modules[0].registers[ReadRegister("temperature")] = -125;
    FakeBus bus(clock, modules);
    FakeConsole console;
    AssistantWindow window(WorkEnv{bus, clock, console}, {});
    window.show();
    ASSERT_TRUE(window.watchModule("/dev/fake0", 9));
    EXPECT_EQ(window.connection()->portBox()->currentText(), QStringLiteral("/dev/fake0"));
    EXPECT_TRUE(window.trend()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(window.trend()->chart()->samples().size() >= 2, 10000);
    EXPECT_DOUBLE_EQ(window.trend()->chart()->samples().front().value, -12.5);
    EXPECT_EQ(bus.heard.back().frame[0], 9);
    QSignalSpy stopped(window.trend(), &TrendPanel::stopped);
    window.trend()->stop();
    ASSERT_TRUE(stopped.wait(10000));
}

} // namespace
