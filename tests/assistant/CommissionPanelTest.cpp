// The commissioning plan: a fleet file or a profile opened, each module read on the
// worker's thread, and per module what each parameter is now, will be and is written;
// nothing written to any module.

#include "FakeConsole.h"
#include "RecordLines.h"
#include "GatedBus.h"
#include "TempFolder.h"
#include "assistant/AssistantWindow.h"
#include "assistant/CommissionPanel.h"
#include "assistant/ConnectionPanel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using fake_bus::FakeBus;
using fake_bus::FakeModule;

class AssistantCommissionPlan : public TempFolderTest {
protected:
    AssistantCommissionPlan() : TempFolderTest("velt-assistant-plan-")
    {
        modules.resize(2);
        modules[1].address = 2;
        // B holds the upper limit the profile asks for already.
        const auto upper = std::get<PlannedWrite>(PlanSet(*FindParameter("upper"), "150", 2));
        modules[1].registers[fake_bus::RegisterOf(upper.request)] = upper.registerValue;
    }
    ~AssistantCommissionPlan() override { window.reset(); }

    // The temporary stream writes the text into the temp folder and closes at the end of the
    // statement.
    void write(const std::string& name, const std::string& text) { std::ofstream(pathOf(name)) << text; }

    // Opens the file in the window's Commission page and waits for the plan.
    bool plan(const std::string& name)
    {
        // Each call builds a new window on the fake bus. The address box is set to 2, the address
        // a lone profile is planned for.
        window = std::make_unique<AssistantWindow>(WorkEnv{bus, clock, console}, std::vector<std::string>{});
        window->show();
        window->connection()->portBox()->setEditText(QStringLiteral("/dev/fake0"));
        window->commission()->addressBox()->setValue(2);
        QSignalSpy planned(window->commission(), &CommissionPanel::planned);
        // If openFile returns false, the file was refused and no plan will come, so the planned
        // signal is not awaited.
        if (!window->commission()->openFile(QString::fromStdString(pathOf(name))))
            return false;
        return planned.wait(10000);
    }

    // This returns every cell's display text, column by column up to ColumnCount.
    std::vector<std::vector<QString>> shown()
    {
        PlanModel& model = window->commission()->plan();
        std::vector<std::vector<QString>> rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            rows.emplace_back();
            for (int column = 0; column < PlanModel::ColumnCount; ++column)
                rows.back().push_back(model.index(row, column).data().toString());
        }
        return rows;
    }

    FakeClock clock;
    std::vector<FakeModule> modules;
    // The bus is built from clock and modules, so they are declared before it.
    FakeBus bus{clock, modules};
    FakeConsole console;
    std::unique_ptr<AssistantWindow> window;
};

TEST_F(AssistantCommissionPlan, AFleetShowsEachModulesNowWillBeAndWrittenAndWritesNothing)
{
    write("tx.ini", "upper = 150\noffset = 1.26\n");
    write("fleet.ini", "[A]\nport = /dev/fake0\naddress = 1\nprofile = tx.ini\n"
                       "[B]\nport = /dev/fake0\naddress = 2\nprofile = tx.ini\n");
    ASSERT_TRUE(plan("fleet.ini")) << window->commission()->statusLabel()->text().toStdString();

    const QString upper = QStringLiteral("物理量设置 上限");
    const QString offset = QStringLiteral("偏移值设置(-12.8-12.7)");
    const std::vector<std::vector<QString>> expected{
        {"A", upper, "0", "150", "150", ""},
        {"A", offset, "0", "1.26", "1.3", ""}, // the module holds tenths: 1.26 is written as 1.3
        {"B", upper, "150", "150", QStringLiteral("（不变）"), ""},
        {"B", offset, "0", "1.26", "1.3", ""},
    };
    EXPECT_EQ(shown(), expected);
    // Planning only reads, so the fake bus recorded no write.
    EXPECT_TRUE(bus.writes.empty());
    // The Written cell of A's offset shows the rounded 1.3, and its tooltip still carries the 1.26
    // that was asked for.
    const QModelIndex offsetWritten = window->commission()->plan().index(1, PlanModel::Written);
    EXPECT_TRUE(offsetWritten.data(Qt::ToolTipRole).toString().contains(QStringLiteral("1.26")));
}

