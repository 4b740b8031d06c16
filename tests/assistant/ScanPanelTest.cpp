// The assistant's scan, as a technician drives it: the port typed in, "Scan", the
// progress bar, the modules found in the table, and Cancel in the middle.

#include "FakeConsole.h"
#include "GatedBus.h"
#include "assistant/AssistantWindow.h"
#include "assistant/CommissionPanel.h"
#include "assistant/ConnectionPanel.h"
#include "assistant/DetectControl.h"
#include "assistant/ScanPanel.h"
#include "assistant/TrendPanel.h"
#include "assistant/Worker.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using fake_bus::FakeBus;
using fake_bus::FakeModule;

// A module at `address` with its input type, range and temperature in its registers.
FakeModule Module(int address, std::uint16_t id, std::uint16_t typeCode, const char* lower, const char* upper,
                  std::uint16_t temperatureTenths)
{
    FakeModule module;
    module.address = address;
    // Each range bound is stored the way the program would write it. PlanSet plans a write of the
    // named parameter at this address, and the planned register value lands at the register its
    // request targets, so the module holds the bound in its own register form. std::get throws
    // std::bad_variant_access if PlanSet gives anything but a PlannedWrite, so a bound it refuses
    // ends the test with an exception.
    auto holds = [&](const char* name, const char* value) {
        const auto write = std::get<PlannedWrite>(PlanSet(*FindParameter(name), value, address));
        module.registers[fake_bus::RegisterOf(write.request)] = write.registerValue;
    };
    holds("lower", lower);
    holds("upper", upper);
    // The type code, id and temperature go in raw. The temperature is in tenths, so 235 is shown
    // as 23.5 in the table.
    module.registers[ReadRegister("sensor")] = typeCode;
    module.registers[ReadRegister("id")] = id;
    module.registers[ReadRegister("temperature")] = temperatureTenths;
    return module;
}

QString Cell(ScanPanel& panel, int row, int column)
{
    // data() with no role reads Qt::DisplayRole, the text the table shows in that cell.
    return panel.modules().index(row, column).data().toString();
}

// Each test builds its own window over the fixture's fake bus, used either directly or through the
// gate that holds each request until it is released.
class AssistantScan : public ::testing::Test {
protected:
    AssistantScan()
    {
        // There are three stations, at addresses 1, 2 and 5, so a scan over a wider range also
        // meets addresses that give no answer. Type codes 16 and 66 show as K and 4~20mA in the
        // first test.
        modules = {Module(1, 4101, 16, "-10", "150", 235), Module(2, 4102, 66, "0", "100", 0),
                   Module(5, 4105, 16, "0", "1200", 1012)};
    }

    // The window with the port typed in and the range set.
    void open(LinkOpener& links, int from, int to)
    {
        // The port list holds COM1, but the port box is then edited to /dev/fake0, the text each
        // found row carries in its first column. The window gets whichever opener the test passes:
        // the plain bus, or the gated one for tests that must stop a scan midway.
        window = std::make_unique<AssistantWindow>(WorkEnv{links, clock, console}, std::vector<std::string>{"COM1"});
        window->show();
        window->connection()->portBox()->setEditText(QStringLiteral("/dev/fake0"));
        window->scan()->fromBox()->setValue(from);
        window->scan()->toBox()->setValue(to);
    }

    ~AssistantScan() override
    {
        // The gate is opened before the window goes, so no request is left held at the gate while
        // the window and its work are torn down.
        gated.openUp();
        window.reset();
    }

    FakeClock clock;
    std::vector<FakeModule> modules;
    // Members are built in declaration order: the bus needs the clock and the module list before
    // it, and the gate wraps the bus. The bus keeps the fixture's vector itself, so a change a
    // test makes to modules before open, such as clearing it, is what the scan meets.
    FakeBus bus{clock, modules};
    GatedBus gated{bus};
    FakeConsole console;
    std::unique_ptr<AssistantWindow> window;
};

