#pragma once
// The command-line tool over the fake bus: what a test of a subcommand starts from.

#include "FakeConsole.h"
#include "FakeModuleBus.h"
#include "cli/Cli.h"

#include <sstream>

namespace fake_bus {

// Jobs one after another, in order; no person watching.
using OneAtATime = FakeConsole;

// What a test of a subcommand starts from: one module on /dev/fake0, a console with
// no person, the output as tables.
struct BusBench {
    FakeClock clock;
    std::vector<FakeModule> modules{FakeModule{}};
    FakeBus bus{clock, modules};
    OneAtATime console;
    std::ostringstream out;
    std::ostringstream err;
    Output output{out, err, false, false};
    CliEnv env{bus, clock, console, output};
    CommonOptions options;
};

} // namespace fake_bus
