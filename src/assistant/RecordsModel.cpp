/*
 * Shows a list of RecordRun values as a five-column, read-only table, and setRuns replaces the
 * whole list inside a model reset. Each column's display text is built from the run when asked
 * for, and the Result cell is drawn in dark red when the run's page is not good. KindText and
 * ResultText are static, so other code can use the same words outside the table.
 */
#include "RecordsModel.h"

#include <QBrush>
#include <QColor>
#include <QStringList>

RecordsModel::RecordsModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordsModel::setRuns(std::vector<RecordRun> runs)
{
    beginResetModel();
    runs_ = std::move(runs);
    endResetModel();
}

QString RecordsModel::KindText(RecordRun::Kind kind)
{
    // The switch covers every Kind; the empty return after it is reached only by a value outside
    // the enum.
    switch (kind) {
    case RecordRun::Kind::Commissioning:
        return tr("配置");
    case RecordRun::Kind::Check:
        return tr("检查");
    case RecordRun::Kind::Calibration:
        return tr("校准");
    }
    return {};
}

QString RecordsModel::ResultText(const RecordRun& run)
{
    // The report's page says so too; the table says it in its own words, never a pass.
    if (run.check == LineCheck::Altered)
        return tr("已更改（校验和不符）");
    // Otherwise the table shows the page's own result text word for word.
    return QString::fromStdString(run.page.result);
}

int RecordsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(runs_.size());
}

int RecordsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RecordsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const RecordRun& run = runs_[static_cast<std::size_t>(index.row())];
    // Only the Result column is coloured, and only for a run whose page is not good; every other
    // role apart from display gets nothing.
    if (role == Qt::ForegroundRole && index.column() == Result && !run.page.good)
        return QBrush(QColor(Qt::darkRed));
    if (role != Qt::DisplayRole)
        return {};
    switch (static_cast<Column>(index.column())) {
    case Date:
        // "2026-03-04T09:15:27.412Z" -> "2026-03-04 09:15:27 UTC"
        if (run.time.size() < 19)
            return run.time.empty() ? QStringLiteral("-") : QString::fromStdString(run.time);
        // Characters 0 to 9 are the date and 11 to 18 the time; the fraction and any zone suffix
        // are dropped and " UTC" is added.
        return QString::fromStdString(run.time.substr(0, 10) + " " + run.time.substr(11, 8) + " UTC");
    case Module: {
        // Port, address and hardware ID are joined by ", ", each one only when present; with none
        // of them the cell shows "-".
        QStringList parts;
        if (!run.port.empty())
            parts << QString::fromStdString(run.port);
        if (run.address)
            parts << tr("地址 %1").arg(*run.address);
        if (run.hardwareId)
            parts << tr("ID %1").arg(*run.hardwareId);
        return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(", "));
    }
    case Kind:
        return KindText(run.kind);
    case Result:
        return ResultText(run);
    case Corrections:
        // A count of zero shows "-"; otherwise %n picks the translated plural form for the count.
        return run.corrections == 0 ? QStringLiteral("-") : tr("%n 处更正", nullptr, static_cast<int>(run.corrections));
    case ColumnCount:
        break;
    }
    return {};
}

QVariant RecordsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (static_cast<Column>(section)) {
    case Date:
        return tr("日期");
    case Module:
        return tr("模块");
    case Kind:
        return tr("类型");
    case Result:
        return tr("结果");
    case Corrections:
        return tr("更正");
    case ColumnCount:
        break;
    }
    return {};
}
