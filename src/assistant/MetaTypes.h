#pragma once
// The plain types the assistant's signals carry, known to Qt's meta-type system so
// that queued signals can copy them. Included before any header that uses them in a
// signal.

#include "platform/LinkOptions.h"
#include "workflow/Scan.h"

#include <QMetaType>

Q_DECLARE_METATYPE(ScanStation)
Q_DECLARE_METATYPE(LinkOptions)
