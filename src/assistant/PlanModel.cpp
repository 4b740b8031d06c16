/*
 * Shows a list of PlanRow values as a flat, read-only Qt table with six columns. setRows swaps in
 * the whole list inside a model reset, so attached views drop their selection and ask for every
 * cell again. data answers only the display and tooltip roles, and the row's note serves as the
 * tooltip on every cell.
 */
#include "PlanModel.h"

#include "ParameterTexts.h"

PlanModel::PlanModel(QObject* parent) : QAbstractTableModel(parent) {}

void PlanModel::setRows(std::vector<PlanRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int PlanModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent is a query for children, and there are none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PlanModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PlanModel::data(const QModelIndex& index, int role) const
{
    // An index past the end, for example one a view still holds from before a reset, gets an empty
    // value instead of reading outside rows_.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PlanRow& row = rows_[static_cast<std::size_t>(index.row())];
    // The tooltip is checked before the display role, so a note shows over any column of its row;
    // rows with an empty note have no tooltip.
    if (role == Qt::ToolTipRole && !row.note.empty())
        return QString::fromStdString(row.note);
    if (role != Qt::DisplayRole)
        return {};
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    switch (static_cast<Column>(index.column())) {
    case Module:
        return text(row.moduleName);
    case Parameter:
        return row.parameter.empty() ? QString() : ParameterCaption(row.parameter);
    case Now:
        return text(row.now);
    case WillBe:
        return text(row.willBe);
    case Written:
        // A row with no parameter stands for a failure, and its note goes into this column after
        // the failure prefix.
        if (row.parameter.empty())
            return tr("失败：%1").arg(text(row.note));
        if (row.written)
            return text(*row.written);
        // Nothing was written: "not written" only when the plan was applied and this row was
        // planned; for example applied with planned false shows "unchanged".
        return row.applied && row.planned ? tr("（未写入）") : tr("（不变）");
    case Result:
        return text(row.result);
    // ColumnCount is the number of columns, not a column, so it falls through to an empty value.
    case ColumnCount:
        break;
    }
    return {};
}

QVariant PlanModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (static_cast<Column>(section)) {
    case Module:
        return tr("模块");
    case Parameter:
        return tr("参数");
    case Now:
        return tr("当前值");
    case WillBe:
        return tr("目标值");
    case Written:
        return tr("写入值");
    case Result:
        return tr("结果");
    case ColumnCount:
        break;
    }
    return {};
}
