/*
 * Builds the records page from its buttons, status and skipped-lines labels, a table over
 * RecordsModel and a details pane. openFile reads a file, parses it with RunsOf and fills the
 * model and labels. A row chosen by the user or by selectRun goes through showRun, which sets
 * selected_, enables Save and fills the details. Save proposes a PDF name beside the record file
 * and asks chooseSave_ for a path. It then rebuilds the page, writes it and passes it to opener_.
 * Both callbacks default to the desktop viewer and a file dialog, and can be replaced.
 */
#include "RecordsPanel.h"

#include "Version.h"
#include "records/Files.h"
#include "report/PdfReport.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

RecordsPanel::RecordsPanel(WorkEnv env, QWidget* parent)
    : QWidget(parent), env_(env), opener_([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    // Set in the body because the lambda captures this to parent the dialog; an empty result means
    // the user cancelled.
    chooseSave_ = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(this, tr("保存 PDF"), proposed, tr("PDF 文件 (*.pdf)"));
    };
    open_ = new QPushButton(tr("打开记录文件(&O)…"), this);
    open_->setObjectName(QStringLiteral("recordsOpen"));
    open_->setAccessibleName(tr("打开记录文件"));
    save_ = new QPushButton(tr("保存 PDF(&P)…"), this);
    save_->setObjectName(QStringLiteral("recordsSavePdf"));
    save_->setAccessibleName(tr("保存所选记录的 PDF"));
    save_->setToolTip(tr("校准证书或配置记录，与命令行工具的 report 相同"));
    // Save stays disabled until showRun has a run selected.
    save_->setEnabled(false);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("recordsStatus"));
    status_->setAccessibleName(tr("记录状态"));
    status_->setWordWrap(true);
    notes_ = new QLabel(this);
    notes_->setObjectName(QStringLiteral("recordsSkipped"));
    notes_->setAccessibleName(tr("跳过的行"));
    notes_->setWordWrap(true);
    notes_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("recordsTable"));
    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setAccessibleName(tr("记录列表"));
    details_ = new QPlainTextEdit(this);
    details_->setObjectName(QStringLiteral("recordsDetails"));
    details_->setReadOnly(true);
    details_->setAccessibleName(tr("记录详情"));

    auto* top = new QHBoxLayout;
    top->addWidget(open_);
    top->addWidget(save_);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(status_);
    layout->addWidget(notes_);
    layout->addWidget(table_, 1);
    layout->addWidget(details_, 1);
    setTabOrder(open_, table_);
    setTabOrder(table_, details_);
    setTabOrder(details_, save_);

    connect(open_, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, tr("打开记录文件"), {}, tr("记录文件 (*.jsonl);;所有文件 (*)"));
        if (!path.isEmpty())
            openFile(path);
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        // Without a selected run there is nothing to save.
        if (selected_ < 0)
            return;
        const RecordRun& run = model_.runs()[static_cast<std::size_t>(selected_)];
        const QFileInfo records(path_);
        // The proposed name is the page number with spaces turned into underscores and dots
        // removed, in the record file's folder; for example "No. 12" becomes "No_12.pdf".
        const QString proposed =
            records.dir().filePath(QString::fromStdString(run.page.number).replace(QLatin1Char(' '), QLatin1Char('_'))
                                       .remove(QLatin1Char('.')) + QStringLiteral(".pdf"));
        const QString path = chooseSave_(proposed);
        if (!path.isEmpty())
            savePdf(path);
    });
    // Moving the current row drives showRun; an invalid index, such as one left after a model
    // reset, clears the details.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& row) { showRun(row.isValid() ? row.row() : -1); });
}

