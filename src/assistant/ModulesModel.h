#pragma once
// The modules table: one row per module found, in the order found.

#include "ScanJob.h"

#include <QAbstractTableModel>

#include <vector>

class ModulesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Port, Address, Id, InputType, Range, Temperature, ColumnCount };

    explicit ModulesModel(QObject* parent = nullptr);

    void setModules(std::vector<ModuleSummary> modules);
    // A row read again. A module that did not answer keeps its settings' texts, but not
    // its temperature: the row says it does not answer.
    void refresh(int row, const ModuleSummary& now);
    void clear();
    const std::vector<ModuleSummary>& modules() const { return modules_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<ModuleSummary> modules_;
};
