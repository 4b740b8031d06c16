#pragma once
// A failure as the assistant says it: the workflow's message, except where the work
// was cancelled, which the assistant says in its own words (the lower layers only say
// "interrupted"; the CLI says Ctrl-C).

#include "session/Failure.h"

#include <QString>

QString FailureText(const Failure& failure);