TEST_F(AssistantCommissionPlan, AProfileGoesToTheAddressGivenOnTheConnectionsPort)
{
    write("tx.ini", "lower = -10\n");
    // A profile, unlike a fleet, goes to the commission's address on the connection's port, and
    // its module is shown as port @ address.
    ASSERT_TRUE(plan("tx.ini"));
    const std::vector<std::vector<QString>> expected{
        {"/dev/fake0 @2", QStringLiteral("物理量设置 下限"), "0", "-10", "-10", ""}};
    EXPECT_EQ(shown(), expected);
    EXPECT_TRUE(bus.writes.empty());
}

TEST_F(AssistantCommissionPlan, AModuleThatDoesNotAnswerShowsWhyInItsRow)
{
    write("tx.ini", "upper = 150\n");
    // Address 9 matches no fake module, so reading A fails and its Written cell says why.
    write("fleet.ini", "[A]\nport = /dev/fake0\naddress = 9\nprofile = tx.ini\n");
    ASSERT_TRUE(plan("fleet.ini"));
    const auto rows = shown();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][PlanModel::Module], "A");
    EXPECT_TRUE(rows[0][PlanModel::Written].startsWith(QStringLiteral("失败："))) << rows[0][4].toStdString();
}

TEST_F(AssistantCommissionPlan, AFileWithProblemsIsRefusedBeforeAnythingIsRead)
{
    // An unknown parameter makes openFile refuse the whole file, so the bus heard nothing and no
    // row was made.
    write("tx.ini", "upper = 150\nno-such-parameter = 1\n");
    EXPECT_FALSE(plan("tx.ini"));
    EXPECT_TRUE(window->commission()->statusLabel()->text().contains(QStringLiteral("no-such-parameter")))
        << window->commission()->statusLabel()->text().toStdString();
    EXPECT_TRUE(bus.heard.empty());
    EXPECT_EQ(window->commission()->plan().rowCount(), 0);
}

TEST_F(AssistantCommissionPlan, ApplyWritesThePlanVerifiedAndKeepsTheRecord)
{
    write("tx.ini", "upper = 150\noffset = 1.26\n");
    write("fleet.ini", "[A]\nport = /dev/fake0\naddress = 1\nprofile = tx.ini\n"
                       "[B]\nport = /dev/fake0\naddress = 2\nprofile = tx.ini\n");
    ASSERT_TRUE(plan("fleet.ini"));
    CommissionPanel& panel = *window->commission();
    // The record file defaults to the fleet file's name with a .jsonl extension, in the same
    // folder.
    EXPECT_EQ(panel.recordBox()->text().toStdString(), pathOf("fleet.jsonl"));
    ASSERT_TRUE(panel.applyButton()->isEnabled());

    QSignalSpy applied(&panel, &CommissionPanel::applied);
    QTest::mouseClick(panel.applyButton(), Qt::LeftButton);
    ASSERT_TRUE(applied.wait(10000));

    // A's upper and offset, B's offset: B held its upper already.
    EXPECT_EQ(bus.writes.size(), 3u);
    const QString upper = QStringLiteral("物理量设置 上限");
    const QString offset = QStringLiteral("偏移值设置(-12.8-12.7)");
    const QString unchanged = QStringLiteral("（不变）");
    const std::vector<std::vector<QString>> expected{
        {"A", upper, "0", "150", "150", "verified"},
        {"A", offset, "0", "1.26", "1.3", "verified"},
        {"B", upper, "150", "150", unchanged, "verified"},
        {"B", offset, "0", "1.26", "1.3", "verified"},
    };
    EXPECT_EQ(shown(), expected);
    const std::vector<Json> lines = RecordLines<Json>(pathOf("fleet.jsonl"));
    ASSERT_EQ(lines.size(), 4u); // each module's intent and result
    EXPECT_EQ(lines[1]["entry"], "result");
    EXPECT_EQ(lines[1]["result"], "verified");
    // B's result entry, the fourth line, lists only offset as written.
    EXPECT_EQ(lines[3]["written"], Json::array({"offset"}));
    EXPECT_TRUE(panel.statusLabel()->text().contains(QStringLiteral("fleet.jsonl")));
}

