// The assistant end to end, as a technician uses it: its real window on an X server
// (Xvfb, tests/e2e/under-xvfb.sh), the machine's links, and the simulator's three
// modules behind a device server. Each result is read back from outside the
// assistant: the module's registers by a master of the test's own, the record file,
// the certificate's text by pdftotext.
//
// With VELT_SCREENSHOT_DIR set, the window is photographed at each step as the X
// server shows it: the user guide's pictures (docs/development.md says how).

#include "SimProcess.h"
#include "RegisterMap.h"
#include "assistant/AssistantWindow.h"
#include "assistant/CalibrationWizard.h"
#include "assistant/CommissionPanel.h"
#include "assistant/ConnectionPanel.h"
#include "assistant/ParametersPanel.h"
#include "assistant/PlanModel.h"
#include "assistant/ScanPanel.h"
#include "assistant/TrendChart.h"
#include "assistant/WindowConsole.h"
#include "platform/qt/QtLink.h"
#include "platform/qt/QtSettingsStore.h"
#include "platform/qt/SystemClock.h"
#include "RecordLines.h"

#include <nlohmann/json.hpp>

#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// One holding register of the module at `address`, read by a master of the test's own
// on the device server's port: what the module holds, whatever the assistant says. The
// server takes one client at a time, as a real one does, and frees its port a moment
// after the assistant's link has closed.
std::optional<std::int16_t> RegisterOnModule(const SimProcess& sim, std::uint8_t address, std::uint16_t reg)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const auto master = MasterFor(sim);
        if (master->IsOpen()) {
            const ByteArray reply = master->Exchange({address, sim::function::kReadHolding,
                                                      static_cast<std::uint8_t>(reg >> 8),
                                                      static_cast<std::uint8_t>(reg & 0xFF), 0, 1});
            if (reply.size() == 7 && reply[0] == address && reply[1] == sim::function::kReadHolding)
                return static_cast<std::int16_t>((reply[3] << 8) | reply[4]);
        }
        QTest::qWait(100);
    }
    return std::nullopt;
}

// The window as the X server shows it, when pictures are asked for.
void Photograph(QWidget& window, const char* name)
{
    const QByteArray folder = qgetenv("VELT_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QCoreApplication::processEvents();
    QTest::qWait(300); // the X server has drawn what was asked
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    ASSERT_TRUE(shot.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name) + ".png"))
        << name;
}

// The assistant's window on the machine's links to the simulator's device server.
struct AssistantEndToEnd : ::testing::Test {
    explicit AssistantEndToEnd(const std::vector<std::string>& simOptions) : sim(simOptions) {}

    QTemporaryDir dir;
    SimProcess sim;
    QtSettingsStore settings;
    QtLinkOpener links{settings};
    SystemClock clock;
    WindowConsole console;
    std::unique_ptr<AssistantWindow> window;

    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under an X server (under-xvfb.sh)";
        ASSERT_TRUE(sim.Ready()) << sim.Error();
        window = std::make_unique<AssistantWindow>(WorkEnv{links, clock, console}, std::vector<std::string>{},
                                                   links.options());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->connection()->portBox()->setEditText(QString::fromStdString(sim.DevicePath()));
    }
    void TearDown() override { window.reset(); }

    std::string pathOf(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
    void showPage(QWidget* page)
    {
        auto* pages = window->findChild<QTabWidget*>();
        pages->setCurrentWidget(page);
    }
};

struct AssistantOnThreeModules : AssistantEndToEnd {
    AssistantOnThreeModules() : AssistantEndToEnd({"--tcp", "0", "--address", "1,2,3", "--sensor", "PT100"}) {}
};

// A thermocouple input held at 25.8 °C: a module reading 0.8 high at 25 °C.
struct AssistantOnAThermocouple : AssistantEndToEnd {
    AssistantOnAThermocouple() : AssistantEndToEnd({"--tcp", "0", "--sensor", "K", "--input", "25.8C", "--lag", "0"}) {}
};

