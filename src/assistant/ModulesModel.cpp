/*
 * Table model over a list of ModuleSummary. setModules replaces the whole list under a model
 * reset, refresh updates a single row, and data maps each summary's fields to the columns. A row
 * that carries a failure is drawn in gray, with the failure's text as its tooltip.
 */
#include "ModulesModel.h"

#include "FailureText.h"

#include "ParameterTexts.h"

#include <QColor>

ModulesModel::ModulesModel(QObject* parent) : QAbstractTableModel(parent) {}

void ModulesModel::setModules(std::vector<ModuleSummary> modules)
{
    beginResetModel();
    modules_ = std::move(modules);
    endResetModel();
}

void ModulesModel::refresh(int row, const ModuleSummary& now)
{
    // A row outside the table is ignored, so a refresh that arrives after clear or setModules has
    // shrunk the list does nothing.
    if (row < 0 || row >= rowCount())
        return;
    ModuleSummary& module = modules_[static_cast<std::size_t>(row)];
    // On failure the settings' texts are kept but the temperature is cleared. A success replaces
    // the whole summary, which also drops any earlier failure the row held.
    if (now.failure) {
        module.temperature.clear();
        module.failure = now.failure;
    } else {
        module = now;
    }
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void ModulesModel::clear()
{
    setModules({});
}

int ModulesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(modules_.size());
}

int ModulesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ModulesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ModuleSummary& module = modules_[static_cast<std::size_t>(index.row())];
    if (role == Qt::ToolTipRole && module.failure)
        return FailureText(*module.failure);
    if (role == Qt::ForegroundRole && module.failure)
        return QColor(Qt::gray);
    // The numeric columns, Address and Id, are right-aligned.
    if (role == Qt::TextAlignmentRole && (index.column() == Address || index.column() == Id))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (static_cast<Column>(index.column())) {
    case Port:
        return QString::fromStdString(module.port);
    case Address:
        return module.address;
    case Id:
        // A module with no id shows "-".
        return module.id ? QVariant(*module.id) : QVariant(QStringLiteral("-"));
    case InputType:
        return QString::fromStdString(module.inputType);
    case Range:
        return QString::fromStdString(module.range);
    case Temperature:
        // "No answer" is shown only for a failed row with no temperature text, which is always the
        // case after a failed refresh.
        if (module.failure && module.temperature.empty())
            return tr("无应答");
        return QString::fromStdString(module.temperature);
    case ColumnCount:
        break;
    }
    return {};
}

QVariant ModulesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (static_cast<Column>(section)) {
    case Port:
        return tr("串口");
    case Address:
        return tr("站地址");
    case Id:
        // The Id, InputType and Temperature headers come from the parameters' captions, so they
        // read the same as on the parameters page.
        return ParameterCaption("id");
    case InputType:
        return ParameterCaption("sensor");
    case Range:
        return tr("量程");
    case Temperature:
        return ParameterCaption("temperature");
    case ColumnCount:
        break;
    }
    return {};
}
