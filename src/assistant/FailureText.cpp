/*
 * Turns a failure into the assistant's text: a cancellation gets its own translated words, and any
 * other failure its message as it stands.
 */
#include "FailureText.h"

#include <QCoreApplication>

QString FailureText(const Failure& failure)
{
    if (failure.kind == FailureKind::Interrupted)
        return QCoreApplication::translate("FailureText", "已取消");
    return QString::fromStdString(failure.message);
}