TEST_F(AssistantOnThreeModules, ScanWriteAndCommissionAreWhatTheModulesHold)
{
    // The scan: the three modules, each with the hardware ID the module holds.
    ScanPanel& scan = *window->scan();
    scan.fromBox()->setValue(1);
    scan.toBox()->setValue(5);
    QSignalSpy scanned(&scan, &ScanPanel::scanFinished);
    QTest::mouseClick(scan.scanButton(), Qt::LeftButton);
    ASSERT_TRUE(scanned.wait(30000)) << scan.statusLabel()->text().toStdString();
    ASSERT_EQ(scan.modules().rowCount(), 3) << scan.statusLabel()->text().toStdString();
    for (int row = 0; row < 3; ++row) {
        const int address = scan.modules().data(scan.modules().index(row, ModulesModel::Address)).toInt();
        EXPECT_EQ(address, row + 1);
        const auto id = RegisterOnModule(sim, static_cast<std::uint8_t>(address), sim::registers::kHardwareId);
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(scan.modules().data(scan.modules().index(row, ModulesModel::Id)).toInt(),
                  static_cast<std::uint16_t>(*id));
    }
    Photograph(*window, "assistant-scan");

    // A parameter written on the second module: what is written, verified, and held.
    ParametersPanel& parameters = *window->parameters();
    QSignalSpy read(&parameters, &ParametersPanel::read);
    scan.table()->selectionModel()->setCurrentIndex(scan.modules().index(1, 0), QItemSelectionModel::SelectCurrent);
    ASSERT_TRUE(read.wait(30000));
    showPage(&parameters);
    parameters.settingBox()->setCurrentIndex(parameters.settingBox()->findData(QStringLiteral("offset")));
    parameters.valueBox()->setText(QStringLiteral("1.26"));
    EXPECT_TRUE(parameters.previewLabel()->text().contains(QStringLiteral("1.3")))
        << parameters.previewLabel()->text().toStdString();
    QSignalSpy written(&parameters, &ParametersPanel::written);
    QTest::mouseClick(parameters.writeButton(), Qt::LeftButton);
    ASSERT_TRUE(written.wait(30000));
    EXPECT_TRUE(parameters.statusLabel()->text().contains(QStringLiteral("已验证")))
        << parameters.statusLabel()->text().toStdString();
    EXPECT_EQ(RegisterOnModule(sim, 2, sim::registers::kOffset), 13);
    EXPECT_EQ(RegisterOnModule(sim, 1, sim::registers::kOffset), 0); // the others untouched
    Photograph(*window, "assistant-parameters");

    // A fleet of the three: planned, applied, recorded, and held by each module.
    std::ofstream(pathOf("transmitter.ini")) << "upper = 150\nlower = -20\noffset = -0.4\n";
    {
        std::ofstream fleet(pathOf("cabinet.ini"));
        for (int address = 1; address <= 3; ++address)
            fleet << "[cabinet/" << address << "]\nport = " << sim.DevicePath() << "\naddress = " << address
                  << "\nprofile = transmitter.ini\n";
    }
    CommissionPanel& commission = *window->commission();
    showPage(&commission);
    commission.recordBox()->setText(QString::fromStdString(pathOf("cabinet.jsonl")));
    QSignalSpy planned(&commission, &CommissionPanel::planned);
    ASSERT_TRUE(commission.openFile(QString::fromStdString(pathOf("cabinet.ini"))));
    ASSERT_TRUE(planned.wait(30000)) << commission.statusLabel()->text().toStdString();
    const auto upperBefore = RegisterOnModule(sim, 3, sim::registers::kUpperLimit);
    ASSERT_TRUE(upperBefore.has_value());
    ASSERT_NE(*upperBefore, 1500); // the plan has written nothing
    QSignalSpy applied(&commission, &CommissionPanel::applied);
    QTest::mouseClick(commission.applyButton(), Qt::LeftButton);
    ASSERT_TRUE(applied.wait(60000)) << commission.statusLabel()->text().toStdString();
    Photograph(*window, "assistant-commission");
    for (std::uint8_t address = 1; address <= 3; ++address) {
        EXPECT_EQ(RegisterOnModule(sim, address, sim::registers::kUpperLimit), 1500) << int(address);
        EXPECT_EQ(RegisterOnModule(sim, address, sim::registers::kLowerLimit), -200) << int(address);
        EXPECT_EQ(RegisterOnModule(sim, address, sim::registers::kOffset), -4) << int(address);
    }
    const std::vector<Json> lines = RecordLines(pathOf("cabinet.jsonl"));
    ASSERT_EQ(lines.size(), 6u); // each module's intent, then its result
    int verified = 0;
    for (const Json& line : lines)
        if (line.value("result", "") == "verified")
            ++verified;
    EXPECT_EQ(verified, 3) << lines.back().dump();
}

