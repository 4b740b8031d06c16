#pragma once
// While a plan is applied: each module of it, its state (waiting, writing, done,
// failed, not started) and what it is doing or how it ended.

#include "CommissionPlan.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

class ModuleProgressModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Module, State, Doing, ColumnCount };

    explicit ModuleProgressModel(QObject* parent = nullptr);

    // Every module waiting.
    void start(const QStringList& modules);
    // A module's step: it is being written.
    void stepped(const QString& module, const QString& step);
    void ended(const QString& module, ModuleState state, const QString& result);
    // The run is over: a module still waiting was never begun.
    void finish();

    ModuleState stateOf(const QString& module) const;
    static QString StateText(ModuleState state);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void stateChanged(const QString& module, ModuleState state);

private:
    struct Row {
        QString module;
        ModuleState state = ModuleState::Waiting;
        QString doing;
    };
    void set(const QString& module, ModuleState state, const QString& doing);

    std::vector<Row> rows_;
};
