// The calibration wizard driven as a technician drives it, against the simulator's
// core on a virtual clock: the setup checked before anything is sent, each point's
// prompt and Next, the reading settling, as found, the trim, as left, the result in
// words, Cancel at a prompt and while a point settles, and the certificate saved.

#include "FakeConsole.h"
#include "RecordLines.h"
#include "SimulatedModuleBench.h"
#include "TempFolder.h"
#include "assistant/AssistantWindow.h"
#include "assistant/CalibrationWizard.h"
#include "assistant/ConnectionPanel.h"
#include "assistant/TrendChart.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

namespace {

// The simulated module behind a gate: once `gated`, each request waits until the test
// lets it through, so that the test knows a point is settling when it presses Cancel.
class GatedBench : public LinkOpener {
public:
    explicit GatedBench(sim_bench::ModuleBench& bench) : bench_(bench) {}

    PortName readName(const std::string& port) const override { return bench_.readName(port); }
    // Each written frame still goes to the bench's own answer. While gated, the write first counts
    // itself in waiting and blocks on the semaphore, so the test can hold a request in flight.
    LinkOpening open(const std::string& port, const LinkLine& line) override
    {
        LinkOpening opening = bench_.open(port, line);
        auto* link = static_cast<FakeLink*>(opening.link.get());
        // The bench's handler is captured by value, so replacing onWrite keeps it.
        link->onWrite = [this, answer = link->onWrite](const ByteArray& frame) {
            if (gated) {
                ++waiting;
                gate.acquire();
            }
            answer(frame);
        };
        return opening;
    }
    // Releasing 1 << 20 permits leaves the gate open in effect. TearDown calls this so that any
    // request still held is let through.
    void openUp() { gate.release(1 << 20); }

    std::atomic<bool> gated{false};
    std::atomic<int> waiting{0};
    QSemaphore gate;

private:
    sim_bench::ModuleBench& bench_;
};

// Every cell must have an item, since item() is dereferenced without a check.
std::vector<std::vector<QString>> Rows(const QTableWidget* table)
{
    std::vector<std::vector<QString>> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        rows.emplace_back();
        for (int column = 0; column < table->columnCount(); ++column)
            rows.back().push_back(table->item(row, column)->text());
    }
    return rows;
}

class CalibrationWizardTest : public TempFolderTest {
protected:
    CalibrationWizardTest() : TempFolderTest("velt-assistant-calibration-") {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The window reaches the bench only through the gate, so any test can hold its requests.
        // The port is typed into the box as a user would.
        window = std::make_unique<AssistantWindow>(WorkEnv{gated, clock, console}, std::vector<std::string>{});
        window->connection()->portBox()->setEditText(QStringLiteral("COM5"));
        // Opening a URL is recorded instead of launched, so the certificate test can check what
        // would be opened.
        wizard().setOpener([this](const QUrl& url) { opened.push_back(url); });
        // A K thermocouple at 0 to 100.0 °C, read to 0.01 °C.
        wizard().toleranceBox()->setText(QStringLiteral("0.2"));
        wizard().referenceBox()->setText(QStringLiteral("Dry block"));
        wizard().referenceDueBox()->setText(QStringLiteral("2027-03-01"));
        wizard().byBox()->setText(QStringLiteral("J. Smith"));
        // The record file lives in the temp folder, and the tests read it back as JSON lines.
        wizard().recordBox()->setText(QString::fromStdString(pathOf("records.jsonl")));
    }
    void TearDown() override
    {
        // The gate opens before the window is destroyed, so a request held at it can finish.
        gated.openUp();
        window.reset();
        TempFolderTest::TearDown();
    }

    CalibrationWizard& wizard() { return *window->calibration(); }

    // The preset is chosen by its item data, the enum's int value, not by its position in the box.
    void choose(PointPreset preset)
    {
        QComboBox* box = wizard().presetBox();
        box->setCurrentIndex(box->findData(static_cast<int>(preset)));
    }

