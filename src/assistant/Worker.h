#pragma once
// Long work off the window's thread: one job at a time on a thread of its own, with
// the one Cancel. The thread has an event loop, as Qt's serial ports and sockets
// expect of the thread that opens them. What a job tells goes to the window's thread
// through queued signals (EventRelay.h); finished() is queued there too.

#include "session/Cancellation.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

class Worker : public QObject {
    Q_OBJECT
public:
    // The job is given the run's cancellation, to hand to the workflow it runs.
    using Job = std::function<void(const Cancellation&)>;

    explicit Worker(QObject* parent = nullptr);
    // Cancels the job in progress and waits for it to end.
    ~Worker() override;

    // Starts the job on the worker's thread; false while another is running.
    bool start(Job job);
    // A short job of the window's own (a refresh of what a page shows) while the worker
    // is idle: it does not make the worker busy, and a job started meanwhile is never
    // refused or held up by more than the exchange in progress, which ends the idle job
    // (its cancellation is asked) before the new one runs. `done` runs on the window's
    // thread once it has returned. False while any job runs.
    bool startIdle(Job job, std::function<void()> done);
    bool idleRunning() const { return idleRunning_; }

    // Asks the job in progress to stop after the exchange it is in.
    void cancel();
    bool busy() const { return busy_; }
    bool cancelRequested() const { return cancel_ && cancel_->requested(); }

signals:
    // On the window's thread, once the job has returned.
    void finished();
    // A job started (true) or finished (false).
    void busyChanged(bool busy);
    // Cancel was asked for (a button, the window closing), on the caller's thread: for
    // a job that waits for the operator, whose wait it is to end.
    void cancelling();

private:
    QThread thread_;
    QObject* onThread_ = nullptr; // lives on thread_: the jobs are queued to it
    std::shared_ptr<CancelFlag> cancel_;
    std::shared_ptr<CancelFlag> idleCancel_;
    bool busy_ = false;
    bool idleRunning_ = false;
};