bool RecordsPanel::openFile(const QString& path)
{
    std::string problem;
    // The read is capped at kLargestRecordsFile. On failure only the status changes, and the
    // previous file, table and path_ stay as they were.
    const auto text = ReadTextFile(path.toStdString(), problem, kLargestRecordsFile);
    if (!text) {
        status_->setText(tr("无法读取 %1：%2").arg(path, QString::fromStdString(problem)));
        return false;
    }
    // path_ changes only after a successful read; it names the source on each page and is the
    // folder for proposed PDF names.
    path_ = path;
    RecordRuns read = RunsOf(*text, path.toStdString(), env_.clock.wallNow());
    // The selection is cleared before the model is reset, so selected_ never indexes into the new
    // runs; this also empties the details and disables Save.
    showRun(-1);
    model_.setRuns(std::move(read.runs));
    QStringList notes;
    for (const std::string& note : read.notes)
        notes << QString::fromStdString(note);
    // The notes label is empty when no lines were skipped; otherwise it shows a count line and
    // then one note per line.
    notes_->setText(notes.isEmpty() ? QString()
                                    : tr("跳过 %n 行：", nullptr, static_cast<int>(notes.size())) + QLatin1Char('\n') +
                                          notes.join(QLatin1Char('\n')));
    // Altered runs are counted for a second summary line; five records with one altered give two
    // lines of status.
    int altered = 0;
    for (const RecordRun& run : model_.runs())
        altered += run.check == LineCheck::Altered ? 1 : 0;
    QString summary = tr("%1：%n 条记录", nullptr, model_.rowCount()).arg(QFileInfo(path).fileName());
    if (altered > 0)
        summary += QLatin1Char('\n') + tr("其中 %n 条已被更改：其校验和与内容不符", nullptr, altered);
    status_->setText(summary);
    return true;
}

void RecordsPanel::selectRun(int row)
{
    table_->selectRow(row);
    // showRun is also called directly, so the details match the row even if selecting it does not
    // move the current row.
    showRun(row);
}

void RecordsPanel::showRun(int row)
{
    // A row out of range counts as no selection.
    selected_ = row >= 0 && row < model_.rowCount() ? row : -1;
    save_->setEnabled(selected_ >= 0);
    if (selected_ < 0) {
        details_->clear();
        return;
    }
    const RecordRun& run = model_.runs()[static_cast<std::size_t>(selected_)];
    QStringList lines;
    for (const std::string& line : DetailLines(run.page))
        lines << QString::fromStdString(line);
    // The result line uses ResultText, so an altered record shows the altered wording, with the
    // page's own result added after it in parentheses.
    lines << QString() << tr("结果：%1").arg(RecordsModel::ResultText(run));
    if (run.check == LineCheck::Altered)
        lines << tr("（报告中为：%1）").arg(QString::fromStdString(run.page.result));
    if (!run.page.note.empty())
        lines << tr("备注：%1").arg(QString::fromStdString(run.page.note));
    lines << tr("来源：%1").arg(QString::fromStdString(run.page.source));
    details_->setPlainText(lines.join(QLatin1Char('\n')));
}

bool RecordsPanel::savePdf(const QString& path)
{
    if (selected_ < 0)
        return false;
    // Writing the PDF over the record file itself is refused, and the status asks for another
    // name.
    if (SameFile(path_.toStdString(), path.toStdString())) {
        status_->setText(tr("%1 是记录文件本身，会被覆盖：请另选文件名").arg(path));
        return false;
    }
    const RecordRun& run = model_.runs()[static_cast<std::size_t>(selected_)];
    // Issued now, as `report` issues its pages when it runs.
    const ReportPage page = PageOf(run.record, path_.toStdString(), env_.clock.wallNow());
    PdfReportWriter writer(std::string("velt4410-assistant ") + kProjectVersion);
    // write returns a problem only on failure; in that case the status says why and the viewer is
    // not opened.
    if (const auto problem = writer.write(path.toStdString(), {page})) {
        status_->setText(tr("无法写入 %1：%2").arg(path, QString::fromStdString(*problem)));
        return false;
    }
    status_->setText(tr("已保存 %1").arg(path));
    opener_(QUrl::fromLocalFile(path));
    return true;
}