    // Plays the reference bench: at each prompt the module's input goes to the point plus
    // `error`, then Next, until `stopAt` (1 for the first prompt), where `atStop` acts
    // instead. Waits for the result page; false when it did not come.
    bool run(double error, int stopAt = 0, std::function<void()> atStop = {})
    {
        // The handler is connected with the wizard as context, so it runs in the wizard's thread
        // and is dropped with it. A stopAt of 0 never equals a prompt count, so in that case every
        // prompt gets Next.
        QObject::connect(&wizard(), &CalibrationWizard::prompted, &wizard(), [this, error, stopAt, atStop] {
            prompts.push_back(wizard().promptLabel()->text());
            bench.module().SetInput({sim::Quantity::Temperature, wizard().promptedReference() + error}, bench.Now());
            if (static_cast<int>(prompts.size()) == stopAt)
                atStop();
            else
                wizard().nextButton()->click();
        });
        QObject::connect(&wizard(), &CalibrationWizard::pointMeasured, &wizard(),
                         [this] { pointResults.push_back(wizard().pointResultLabel()->text()); });
        QSignalSpy finished(&wizard(), &CalibrationWizard::finished);
        // If start() returns false, the setup was refused and the result page is never awaited.
        if (!wizard().start())
            return false;
        EXPECT_EQ(wizard().step(), CalibrationWizard::Step::Point);
        // The wait allows up to 60 s for finished, which must leave the wizard on its result page.
        return finished.wait(60000) && wizard().step() == CalibrationWizard::Step::Result;
    }

    std::string result() const { return window->calibration()->resultLabel()->text().toStdString(); }

    FakeClock clock;
    // The bench is declared after clock and before gated, since it is built from clock and gated
    // is built from it. Members are initialized in declaration order.
    sim_bench::ModuleBench bench{clock, sim_bench::Thermocouple(20)};
    GatedBench gated{bench};
    FakeConsole console;
    std::unique_ptr<AssistantWindow> window;
    std::vector<QUrl> opened;
    QStringList prompts;
    QStringList pointResults;
};

TEST_F(CalibrationWizardTest, ACheckAtOnePointGoesPromptNextSettleResult)
{
    choose(PointPreset::OnePoint);
    wizard().onePointBox()->setText(QStringLiteral("25"));
    // An error of 0.05 at 25 reads 25.050, which is within the 0.2 tolerance, so the point passes.
    ASSERT_TRUE(run(0.05)) << result();

    EXPECT_EQ(prompts, QStringList{QStringLiteral("调整前：请将参考仪器调到 25 °C，然后按“下一步”")});
    ASSERT_EQ(pointResults.size(), 1);
    EXPECT_EQ(pointResults[0], QStringLiteral("调整前 25 °C：读数 25.050，误差 +0.050，合格"));
    EXPECT_FALSE(wizard().chart()->samples().empty()) << "the reading was charted while it settled";
    ASSERT_TRUE(wizard().chart()->band());
    EXPECT_NEAR(wizard().chart()->band()->highest - wizard().chart()->band()->lowest, 0.05, 1e-9);

    const std::vector<std::vector<QString>> asFound{
        {QStringLiteral("25 °C"), "", "25.050", "+0.050", QStringLiteral("合格")}};
    EXPECT_EQ(Rows(wizard().asFoundTable()), asFound);
    EXPECT_EQ(wizard().asLeftTable()->rowCount(), 0);
    EXPECT_EQ(wizard().trimLabel()->text(), QStringLiteral("检查：不调整偏移值"));
    EXPECT_TRUE(wizard().resultLabel()->text().startsWith(QStringLiteral("结果：合格"))) << result();
    // One run writes one JSON line to the record file.
    const auto lines = RecordLines<Json>(pathOf("records.jsonl"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["result"], "pass");
}

TEST_F(CalibrationWizardTest, UpAndDownTrimsAndMeasuresEveryPointAgainAsLeft)
{
    // The kind whose data is true is selected; with it, the preset box must default to quarters up
    // and down.
    wizard().kindBox()->setCurrentIndex(wizard().kindBox()->findData(true));
    ASSERT_EQ(wizard().presetBox()->currentData().toInt(), static_cast<int>(PointPreset::QuartersUpAndDown))
        << "the default";
    // An error of 0.8 is outside the 0.2 tolerance at every point, so as found fails and a trim
    // follows.
    ASSERT_TRUE(run(0.8)) << result();

    // Rising through the quarters, falling back, the top once; then all again as left.
    ASSERT_EQ(prompts.size(), 18);
    EXPECT_EQ(prompts[0], QStringLiteral("调整前：请将参考仪器从下方调到 0 °C（0 %），然后按“下一步”"));
    EXPECT_EQ(prompts[4], QStringLiteral("调整前：请将参考仪器从下方调到 100 °C（100 %），然后按“下一步”"));
    EXPECT_EQ(prompts[5], QStringLiteral("调整前：请将参考仪器从上方调到 75 °C（75 %），然后按“下一步”"));
    EXPECT_EQ(prompts[9], QStringLiteral("调整后：请将参考仪器从下方调到 0 °C（0 %），然后按“下一步”"));

    const auto found = Rows(wizard().asFoundTable());
    const auto left = Rows(wizard().asLeftTable());
    // There are nine points: 0, 25, 50, 75 and 100 rising, then 75, 50, 25 and 0 falling. The 18
    // prompts are these nine as found and the same nine as left.
    ASSERT_EQ(found.size(), 9u);
    ASSERT_EQ(left.size(), 9u);
    EXPECT_EQ(found[5][1], QStringLiteral("下行"));
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i][3], "+0.800") << i;
        EXPECT_EQ(found[i][4], QStringLiteral("不合格")) << i;
        EXPECT_EQ(left[i][3], "0.000") << i;
        EXPECT_EQ(left[i][4], QStringLiteral("合格")) << i;
    }
    // The offset is trimmed by the negated error, -0.8. The bench holds it in tenths as -8, and
    // every as-left error is then 0.000.
    EXPECT_EQ(wizard().trimLabel()->text(), QStringLiteral("偏移值 0 → -0.8：已写入并读回验证"));
    EXPECT_TRUE(wizard().resultLabel()->text().startsWith(QStringLiteral("结果：合格"))) << result();
    EXPECT_EQ(bench.offsetTenths(), -8);
}

