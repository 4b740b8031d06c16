/*
 * Runs pending Qt events, and queues calls onto the thread that owns context_.
 */
#include "QtEventPump.h"

#include <QCoreApplication>
#include <QMetaObject>

void QtEventPump::DoEvents()
{
    QCoreApplication::processEvents();
}

void QtEventPump::post(std::function<void()> call)
{
    QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}