TEST_F(AssistantCommissionPlan, CancelDuringApplyStopsAfterTheExchangeInProgress)
{
    write("tx.ini", "upper = 150\noffset = 1.26\n");
    write("fleet.ini", "[A]\nport = /dev/fake0\naddress = 1\nprofile = tx.ini\n"
                       "[B]\nport = /dev/fake0\naddress = 2\nprofile = tx.ini\n");
    // The window is built on the gated bus here, instead of through plan(), so the gate can hold
    // requests.
    GatedBus gated(bus);
    window = std::make_unique<AssistantWindow>(WorkEnv{gated, clock, console}, std::vector<std::string>{});
    window->show();
    CommissionPanel& panel = *window->commission();
    // The gate is opened so the planning reads pass. Before Apply, every free permit is taken
    // back, which closes it again.
    gated.openUp();
    QSignalSpy planned(&panel, &CommissionPanel::planned);
    ASSERT_TRUE(panel.openFile(QString::fromStdString(pathOf("fleet.ini"))));
    ASSERT_TRUE(planned.wait(10000));

    // One request at a time, until A's offset write waits at the gate.
    gated.gate.acquire(gated.gate.available());
    QSignalSpy applied(&panel, &CommissionPanel::applied);
    // let counts the requests that have reached the gate so far, and each step waits for one more.
    int let = gated.waiting.load();
    ASSERT_TRUE(panel.apply());
    // Each of at most 40 steps waits for one more held request and lets queued events reach the
    // status label. It stops when A's offset write is the one held, and otherwise releases a
    // single permit.
    for (int i = 0; i < 40; ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(gated.waiting.load(), let + 1, 10000); // a request waits at the gate
        QCoreApplication::processEvents();                                // what was told before it
        if (panel.statusLabel()->text() == QStringLiteral("A：writing offset"))
            break;
        gated.gate.release();
        ++let;
    }
    ASSERT_EQ(panel.statusLabel()->text(), QStringLiteral("A：writing offset")); // its write waits at the gate
    // Cancel is pressed while the offset write is held. Opening the gate lets that exchange finish
    // and be read back, and nothing further is sent.
    QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
    gated.openUp(); // the write in progress ends, and is read back
    ASSERT_TRUE(applied.wait(10000));

    EXPECT_EQ(bus.writes.size(), 2u); // A's upper and offset; nothing to B
    // A's two writes, read back; B, never read, one row saying why.
    const auto rows = shown();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][PlanModel::Written], "150");
    EXPECT_EQ(rows[1][PlanModel::Written], "1.3");
    EXPECT_EQ(rows[2][PlanModel::Module], "B");
    EXPECT_TRUE(rows[2][PlanModel::Result].startsWith(QStringLiteral("interrupted"))) << rows[2][5].toStdString();
    // A was cut short in its middle; B never began. The window's words, not a terminal's.
    EXPECT_EQ(panel.progress().stateOf("A"), ModuleState::Failed);
    EXPECT_EQ(panel.progress().stateOf("B"), ModuleState::NotStarted);
    for (const auto& row : rows) {
        for (const QString& text : row)
            EXPECT_FALSE(text.contains(QStringLiteral("Ctrl-C"))) << text.toStdString();
    }
    const std::vector<Json> lines = RecordLines<Json>(pathOf("fleet.jsonl"));
    ASSERT_EQ(lines.size(), 2u); // A's intent and result; B never started
    EXPECT_EQ(lines[1]["written"], Json::array({"upper", "offset"}));
    // The window is destroyed here because gated is a local that goes away before the fixture's
    // window would, and the window uses it.
    gated.openUp();
    window.reset();
}

