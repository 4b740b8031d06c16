#pragma once
// Restarting a module, proven: the restart is written, and the module counts as
// restarted only once it answers again, with its own hardware ID, after its restart
// time, where its stored communication settings say it now answers. The write's echo
// proves nothing: an adapter that echoes hands the same bytes back with no module on
// the line. What `set restart` and `apply` (after communication settings) both do.

#include "Bus.h"
#include "ModuleSession.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

// Where a module answers: its station address and line.
struct ModulePlace {
    int address = 1;
    LinkLine line;
};

// "/dev/ttyUSB0 at 9600 8N1, address 1"
std::string Where(const std::string& port, const ModulePlace& place);

// A module is asked again only once this has passed since its restart was sent, so
// that an answer comes from the restarted module and not from one still about to
// restart. It takes the reset of its line within 2 s of power-up, so it is up well
// within that; then it is looked for this long.
inline constexpr std::chrono::milliseconds kRestartTime{1000};
inline constexpr std::chrono::seconds kRestartWindow{5};

// Why communication settings written are not acted on yet.
inline constexpr const char* kAtNextPowerUp =
    "the communication settings were written but the module did not restart: they take effect at its next power-up";

// What a communication setting, written as `value` (its register's), makes of the
// module's place once it restarts; false for an address or a rate a PC cannot reach.
bool ActsAfterRestart(const std::string& name, std::uint16_t value, ModulePlace& place);

// Where the module answers after a restart, by its communication registers as stored
// now (they act at the restart), read over the session at the module's place now.
std::variant<ModulePlace, Failure> PlaceAfterRestart(ModuleSession& session, const LinkLine& lineNow);

// Refuses `write` when it moves the module at `addressNow` onto a station that
// answers already: the module moved there would answer together with the one there,
// their replies would collide, and neither could be reached. The station is asked on
// the open bus, at its line now, by a read of its hardware ID; any answer (a refusal
// too, but not a gateway's "no device there") or a garbled one says it is taken.
// Nothing for a write that is no address change, or a station that does not answer.
std::optional<Failure> AddressTaken(ModbusMaster& master, const std::string& port, const PlannedWrite& write,
                                    int addressNow);

struct RestartOutcome {
    bool sent = false;         // the restart went out (a cancel may have kept it back)
    bool acknowledged = false; // the restart's echo came back; by itself it proves nothing
    bool restarted = false;    // the module answered again, with its ID, after its restart time
    // Where the module answers now, as far as is known: `to` once it restarted, or
    // once it acknowledged its restart and the device then went away.
    bool atNewPlace = false;
    // The settings stored differ from those in use, and the module did not restart.
    bool awaitsPowerUp = false;
    std::optional<Failure> failure; // why the restart is not verified
};

// A restart asked for by itself (`set restart`, a window's restart button): sent only
// to a module that answers at the session's address, with its hardware ID and where
// its stored settings put it after the restart, then proven as RestartModule proves
// it. A module that does not answer is not sent the restart, which could not be
// verified: `sent` is false and the failure says why. The session is made anew where
// the module now answers; `place` is where it answers once restarted.
RestartOutcome RestartAnsweringModule(const SessionEnv& env, const BusOptions& options, Bus& bus,
                                      std::unique_ptr<ModuleSession>& session, ModulePlace& place);

// Sends the restart to the module with hardware ID `id` at `from` on the open bus,
// waits its restart time and looks for it at `to` (the bus is left at to's line).
// The run's cancellation is asked while waiting and before each exchange.
RestartOutcome RestartModule(const SessionEnv& env, const BusOptions& options, Bus& bus, std::uint16_t id,
                             const ModulePlace& from, const ModulePlace& to);
