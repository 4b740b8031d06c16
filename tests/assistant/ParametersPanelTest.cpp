// The parameters page: the chosen module's parameters read by the window's captions,
// a typed value shown as it is written, and the write verified by reading it back.

#include "FakeConsole.h"
#include "GatedBus.h"
#include "assistant/AssistantWindow.h"
#include "assistant/ConnectionPanel.h"
#include "assistant/ParametersPanel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using fake_bus::FakeBus;
using fake_bus::FakeModule;

// One module at station 3 on the plain fake bus. Members are built in declaration order, so the
// clock and modules exist before the bus that refers to them, and the bus exists before the window
// that uses it.
struct ParametersBench {
    ParametersBench()
    {
        modules[0].address = 3;
        // The raw value 235, read under the tenths caption, is shown as 23.5.
        modules[0].registers[ReadRegister("temperature")] = 235;
        window.show();
        window.connection()->portBox()->setEditText(QStringLiteral("/dev/fake0"));
    }
    ParametersPanel& panel() { return *window.parameters(); }
    // Finds the row whose first column holds the caption and returns its second column. "(no row)"
    // makes a missing caption fail as a visibly wrong value.
    QString valueOf(const QString& caption)
    {
        for (int row = 0; row < panel().table()->rowCount(); ++row) {
            if (panel().table()->item(row, 0)->text() == caption)
                return panel().table()->item(row, 1)->text();
        }
        return QStringLiteral("(no row)");
    }

    FakeClock clock;
    std::vector<FakeModule> modules = std::vector<FakeModule>(1);
    FakeBus bus{clock, modules};
    FakeConsole console;
    AssistantWindow window{WorkEnv{bus, clock, console}, {}};
};

TEST(AssistantParameters, ReadsTheModulesParametersByTheWindowsCaptions)
{
    ParametersBench bench;
    QSignalSpy read(&bench.panel(), &ParametersPanel::read);
    // setModule returns true once the read has started; the read signal marks its end.
    ASSERT_TRUE(bench.panel().setModule("/dev/fake0", 3));
    ASSERT_TRUE(read.wait(10000));
    // One row for each readable parameter, none left out or doubled.
    EXPECT_EQ(bench.panel().table()->rowCount(), static_cast<int>(ReadableParameters().size()));
    EXPECT_EQ(bench.valueOf(QStringLiteral("实时温度(0.1)")), QStringLiteral("23.5"));
    // Reading a module sends no write to it.
    EXPECT_TRUE(bench.bus.writes.empty());
}

TEST(AssistantParameters, AValueIsShownAsWrittenAndTheWriteIsVerified)
{
    ParametersBench bench;
    QSignalSpy read(&bench.panel(), &ParametersPanel::read);
    ASSERT_TRUE(bench.panel().setModule("/dev/fake0", 3));
    ASSERT_TRUE(read.wait(10000));

    ParametersPanel& panel = bench.panel();
    // The setting is chosen by its item data, the parameter's name, not by the text shown.
    panel.settingBox()->setCurrentIndex(panel.settingBox()->findData(QStringLiteral("offset")));
    panel.valueBox()->setText(QStringLiteral("12.74"));
    // The preview shows the rounding before anything is written: 12.74 is kept to one decimal,
    // 12.7.
    EXPECT_EQ(panel.previewLabel()->text(), QStringLiteral("offset: 12.74 is written as 12.7"));
    ASSERT_TRUE(panel.writeButton()->isEnabled());

    QSignalSpy written(&panel, &ParametersPanel::written);
    QTest::mouseClick(panel.writeButton(), Qt::LeftButton);
    ASSERT_TRUE(written.wait(10000));
    // Exactly one write frame reached the bus.
    ASSERT_EQ(bench.bus.writes.size(), 1u);
    // std::get throws if PlanSet planned anything but a write, which fails the test here. The plan
    // for "12.7" at station 3 gives the register and value the panel should have sent.
    const auto offset = std::get<PlannedWrite>(PlanSet(*FindParameter("offset"), "12.7", 3));
    // The module's register holds the value planned for 12.7, not one computed from 12.74.
    EXPECT_EQ(bench.modules[0].registers[fake_bus::RegisterOf(offset.request)], offset.registerValue);
    EXPECT_TRUE(panel.statusLabel()->text().contains(QStringLiteral("12.7"))) << panel.statusLabel()->text().toStdString();
    // After the read back, the status carries the verified wording.
    EXPECT_TRUE(panel.statusLabel()->text().contains(QStringLiteral("已验证")));
}