TEST_F(CalibrationWizardTest, AFailingPointIsShownAsAFail)
{
    choose(PointPreset::OnePoint);
    wizard().onePointBox()->setText(QStringLiteral("25"));
    // An error of 0.8 at 25 reads 25.800, which is outside the 0.2 tolerance.
    ASSERT_TRUE(run(0.8)) << result();
    EXPECT_EQ(pointResults, QStringList{QStringLiteral("调整前 25 °C：读数 25.800，误差 +0.800，不合格")});
    EXPECT_EQ(Rows(wizard().asFoundTable())[0][4], QStringLiteral("不合格"));
    EXPECT_TRUE(wizard().resultLabel()->text().startsWith(QStringLiteral("结果：不合格："))) << result();
    EXPECT_NE(result().find("out of tolerance at 25 °C"), std::string::npos) << result();
    EXPECT_EQ(RecordLines<Json>(pathOf("records.jsonl")).at(0)["result"], "fail");
}

// Cancel at a prompt and while a point settles: the run stops there, nothing shows as
// passed, and the record says the run did not finish.
TEST_F(CalibrationWizardTest, CancelAtThePromptStopsThereAndNothingPasses)
{
    // A stopAt of 2 presses Cancel at the second prompt, after the first point has been measured.
    ASSERT_TRUE(run(0, 2, [this] { wizard().cancelButton()->click(); })) << result();
    EXPECT_EQ(prompts.size(), 2);
    EXPECT_TRUE(wizard().outcome()->run.interrupted);
    EXPECT_TRUE(wizard().resultLabel()->text().startsWith(QStringLiteral("已取消"))) << result();
    EXPECT_EQ(result().find("结果：合格"), std::string::npos) << result();
    const auto found = Rows(wizard().asFoundTable());
    // The as-found table still lists all nine points of the default preset, and those not reached
    // show as not measured.
    ASSERT_EQ(found.size(), 9u);
    EXPECT_EQ(found[0][4], QStringLiteral("合格")) << "the point measured before the Cancel stands";
    EXPECT_EQ(found[1][4], QStringLiteral("未测量"));
    const auto lines = RecordLines<Json>(pathOf("records.jsonl"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["result"], "interrupted");
}

TEST_F(CalibrationWizardTest, CancelWhileAPointSettlesStopsAfterTheExchangeInProgress)
{
    choose(PointPreset::ZeroHalfFull);
    int requestsAtCancel = 0;
    // At the second prompt the gate closes and Next is pressed. The test then waits until one of
    // that point's settling requests is held, presses Cancel while it is held, and opens the gate.
    ASSERT_TRUE(run(0, 2, [&] {
        gated.gated = true;
        wizard().nextButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gated.waiting > 0; }, 10000)) << "a reading is on its way";
        // This count is taken before the held request reaches the bench, so exactly one more at
        // the end means only that request went through.
        requestsAtCancel = bench.requests;
        wizard().cancelButton()->click();
        gated.openUp();
    })) << result();
    EXPECT_EQ(bench.requests, requestsAtCancel + 1) << "the reading in progress, and nothing after it";
    EXPECT_TRUE(wizard().resultLabel()->text().startsWith(QStringLiteral("已取消"))) << result();
    const auto found = Rows(wizard().asFoundTable());
    // ZeroHalfFull has three points. The second, settling at the Cancel, and the third both stay
    // not measured.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[1][4], QStringLiteral("未测量"));
    EXPECT_EQ(found[2][4], QStringLiteral("未测量"));
    EXPECT_EQ(RecordLines<Json>(pathOf("records.jsonl")).at(0)["result"], "interrupted");
}