// The wizard at one point: the reference set, Next, the reading settled, the offset
// trimmed and measured again as left, then the certificate saved as a PDF. The trim is
// read from the module, the run from the record, the certificate by pdftotext.
TEST_F(AssistantOnAThermocouple, ACalibrationAtOnePointThroughTheWizardToItsCertificate)
{
    CalibrationWizard& wizard = *window->calibration();
    showPage(&wizard);
    std::vector<QUrl> opened;
    wizard.setOpener([&opened](const QUrl& url) { opened.push_back(url); });
    const QString certificate = dir.filePath(QStringLiteral("certificate.pdf"));
    wizard.setCertificatePathChooser([certificate] { return certificate; });

    wizard.addressBox()->setValue(1);
    wizard.kindBox()->setCurrentIndex(wizard.kindBox()->findData(true)); // calibrate
    wizard.presetBox()->setCurrentIndex(wizard.presetBox()->findData(static_cast<int>(PointPreset::OnePoint)));
    wizard.onePointBox()->setText(QStringLiteral("25.0"));
    wizard.toleranceBox()->setText(QStringLiteral("0.2"));
    wizard.referenceBox()->setText(QStringLiteral("TC calibrator"));
    wizard.referenceSerialBox()->setText(QStringLiteral("SN 1234"));
    wizard.referenceDueBox()->setText(QStringLiteral("2099-03-01"));
    wizard.byBox()->setText(QStringLiteral("J. Smith"));
    wizard.tagBox()->setText(QStringLiteral("TT-101"));
    wizard.recordBox()->setText(QString::fromStdString(pathOf("calibration.jsonl")));
    Photograph(*window, "assistant-calibration-setup");

    QSignalSpy finished(&wizard, &CalibrationWizard::finished);
    QSignalSpy prompted(&wizard, &CalibrationWizard::prompted);
    QTest::mouseClick(wizard.startButton(), Qt::LeftButton);
    ASSERT_EQ(wizard.step(), CalibrationWizard::Step::Point) << wizard.problemLabel()->text().toStdString();
    // As found, then as left after the trim: each point asked for, and Next.
    int answered = 0;
    bool photographed = false;
    QElapsedTimer waited;
    waited.start();
    while (finished.isEmpty()) {
        if (prompted.size() > answered) {
            EXPECT_DOUBLE_EQ(wizard.promptedReference(), 25.0);
            QTest::mouseClick(wizard.nextButton(), Qt::LeftButton);
            ++answered;
        }
        if (!photographed && answered == 1 && wizard.chart()->samples().size() >= 5) {
            Photograph(*window, "assistant-calibration-point");
            photographed = true;
        }
        ASSERT_LT(answered, 4) << "more prompts than as found and as left";
        ASSERT_LT(waited.elapsed(), 120000) << "no result in two minutes: " << wizard.promptLabel()->text().toStdString();
        QTest::qWait(100);
    }
    EXPECT_EQ(answered, 2);
    ASSERT_NE(wizard.outcome(), nullptr);
    EXPECT_TRUE(wizard.outcome()->recorded);
    EXPECT_EQ(RegisterOnModule(sim, 1, sim::registers::kOffset), -8); // trimmed by -0.8, as the module holds it
    Photograph(*window, "assistant-calibration-result");

    const std::vector<Json> lines = RecordLines(pathOf("calibration.jsonl"));
    ASSERT_EQ(lines.size(), 2u); // the intent before the trim, then the run
    EXPECT_EQ(lines[0]["entry"], "intent");
    EXPECT_EQ(lines[1]["offset"]["after"], "-0.8") << lines[1].dump();
    EXPECT_EQ(lines[1]["by"], "J. Smith");

    QSignalSpy saved(&wizard, &CalibrationWizard::certificateSaved);
    QTest::mouseClick(wizard.saveButton(), Qt::LeftButton);
    ASSERT_EQ(saved.size(), 1) << wizard.resultLabel()->text().toStdString();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().toLocalFile(), certificate);
    const ProgramResult text = RunProgram({PDFTOTEXT_PATH, "-layout", certificate.toStdString(), "-"});
    ASSERT_EQ(text.exitCode, 0) << text.errors;
    for (const char* expected : {"TT-101", "TC calibrator", "SN 1234", "J. Smith", "25.0", "-0.8"})
        EXPECT_NE(text.output.find(expected), std::string::npos) << expected << "\n" << text.output;
}

} // namespace
