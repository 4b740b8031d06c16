// The modules table kept live while it is shown: each row read again in turn, every
// couple of seconds of the page's timer (a virtual clock here), only while no other
// job runs; a module that stops answering says so, and a refresh never holds up or
// refuses a job started meanwhile. On the fake bus.

#include "FakeConsole.h"
#include "GatedBus.h"
#include "VirtualClock.h"
#include "assistant/AssistantWindow.h"
#include "assistant/ConnectionPanel.h"
#include "assistant/ParametersPanel.h"
#include "assistant/ScanPanel.h"
#include "assistant/TrendPanel.h"
#include "assistant/Worker.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using fake_bus::FakeBus;
using fake_bus::FakeModule;

class LiveModulesTest : public testing::Test {
protected:
    LiveModulesTest() : modules(2), bus(clock, modules), gated(bus)
    {
        modules[0].address = 6;
        modules[1].address = 7;
        modules[0].registers[ReadRegister("temperature")] = 235;
        modules[1].registers[ReadRegister("temperature")] = 240;
        window.show();
        window.connection()->portBox()->setEditText(QStringLiteral("/dev/fake0"));
        window.scan()->fromBox()->setValue(6);
        window.scan()->toBox()->setValue(7);
        gated.openUp();
        QSignalSpy scanned(window.scan(), &ScanPanel::scanFinished);
        EXPECT_TRUE(window.scan()->startScan());
        EXPECT_TRUE(scanned.wait(10000));
        EXPECT_EQ(window.scan()->modules().rowCount(), 2);
        window.scan()->useRefreshTimer(ticks.createTimer());
    }
    ~LiveModulesTest() override { gated.openUp(); }

    QString temperatureOf(int row)
    {
        ModulesModel& model = window.scan()->modules();
        return model.data(model.index(row, ModulesModel::Temperature)).toString();
    }

    // The page's timer ticks once; the refresh it starts ends. Its row.
    int refreshed()
    {
        QSignalSpy ended(window.scan(), &ScanPanel::refreshEnded);
        ticks.advance(ScanPanel::kRefreshMs);
        EXPECT_TRUE(ended.wait(10000));
        return ended.isEmpty() ? -1 : ended.front().front().toInt();
    }

    void closeGate() { gated.gate.acquire(gated.gate.available()); }

    FakeClock clock;
    std::vector<FakeModule> modules;
    FakeBus bus;
    GatedBus gated;
    FakeConsole console;
    VirtualClock ticks;
    AssistantWindow window{WorkEnv{gated, clock, console}, {}};
};

TEST_F(LiveModulesTest, EachRowIsReadAgainInTurnAndASilentModuleSaysSo)
{
    EXPECT_EQ(temperatureOf(0), QStringLiteral("23.5"));
    modules[1].registers[ReadRegister("temperature")] = 250;
    EXPECT_EQ(refreshed(), 0);
    EXPECT_EQ(refreshed(), 1);
    EXPECT_EQ(temperatureOf(1), QStringLiteral("25"));

    modules[0].silent = true;
    EXPECT_EQ(refreshed(), 0);
    EXPECT_EQ(temperatureOf(0), QStringLiteral("无应答")); // not its old value as current
    ModulesModel& model = window.scan()->modules();
    EXPECT_FALSE(model.data(model.index(0, ModulesModel::Temperature), Qt::ToolTipRole).toString().isEmpty());
    EXPECT_EQ(temperatureOf(1), QStringLiteral("25"));

    modules[0].silent = false;
    EXPECT_EQ(refreshed(), 1);
    EXPECT_EQ(refreshed(), 0);
    EXPECT_EQ(temperatureOf(0), QStringLiteral("23.5"));
    EXPECT_FALSE(model.data(model.index(0, ModulesModel::Temperature), Qt::ToolTipRole).isValid());
}

TEST_F(LiveModulesTest, NoRefreshWhileAnotherJobRunsOrThePageIsHidden)
{
    closeGate();
    const int before = gated.waiting.load();
    QSignalSpy ended(window.scan(), &ScanPanel::refreshEnded);
    QSignalSpy read(window.parameters(), &ParametersPanel::read);
    ASSERT_TRUE(window.parameters()->setModule("/dev/fake0", 6));
    QTRY_COMPARE_WITH_TIMEOUT(gated.waiting.load(), before + 1, 10000); // the parameters' read, at the gate
    ticks.advance(5 * ScanPanel::kRefreshMs);
    EXPECT_FALSE(window.scan()->refreshNext());
    gated.openUp();
    ASSERT_TRUE(read.wait(10000));
    EXPECT_TRUE(ended.isEmpty());

    auto* pages = window.findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    pages->setCurrentWidget(window.trend());
    const std::size_t heard = bus.heard.size();
    ticks.advance(5 * ScanPanel::kRefreshMs);
    EXPECT_FALSE(window.scan()->refreshNext());
    QCoreApplication::processEvents();
    EXPECT_EQ(bus.heard.size(), heard);
    EXPECT_TRUE(ended.isEmpty());
}

TEST_F(LiveModulesTest, AJobStartedDuringARefreshRunsOnceTheExchangeInProgressEnds)
{
    closeGate();
    const int before = gated.waiting.load();
    QSignalSpy ended(window.scan(), &ScanPanel::refreshEnded);
    ticks.advance(ScanPanel::kRefreshMs);
    QTRY_COMPARE_WITH_TIMEOUT(gated.waiting.load(), before + 1, 10000); // the refresh's read, at the gate
    EXPECT_TRUE(window.worker().idleRunning());
    EXPECT_FALSE(window.worker().busy()); // nothing to refuse a job

    QSignalSpy read(window.parameters(), &ParametersPanel::read);
    ASSERT_TRUE(window.parameters()->setModule("/dev/fake0", 7)); // not refused
    const std::size_t heard = bus.heard.size();
    gated.gate.release(); // the refresh's exchange ends; the refresh gives way
    QTRY_COMPARE_WITH_TIMEOUT(gated.waiting.load(), before + 2, 10000); // the parameters' first read
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    EXPECT_EQ(temperatureOf(0), QStringLiteral("23.5")); // given way: the row neither confirmed nor denied
    gated.openUp();
    ASSERT_TRUE(read.wait(10000));
    ASSERT_GE(bus.heard.size(), heard + 2);
    EXPECT_EQ(bus.heard[heard].frame[0], 6);     // the refresh's one exchange
    EXPECT_EQ(bus.heard[heard + 1].frame[0], 7); // then the parameters' module, not the refresh's next read
}

} // namespace
