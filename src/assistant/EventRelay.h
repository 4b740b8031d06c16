#pragma once
// What a workflow tells from the worker's thread (or a port's), passed on as signals.
// The relay lives on the window's thread, so that each signal reaches the widgets
// connected to it there, queued, in the order it was told.

#include "MetaTypes.h"
#include "CommissionPlan.h"
#include "session/SessionEnv.h"
#include "workflow/Commission.h"
#include "workflow/Scan.h"
#include "workflow/Watch.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

class EventRelay : public QObject, public SessionEvents, public ScanEvents, public CommissionEvents,
                   public WatchEvents {
    Q_OBJECT
public:
    explicit EventRelay(QObject* parent = nullptr);

    // SessionEvents
    void progress(const std::string& label, std::size_t done, std::size_t total) override;
    void endProgress() override;
    // ScanEvents
    void stationAsked(const std::string& port, int address) override;
    void stationFound(const std::string& port, const ScanStation& station) override;
    // CommissionEvents
    void step(const ModuleTurn& module, const std::string& step) override;
    void moduleDone(const ModuleTurn& module, const CommissionRecord& record) override;

    // WatchEvents
    void round(const WatchRound& round) override;
    void readFailed(const std::string& port, const Failure& failure) override;
    void portFailed(const std::string& port, const Failure& failure) override;

    // How a module of a run is named to the technician: its section, or its port and
    // address.
    static QString ModuleName(const ModuleTurn& module);

signals:
    void progressed(const QString& label, qulonglong done, qulonglong total);
    void progressEnded();
    void asked(const QString& port, int address);
    void found(const QString& port, const ScanStation& station);
    void stepped(const QString& module, const QString& step);
    void moduleEnded(const QString& module, const QString& result);
    // The same, with how it ended (a ModuleState).
    void moduleFinished(const QString& module, int state, const QString& result);
    // A watch's round: when it began (milliseconds since the epoch) and each read's
    // text, empty where the read failed.
    void watched(qint64 atMs, const QStringList& texts);
    void failed(const QString& port, const QString& message);
};