TEST_F(CalibrationWizardTest, TheSetupsProblemsAreShownInTheWizardsWordsBeforeAnythingIsSent)
{
    struct Case {
        const char* label;
        std::function<void(CalibrationWizard&)> change;
        FormField field;
        QString textHas;
    };
    const auto oneAt = [](const char* text) {
        return [text](CalibrationWizard& w) {
            w.presetBox()->setCurrentIndex(w.presetBox()->findData(static_cast<int>(PointPreset::OnePoint)));
            w.onePointBox()->setText(QString::fromUtf8(text));
        };
    };
    // Each case changes one field of an otherwise valid setup. It must be refused before any byte
    // is sent, with the field named and its problem given in the wizard's words.
    const Case cases[] = {
        {"tolerance", [](CalibrationWizard& w) { w.toleranceBox()->setText(QStringLiteral("0.2 K")); },
         FormField::Tolerance, QStringLiteral("容差应为")},
        {"no tolerance", [](CalibrationWizard& w) { w.toleranceBox()->clear(); }, FormField::Tolerance,
         QStringLiteral("容差应为")},
        {"uncertainty", [](CalibrationWizard& w) { w.uncertaintyBox()->setText(QStringLiteral("±0.1")); },
         FormField::Uncertainty, QStringLiteral("不确定度应为")},
        {"one point", oneAt("2O"), FormField::OnePoint, QStringLiteral("“2O”")},
        {"one point empty", oneAt(""), FormField::OnePoint, QStringLiteral("单点的值")},
        {"typed list", [](CalibrationWizard& w) {
             w.presetBox()->setCurrentIndex(w.presetBox()->findData(static_cast<int>(PointPreset::Typed)));
             w.pointsBox()->setText(QStringLiteral("0,50,150%"));
         }, FormField::TypedPoints, QStringLiteral("“0,50,150%”")},
        {"due date", [](CalibrationWizard& w) { w.referenceDueBox()->setText(QStringLiteral("2027-02-30")); },
         FormField::ReferenceDue, QStringLiteral("有效期应为日期")},
        // The clock's day is 2026-01-02.
        {"overdue", [](CalibrationWizard& w) { w.referenceDueBox()->setText(QStringLiteral("2026-01-01")); },
         FormField::ReferenceDue, QStringLiteral("已过")},
        {"record file", [this](CalibrationWizard& w) {
             w.recordBox()->setText(QString::fromStdString(pathOf("no-such-folder/records.jsonl")));
         }, FormField::Other, QStringLiteral("记录文件")},
    };
    for (const Case& c : cases) {
        // A fresh window with the valid settings is built for each case, so no case sees another's
        // change.
        SetUp();
        c.change(wizard());
        EXPECT_FALSE(wizard().start()) << c.label;
        EXPECT_EQ(wizard().step(), CalibrationWizard::Step::Setup) << c.label;
        EXPECT_EQ(wizard().problemField(), c.field) << c.label;
        const QString shown = wizard().problemLabel()->text();
        EXPECT_TRUE(shown.contains(c.textHas)) << c.label << ": " << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("未发送任何数据"))) << c.label;
        // No command-line wording, such as an option starting with --, may appear in what the
        // wizard shows.
        EXPECT_FALSE(shown.contains(QStringLiteral("--"))) << c.label << ": the command line's words";
        EXPECT_EQ(bench.requests, 0) << c.label;
    }
}

TEST_F(CalibrationWizardTest, SaveCertificateWritesTheRecordsPdfAndOpensIt)
{
    choose(PointPreset::OnePoint);
    wizard().onePointBox()->setText(QStringLiteral("25"));
    ASSERT_TRUE(run(0.05)) << result();
    const QString path = QString::fromStdString(pathOf("certificate.pdf"));
    // The file dialog is replaced by a chooser that returns the temp path.
    wizard().setCertificatePathChooser([path] { return path; });
    QSignalSpy saved(&wizard(), &CalibrationWizard::certificateSaved);
    wizard().saveButton()->click();
    ASSERT_EQ(saved.size(), 1) << result();

    std::ifstream file(path.toStdString(), std::ios::binary);
    // Only the first five bytes are read, because a PDF begins with %PDF-.
    std::string start(5, '\0');
    file.read(start.data(), 5);
    EXPECT_EQ(start, "%PDF-");
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(path)});
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Without pdftotext, the test ends as skipped after the header and open checks have passed.
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed: the text is not read back";
    QProcess text;
    text.start(pdftotext, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(shown.contains(QStringLiteral("Calibration certificate"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Dry block"))) << shown.toStdString();
    // The certificate names the record file it came from.
    EXPECT_TRUE(shown.contains(QStringLiteral("records.jsonl"))) << "the record's line: " << shown.toStdString();
}

} // namespace