// While Apply runs, each module is waiting, being written, then done or failed, in
// turn: B, which answered for the plan, is gone when its turn comes.
TEST_F(AssistantCommissionPlan, ApplyShowsEachModulesStateInTurnAndTheOneThatFailed)
{
    // A third module at address 3 serves C.
    modules.resize(3);
    modules[2].address = 3;
    write("tx.ini", "offset = 1.26\n");
    write("fleet.ini", "[A]\nport = /dev/fake0\naddress = 1\nprofile = tx.ini\n"
                       "[B]\nport = /dev/fake0\naddress = 2\nprofile = tx.ini\n"
                       "[C]\nport = /dev/fake0\naddress = 3\nprofile = tx.ini\n");
    ASSERT_TRUE(plan("fleet.ini"));
    CommissionPanel& panel = *window->commission();
    // B moves after planning, so it answered for the plan but does not answer during Apply.
    modules[1].address = 40; // B no longer answers
    std::vector<std::pair<QString, ModuleState>> told;
    QObject::connect(&panel.progress(), &ModuleProgressModel::stateChanged, &panel,
                     [&](const QString& module, ModuleState state) { told.emplace_back(module, state); });
    QSignalSpy applied(&panel, &CommissionPanel::applied);
    ASSERT_TRUE(panel.apply());
    // The progress table is visible within the panel as soon as Apply starts, with every module
    // waiting.
    EXPECT_TRUE(panel.progressTable()->isVisibleTo(&panel)); // on its page, whichever page is shown
    ASSERT_EQ(panel.progress().rowCount(), 3);
    for (const char* module : {"A", "B", "C"})
        EXPECT_EQ(panel.progress().stateOf(module), ModuleState::Waiting) << module;
    ASSERT_TRUE(applied.wait(10000));

    const auto of = [&](const QString& module) {
        std::vector<ModuleState> states;
        for (const auto& [name, state] : told) {
            if (name == module)
                states.push_back(state);
        }
        return states;
    };
    EXPECT_EQ(of("A"), (std::vector<ModuleState>{ModuleState::Writing, ModuleState::Done}));
    // Only B's last state is checked, so whether it passes through Writing before failing is left
    // open.
    EXPECT_EQ(of("B").back(), ModuleState::Failed);
    EXPECT_EQ(of("C"), (std::vector<ModuleState>{ModuleState::Writing, ModuleState::Done}));
    // In turn: C began once B had failed.
    const auto at = [&](const QString& module, ModuleState state) {
        // This is the position, in report order, of a module's first report of that state. A pair
        // never reported gives told.size().
        return std::find(told.begin(), told.end(), std::make_pair(module, state)) - told.begin();
    };
    EXPECT_LT(at("B", ModuleState::Failed), at("C", ModuleState::Writing));
    const QStringList states{panel.progress().index(0, ModuleProgressModel::State).data().toString(),
                             panel.progress().index(1, ModuleProgressModel::State).data().toString(),
                             panel.progress().index(2, ModuleProgressModel::State).data().toString()};
    EXPECT_EQ(states, (QStringList{"完成", "失败", "完成"}));
    // B's row says what failed.
    EXPECT_FALSE(panel.progress().index(1, ModuleProgressModel::Doing).data().toString().isEmpty());
}

TEST_F(AssistantCommissionPlan, ARecordFileThatCannotBeOpenedWritesNothing)
{
    write("tx.ini", "upper = 150\n");
    ASSERT_TRUE(plan("tx.ini"));
    CommissionPanel& panel = *window->commission();
    panel.recordBox()->setText(QString::fromStdString(pathOf("no-such-folder/records.jsonl")));
    // apply refuses when the record file cannot be opened, before any write, and the path appears
    // in the status.
    EXPECT_FALSE(panel.apply());
    EXPECT_TRUE(bus.writes.empty());
    EXPECT_TRUE(panel.statusLabel()->text().contains(QStringLiteral("no-such-folder")));
}

} // namespace
