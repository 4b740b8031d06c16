/*
 * Runs jobs on a thread the worker owns by queuing lambdas to an object moved onto that thread.
 * Each finished job queues its completion back to the worker's own thread, which clears the busy
 * flags and emits the signals. Idle jobs use the same thread, so a job started meanwhile is queued
 * behind the idle one.
 */
#include "Worker.h"

Worker::Worker(QObject* parent) : QObject(parent)
{
    thread_.setObjectName(QStringLiteral("assistant-worker"));
    onThread_ = new QObject;
    onThread_->moveToThread(&thread_);
    // onThread_ is deleted on its own thread once its event loop ends.
    connect(&thread_, &QThread::finished, onThread_, &QObject::deleteLater);
    thread_.start();
}

Worker::~Worker()
{
    // Both flags are asked to cancel before quit(), so the queued jobs end after their exchange
    // and wait() does not block on a full job.
    cancel();
    if (idleCancel_)
        idleCancel_->cancel();
    thread_.quit();
    thread_.wait();
}

bool Worker::start(Job job)
{
    if (busy_)
        return false;
    busy_ = true;
    // The idle job ends after its exchange in progress; this one is queued behind it.
    if (idleRunning_)
        idleCancel_->cancel();
    emit busyChanged(true);
    // A flag of its own for each job: once asked for, a cancellation stays asked for.
    cancel_ = std::make_shared<CancelFlag>();
    // The lambda holds its own reference, so the flag outlives any later replacement of cancel_.
    auto cancel = cancel_;
    QMetaObject::invokeMethod(
        onThread_,
        [this, job = std::move(job), cancel] {
            job(*cancel);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    busy_ = false;
                    emit busyChanged(false);
                    emit finished();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

bool Worker::startIdle(Job job, std::function<void()> done)
{
    if (busy_ || idleRunning_)
        return false;
    idleRunning_ = true;
    idleCancel_ = std::make_shared<CancelFlag>();
    auto cancel = idleCancel_;
    QMetaObject::invokeMethod(
        onThread_,
        [this, job = std::move(job), done = std::move(done), cancel] {
            job(*cancel);
            QMetaObject::invokeMethod(
                this,
                [this, done] {
                    // idleRunning_ is cleared before done runs, so done may start another idle
                    // job.
                    idleRunning_ = false;
                    done();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

void Worker::cancel()
{
    if (cancel_)
        cancel_->cancel();
    emit cancelling();
}
