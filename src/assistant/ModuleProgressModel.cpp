/*
 * Keeps one row per module of a run and moves each row through its states. start puts every row in
 * Waiting; stepped marks a row Writing with the step's text; ended sets its final state and
 * result. finish turns rows still Waiting into NotStarted and rows still Writing into Failed.
 * Every change goes through set, which repaints the row and emits stateChanged only when the state
 * itself differs. Rows are found by module name.
 */
#include "ModuleProgressModel.h"

#include <QBrush>
#include <QColor>

ModuleProgressModel::ModuleProgressModel(QObject* parent) : QAbstractTableModel(parent) {}

void ModuleProgressModel::start(const QStringList& modules)
{
    beginResetModel();
    rows_.clear();
    for (const QString& module : modules)
        rows_.push_back({module, ModuleState::Waiting, {}});
    endResetModel();
}

void ModuleProgressModel::stepped(const QString& module, const QString& step)
{
    set(module, ModuleState::Writing, step);
}

void ModuleProgressModel::ended(const QString& module, ModuleState state, const QString& result)
{
    set(module, state, result);
}

void ModuleProgressModel::finish()
{
    // The loop runs over a copy, so each row's state is read as it stood before this pass began
    // changing rows.
    for (const Row& row : std::vector<Row>(rows_)) {
        if (row.state == ModuleState::Waiting || row.state == ModuleState::Writing)
            set(row.module, row.state == ModuleState::Waiting ? ModuleState::NotStarted : ModuleState::Failed,
                row.doing);
    }
}

void ModuleProgressModel::set(const QString& module, ModuleState state, const QString& doing)
{
    // Linear search by name: only the first row with that name is changed, and an unknown name
    // changes nothing.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        if (row.module != module)
            continue;
        const bool changed = row.state != state;
        row.state = state;
        row.doing = doing;
        // The whole row is repainted, even when only the text changed.
        emit dataChanged(index(static_cast<int>(i), 0), index(static_cast<int>(i), ColumnCount - 1));
        // Repeated steps of one module emit stateChanged once, on the first step, since later
        // steps leave it in Writing.
        if (changed)
            emit stateChanged(module, state);
        return;
    }
}

ModuleState ModuleProgressModel::stateOf(const QString& module) const
{
    for (const Row& row : rows_) {
        if (row.module == module)
            return row.state;
    }
    // A name with no row reports NotStarted.
    return ModuleState::NotStarted;
}

QString ModuleProgressModel::StateText(ModuleState state)
{
    switch (state) {
    case ModuleState::Waiting:
        return tr("等待");
    case ModuleState::Writing:
        return tr("正在写入");
    case ModuleState::Done:
        return tr("完成");
    case ModuleState::Failed:
        return tr("失败");
    case ModuleState::NotStarted:
        return tr("未开始");
    }
    return {};
}

int ModuleProgressModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ModuleProgressModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ModuleProgressModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    // Only the state column of failed and not-started rows is drawn in dark red.
    if (role == Qt::ForegroundRole && index.column() == State &&
        (row.state == ModuleState::Failed || row.state == ModuleState::NotStarted))
        return QBrush(QColor(Qt::darkRed));
    if (role != Qt::DisplayRole)
        return {};
    switch (static_cast<Column>(index.column())) {
    case Module:
        return row.module;
    case State:
        return StateText(row.state);
    case Doing:
        return row.doing;
    case ColumnCount:
        break;
    }
    return {};
}

QVariant ModuleProgressModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and roles other than display fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (static_cast<Column>(section)) {
    case Module:
        return tr("模块");
    case State:
        return tr("状态");
    case Doing:
        return tr("进度");
    case ColumnCount:
        break;
    }
    return {};
}