TEST_F(AssistantScan, AScanOfThreeModulesFillsTheTable)
{
    // The plain bus answers at once, and the scan runs over addresses 1 to 8.
    open(bus, 1, 8);
    ScanPanel& panel = *window->scan();
    QSignalSpy finished(&panel, &ScanPanel::scanFinished);
    QTest::mouseClick(panel.scanButton(), Qt::LeftButton);
    // Straight after the click the scan is running: Scan is off and Cancel is on until it ends.
    EXPECT_FALSE(panel.scanButton()->isEnabled());
    EXPECT_TRUE(panel.cancelButton()->isEnabled());
    ASSERT_TRUE(finished.wait(10000));

    // Rows come in address order. Addresses 3, 4, 6, 7 and 8 have no module and leave no row.
    ASSERT_EQ(panel.modules().rowCount(), 3);
    // The columns are port, address, id, input type, the range as lower ~ upper, and the
    // temperature from its tenths, so 1012 is 101.2.
    const std::vector<std::vector<QString>> expected{
        {"/dev/fake0", "1", "4101", "K", "-10 ~ 150", "23.5"},
        {"/dev/fake0", "2", "4102", "4~20mA", "0 ~ 100", "0"},
        {"/dev/fake0", "5", "4105", "K", "0 ~ 1200", "101.2"},
    };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < ModulesModel::ColumnCount; ++column)
            EXPECT_EQ(Cell(panel, row, column), expected[row][column]) << "row " << row << ", column " << column;
    }
    // The bar counts the addresses asked, so a finished scan of 1 to 8 stands at 8 of 8.
    EXPECT_EQ(panel.progressBar()->value(), 8);
    EXPECT_EQ(panel.progressBar()->maximum(), 8);
    // The status names how many stations answered, here 3.
    EXPECT_TRUE(panel.statusLabel()->text().contains(QStringLiteral("3"))) << panel.statusLabel()->text().toStdString();
    // A row the table makes current reads that module's parameters: the scan can
    // start again once that is done.
    QTRY_VERIFY_WITH_TIMEOUT(!window->worker().busy(), 10000);
    EXPECT_TRUE(panel.scanButton()->isEnabled());
    EXPECT_FALSE(panel.cancelButton()->isEnabled());
    // To look at: the window with the modules found.
    window->grab().save(QStringLiteral(VELT_SCREENSHOT_DIR "/assistant_scan.png"));
}

TEST_F(AssistantScan, ScansAtTheLineChosen)
{
    // Every module is set to 19200 and the baud box is set to match. The first request the bus
    // hears must carry that baud, which shows the chosen line reached the bus.
    for (FakeModule& module : modules)
        module.baud = 19200;
    open(bus, 1, 2);
    window->connection()->baudBox()->setCurrentText(QStringLiteral("19200"));
    QSignalSpy finished(window->scan(), &ScanPanel::scanFinished);
    QTest::mouseClick(window->scan()->scanButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(window->scan()->modules().rowCount(), 2);
    ASSERT_FALSE(bus.heard.empty());
    EXPECT_EQ(bus.heard.front().baud, 19200);
}

TEST_F(AssistantScan, NothingFoundIsSaidInWords)
{
    // The list is cleared before open, so the bus, which keeps this vector, has no station to
    // answer.
    modules.clear();
    open(bus, 1, 3);
    QSignalSpy finished(window->scan(), &ScanPanel::scanFinished);
    QTest::mouseClick(window->scan()->scanButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(window->scan()->modules().rowCount(), 0);
    // The status states the empty result in words, with the bounds of the range.
    EXPECT_TRUE(window->scan()->statusLabel()->text().contains(QStringLiteral("no station answered from 1 to 3")))
        << window->scan()->statusLabel()->text().toStdString();
}

TEST_F(AssistantScan, CancelMidScanStopsItAndShowsWhatWasFound)
{
    // The scan goes through the gate, and with 247 addresses it cannot end before Cancel.
    open(gated, 1, 247);
    ScanPanel& panel = *window->scan();
    QSignalSpy finished(&panel, &ScanPanel::scanFinished);
    QTest::mouseClick(panel.scanButton(), Qt::LeftButton);

    // One request may pass, address 1's. waiting counts the requests that have reached the gate so
    // far, so 2 means address 2's request is now held there.
    gated.gate.release(1);
    QTRY_COMPARE_WITH_TIMEOUT(gated.waiting.load(), 2, 10000); // address 2 is being asked
    // One address is done, and the maximum is the whole range.
    QTRY_COMPARE_WITH_TIMEOUT(panel.progressBar()->value(), 1, 10000);
    EXPECT_EQ(panel.progressBar()->maximum(), 247);
    QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
    // Cancel turns itself off at once, while the held exchange is still open.
    EXPECT_FALSE(panel.cancelButton()->isEnabled());
    gated.gate.release(); // the exchange in progress ends
    ASSERT_TRUE(finished.wait(10000));

    // heard holds only the two address requests: the held one ends, and no address after 2 is
    // asked.
    EXPECT_EQ(bus.heard.size(), 2u); // addresses 1 and 2; nothing after the Cancel
    // The stations that answered, without the details that a Cancel leaves unread.
    ASSERT_EQ(panel.modules().rowCount(), 2);
    // Row 1 is address 2, found by its id. Its input type was never read and stays empty.
    EXPECT_EQ(Cell(panel, 1, ModulesModel::Address), "2");
    EXPECT_EQ(Cell(panel, 1, ModulesModel::Id), "4102");
    EXPECT_EQ(Cell(panel, 1, ModulesModel::InputType), "");
    // The reads a Cancel left unsent are said in the window's words: a terminal's
    // Ctrl-C is not the window's.
    EXPECT_EQ(panel.modules().index(1, ModulesModel::Id).data(Qt::ToolTipRole).toString(), "已取消");
    for (int row = 0; row < panel.modules().rowCount(); ++row) {
        for (int column = 0; column < ModulesModel::ColumnCount; ++column) {
            for (int role : {Qt::DisplayRole, Qt::ToolTipRole}) {
                const QString text = panel.modules().index(row, column).data(role).toString();
                EXPECT_FALSE(text.contains(QStringLiteral("Ctrl-C"))) << text.toStdString();
            }
        }
    }
    EXPECT_FALSE(panel.statusLabel()->text().contains(QStringLiteral("Ctrl-C")));
    gated.openUp();
    QTRY_VERIFY_WITH_TIMEOUT(!window->worker().busy(), 10000); // a row made current is read
    EXPECT_TRUE(panel.scanButton()->isEnabled());
    EXPECT_FALSE(panel.statusLabel()->text().isEmpty());
}

TEST_F(AssistantScan, EveryControlHasAnAccessibleName)
{
    open(bus, 1, 1);
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // qobject_cast matches subclasses too, so any widget built on one of these five kinds must
        // carry an accessible name. Labels and other widgets are not checked.
        const bool control = qobject_cast<QComboBox*>(widget) || qobject_cast<QSpinBox*>(widget) ||
                             qobject_cast<QPushButton*>(widget) || qobject_cast<QTableView*>(widget) ||
                             qobject_cast<QProgressBar*>(widget);
        if (control)
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->metaObject()->className();
    }
}

} // namespace

