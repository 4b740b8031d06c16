// The records page: a record file's runs in a table, a run's page, and its PDF saved
// and opened, with the fixture records/runs.jsonl: a check, a calibration with a
// correction, a commissioning (intent and result), a check whose line was edited
// after it was sealed (its "fail" made a "pass"), and a line cut short.

#include "FakeConsole.h"
#include "FakeModuleBus.h"
#include "TempFolder.h"
#include "assistant/AssistantWindow.h"
#include "assistant/RecordsPanel.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using fake_bus::FakeBus;
using fake_bus::FakeModule;

// The fixture's path, joined at compile time from the records folder given to the build and the
// file name.
const char* const kRuns = VELT_ASSISTANT_RECORDS "/runs.jsonl";

// Each test gets its own temporary folder, named with this prefix, for the PDFs it saves.
class AssistantRecords : public TempFolderTest {
protected:
    AssistantRecords() : TempFolderTest("velt-assistant-records-")
    {
        // The window is given no ports; these tests never use the bus.
        window = std::make_unique<AssistantWindow>(WorkEnv{bus, clock, console}, std::vector<std::string>{});
        // The opener only records URLs, so a test can check what would be opened without starting
        // another program.
        panel().setOpener([this](const QUrl& url) { opened.push_back(url); });
    }

    RecordsPanel& panel() { return *window->records(); }
    // A cell's display text from the runs model.
    QString cell(int row, int column) { return panel().runs().index(row, column).data().toString(); }

    FakeClock clock;
    std::vector<FakeModule> modules;
    FakeBus bus{clock, modules};
    FakeConsole console;
    std::unique_ptr<AssistantWindow> window;
    std::vector<QUrl> opened;
};

// The fixture's lines give four rows, because the commissioning's intent and result make one run
// and the cut line makes none. The edited line's checksum no longer matches, so its result is the
// altered wording and never its "pass".
TEST_F(AssistantRecords, TheRunsTableSaysEachRunsKindModuleAndResultAndAnAlteredLineIsNoPass)
{
    ASSERT_TRUE(panel().openFile(QString::fromUtf8(kRuns)));
    ASSERT_EQ(panel().runs().rowCount(), 4);
    struct Row {
        const char* label;
        const char* date;
        const char* module;
        QString kind;
        const char* result;
        const char* corrections;
    };
    const std::vector<Row> rows{
        {"a check", "2026-03-05 10:00:00 UTC", "COM5, 地址 1, ID 30001", "检查", "pass", "-"},
        {"a calibration, corrected once", "2026-03-06 09:00:00 UTC", "COM5, 地址 1, ID 24296", "校准", "pass",
         "1 处更正"},
        {"a commissioning's intent and result, one run", "2026-03-06 10:00:00 UTC", "COM3, 地址 2, ID 11111", "配置",
         "verified", "-"},
        {"a line edited after it was sealed", "2026-03-07 08:00:00 UTC", "COM5, 地址 1, ID 30001", "检查",
         "已更改（校验和不符）", "-"},
    };
    // Rows are expected in the order of the file.
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const Row& expected = rows[static_cast<std::size_t>(row)];
        // Labels every failure in this pass with the row's description.
        SCOPED_TRACE(expected.label);
        EXPECT_EQ(cell(row, RecordsModel::Date), QString::fromUtf8(expected.date));
        EXPECT_EQ(cell(row, RecordsModel::Module), QString::fromUtf8(expected.module));
        EXPECT_EQ(cell(row, RecordsModel::Kind), expected.kind);
        EXPECT_EQ(cell(row, RecordsModel::Result), QString::fromUtf8(expected.result));
        EXPECT_EQ(cell(row, RecordsModel::Corrections), QString::fromUtf8(expected.corrections));
    }
    // The cut line is said, with its number; the altered one too.
    EXPECT_TRUE(panel().notesLabel()->text().contains(QStringLiteral("line 7"))) << panel().notesLabel()->text().toStdString();
    EXPECT_TRUE(panel().statusLabel()->text().contains(QStringLiteral("1 条已被更改")))
        << panel().statusLabel()->text().toStdString();
}

// Each selected run shows its report page; the altered check's page states the mismatch and must
// not show a pass.
TEST_F(AssistantRecords, ARunsDetailsAreItsReportPageWithItsCorrections)
{
    ASSERT_TRUE(panel().openFile(QString::fromUtf8(kRuns)));
    struct Case {
        const char* label;
        int row;
        std::vector<const char*> shown;
        std::vector<const char*> notShown;
    };
    const std::vector<Case> cases{
        {"the calibration, its tag corrected",
         1,
         {"Calibration certificate", "Corrections", "tag misread", "TT-101", "TT-102", "结果：pass"},
         {}},
        {"the commissioning: what was written", 2, {"Commissioning record", "upper", "150.0", "结果：verified"}, {}},
        {"the altered check: altered, never a pass",
         3,
         {"结果：已更改（校验和不符）", "altered: the record's checksum does not match its content"},
         {"结果：pass"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Selecting a row replaces the details text with that run's page.
        panel().selectRun(c.row);
        const QString details = panel().details()->toPlainText();
        for (const char* text : c.shown)
            EXPECT_TRUE(details.contains(QString::fromUtf8(text))) << text << "\n" << details.toStdString();
        for (const char* text : c.notShown)
            EXPECT_FALSE(details.contains(QString::fromUtf8(text))) << text << "\n" << details.toStdString();
        // Any selected run can be saved, the altered one included.
        EXPECT_TRUE(panel().saveButton()->isEnabled());
    }
}

TEST_F(AssistantRecords, TheSelectedRunsPdfIsSavedAndOpened)
{
    ASSERT_TRUE(panel().openFile(QString::fromUtf8(kRuns)));
    // With no run selected, nothing is saved and the opener is not called.
    EXPECT_FALSE(panel().savePdf(QString::fromStdString(pathOf("none.pdf")))) << "no run selected";
    panel().selectRun(1);
    const QString pdf = QString::fromStdString(pathOf("certificate.pdf"));
    ASSERT_TRUE(panel().savePdf(pdf)) << panel().statusLabel()->text().toStdString();
    std::ifstream file(pathOf("certificate.pdf"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    // The saved file begins with the PDF header bytes.
    EXPECT_EQ(bytes.substr(0, 4), "%PDF");
    ASSERT_EQ(opened.size(), 1u);
    // The saved file is opened once, by its local file URL.
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(pdf));

    // The record file itself is never overwritten.
    EXPECT_FALSE(panel().savePdf(QString::fromUtf8(kRuns)));
    // A refused save opens nothing.
    EXPECT_EQ(opened.size(), 1u);
}

// A failed open names the path in the status and keeps the four runs of the file opened before.
TEST_F(AssistantRecords, AFileThatCannotBeReadIsSaidAndKeepsWhatWasShown)
{
    // A readable file is opened first, so there is something that must survive the failures.
    ASSERT_TRUE(panel().openFile(QString::fromUtf8(kRuns)));
    const struct {
        const char* label;
        std::string path;
    } cases[] = {{"no such file", pathOf("missing.jsonl")}, {"a folder", folder_.u8string()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(panel().openFile(QString::fromStdString(c.path)));
        EXPECT_TRUE(panel().statusLabel()->text().contains(QString::fromStdString(c.path)))
            << panel().statusLabel()->text().toStdString();
        EXPECT_EQ(panel().runs().rowCount(), 4);
    }
}

} // namespace
