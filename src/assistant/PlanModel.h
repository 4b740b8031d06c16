#pragma once
// The commissioning plan as a table: per module, each parameter of its profile, what
// it is now, what it will be, and what is written.

#include "CommissionPlan.h"

#include <QAbstractTableModel>

class PlanModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Module, Parameter, Now, WillBe, Written, Result, ColumnCount };

    explicit PlanModel(QObject* parent = nullptr);

    void setRows(std::vector<PlanRow> rows);
    const std::vector<PlanRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<PlanRow> rows_;
};