namespace {

// One job at a time: while a scan runs, the other pages cannot start theirs.
TEST(AssistantOneJobAtATime, WhileAScanRunsTheOtherPagesWait)
{
    FakeClock clock;
    std::vector<FakeModule> modules;
    FakeBus bus(clock, modules);
    GatedBus gated(bus);
    FakeConsole console;
    // The window runs on the gated bus with no port list. Nothing passes the gate until openUp, so
    // the scan started below stays running through every check in between.
    AssistantWindow window(WorkEnv{gated, clock, console}, {});
    window.show();
    window.connection()->portBox()->setEditText(QStringLiteral("/dev/fake0"));
    window.scan()->toBox()->setValue(1);
    // Choosing a module for the trend enables its Start while the window is idle, the baseline the
    // checks below compare with.
    window.trend()->setModule("/dev/fake0", 1);
    ASSERT_TRUE(window.trend()->startButton()->isEnabled());

    QSignalSpy finished(window.scan(), &ScanPanel::scanFinished);
    // startScan gives true for a scan that starts. From then on each other page's button is off,
    // and their own starts, start() and openFile(), give false.
    ASSERT_TRUE(window.scan()->startScan());
    EXPECT_FALSE(window.trend()->startButton()->isEnabled());
    EXPECT_FALSE(window.detect()->detectButton()->isEnabled());
    EXPECT_FALSE(window.commission()->openButton()->isEnabled());
    EXPECT_FALSE(window.detect()->start());
    EXPECT_FALSE(window.commission()->openFile(QStringLiteral("any.ini")));
    // Once the gate opens the scan ends, and each page's button comes back.
    gated.openUp();
    ASSERT_TRUE(finished.wait(10000));

    EXPECT_TRUE(window.trend()->startButton()->isEnabled());
    EXPECT_TRUE(window.detect()->detectButton()->isEnabled());
    EXPECT_TRUE(window.commission()->openButton()->isEnabled());
}

} // namespace
