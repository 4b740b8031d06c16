#pragma once
// What the assistant's work runs over: the links, the clock and the threads for a
// job per port. The program gives the machine's (Qt's opener, the system clock); a
// test gives the fake bus on a virtual clock.

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Link.h"

struct WorkEnv {
    LinkOpener& links;
    Clock& clock;
    Console& console;
};