TEST(AssistantParameters, ARefusedValueIsSaidAndCannotBeWritten)
{
    ParametersBench bench;
    QSignalSpy read(&bench.panel(), &ParametersPanel::read);
    ASSERT_TRUE(bench.panel().setModule("/dev/fake0", 3));
    ASSERT_TRUE(read.wait(10000));
    ParametersPanel& panel = bench.panel();
    panel.settingBox()->setCurrentIndex(panel.settingBox()->findData(QStringLiteral("offset")));
    // 20 is refused for offset: the button is disabled while the preview still names the setting.
    panel.valueBox()->setText(QStringLiteral("20"));
    EXPECT_FALSE(panel.writeButton()->isEnabled());
    EXPECT_TRUE(panel.previewLabel()->text().contains(QStringLiteral("offset"))) << panel.previewLabel()->text().toStdString();
    // Calling write() directly is refused too, and no frame reaches the bus.
    EXPECT_FALSE(panel.write());
    EXPECT_TRUE(bench.bus.writes.empty());
}

// A communication setting acts only after a restart: the write is followed by the
// module's restart, which counts only when the module answers again, with its ID,
// where its settings now put it; the status says which it was.
TEST(AssistantParameters, ACommunicationSettingIsFollowedByARestartProvenOrSaidUnproven)
{
    // Each case gives the fake's restart behaviour, two pieces of expected status text, and the
    // station that later writes should go to.
    const struct {
        const char* label;
        FakeModule::Restart restart;
        const char* said;
        const char* alsoSaid;
        int addressAfter; // where the page's reads go from then on
    } cases[] = {
        {"answers again at its new address", FakeModule::Restart::AnswersAgain, "已重启并验证",
         "/dev/fake0 at 9600 8N1, address 5", 5},
        {"silent after its restart", FakeModule::Restart::GoesSilent, "重启未验证",
         "did not answer at its new settings, /dev/fake0 at 9600 8N1, address 5", 3},
        {"its restart not even echoed", FakeModule::Restart::Unanswered, "重启未验证", "restart: no reply", 3},
    };
    for (const auto& c : cases) {
        // A fresh bench for each case, so restart counts and registers do not carry over.
        ParametersBench bench;
        // The address setting's register starts at 3, the station the module answers at.
        bench.modules[0].registers[fake_bus::WrittenRegister("address", "1")] = 3;
        // When the module answers again, its id 777 is what proves the restart.
        bench.modules[0].registers[ReadRegister("id")] = 777;
        bench.modules[0].restart = c.restart;
        QSignalSpy read(&bench.panel(), &ParametersPanel::read);
        ASSERT_TRUE(bench.panel().setModule("/dev/fake0", 3));
        ASSERT_TRUE(read.wait(10000));

        ParametersPanel& panel = bench.panel();
        panel.settingBox()->setCurrentIndex(panel.settingBox()->findData(QStringLiteral("address")));
        // findData gives -1 if the address setting is not offered; the case stops here if so.
        ASSERT_GE(panel.settingBox()->currentIndex(), 0) << c.label;
        panel.valueBox()->setText(QStringLiteral("5"));
        // The preview warns of the restart before anything is written.
        EXPECT_TRUE(panel.previewLabel()->text().contains(QStringLiteral("重启"))) << c.label;
        QSignalSpy written(&panel, &ParametersPanel::written);
        QTest::mouseClick(panel.writeButton(), Qt::LeftButton);
        ASSERT_TRUE(written.wait(10000)) << c.label;
        const QString status = panel.statusLabel()->text();
        // In every case the address write itself is verified with the module at 5, whatever the
        // restart then did.
        EXPECT_TRUE(status.contains(QStringLiteral("已验证，模块现为 5"))) << c.label << ": " << status.toStdString();
        EXPECT_TRUE(status.contains(QString::fromUtf8(c.said))) << c.label << ": " << status.toStdString();
        EXPECT_TRUE(status.contains(QString::fromUtf8(c.alsoSaid))) << c.label << ": " << status.toStdString();
        // The fake counts a restart only when the restart request was answered: none in the
        // Unanswered case and one in each of the others.
        EXPECT_EQ(bench.modules[0].restarts, c.restart == FakeModule::Restart::Unanswered ? 0 : 1) << c.label;

        // The page's next write goes where the module answers now.
        panel.settingBox()->setCurrentIndex(panel.settingBox()->findData(QStringLiteral("offset")));
        panel.valueBox()->setText(QStringLiteral("1.0"));
        QSignalSpy writtenAgain(&panel, &ParametersPanel::written);
        // write() must be accepted after the restart, whatever its outcome.
        ASSERT_TRUE(panel.write()) << c.label;
        ASSERT_TRUE(writtenAgain.wait(10000)) << c.label;
        // The first byte of the last frame written is its station: 5 only when the restart was
        // proven, otherwise still 3.
        EXPECT_EQ(bench.bus.writes.back()[0], c.addressAfter) << c.label;
    }
}

} // namespace
