#pragma once
// The records page's table: one row per run of the record file opened.

#include "RecordRuns.h"

#include <QAbstractTableModel>

class RecordsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Date, Module, Kind, Result, Corrections, ColumnCount };

    explicit RecordsModel(QObject* parent = nullptr);

    void setRuns(std::vector<RecordRun> runs);
    const std::vector<RecordRun>& runs() const { return runs_; }

    // "已更改（校验和不符）" for an altered record, whatever its page says it ended with.
    static QString ResultText(const RecordRun& run);
    static QString KindText(RecordRun::Kind kind);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<RecordRun> runs_;
};
