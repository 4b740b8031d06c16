/*
 * Restarts a module and proves where it answers afterwards. The place it will take is worked out
 * beforehand from its communication parameters, by PlaceAfterRestart through ActsAfterRestart.
 * RestartModule sends the restart, waits out the restart time, moves the bus to the new line and
 * reads the hardware ID there until it matches or the window closes. RestartAnsweringModule ties
 * these together for a live session, which it drops and rebuilds around the restart because the
 * master beneath it may be replaced. AddressTaken is a separate probe made before an address
 * write.
 */
#include "Restart.h"

#include "module/ValueLists.h"

#include <algorithm>
#include <string_view>

std::string Where(const std::string& port, const ModulePlace& place)
{
    return port + " at " + LineText(place.line) + ", address " + std::to_string(place.address);
}

// Applies one communication parameter's raw value to place and says whether a PC could still reach
// the module there; a parameter of any other name leaves place as it is and passes.
bool ActsAfterRestart(const std::string& name, std::uint16_t value, ModulePlace& place)
{
    if (name == "address") {
        // A value outside the station range fails and leaves place unchanged.
        if (value < kLowestStationAddress || value > kHighestStationAddress)
            return false;
        place.address = value;
    } else if (name == "baud") {
        const auto& rates = value_lists::BaudRates();
        // The value is an index into the module's rate list; an index past its end, or a rate a
        // PC's port cannot set, fails.
        if (value >= rates.size() || !rates[value].pcCanSet)
            return false;
        place.line.baud = rates[value].rate;
    } else if (name == "parity") {
        const auto& parities = ValueListTexts(value_lists::kParity);
        // An index past the parity list falls back to none instead of failing.
        place.line.parity = value < parities.size() ? ParityOf(parities[value]) : LineParity::None;
    } else if (name == "stop-bits") {
        // A PC cannot send 1.5 stop bits; a module at 1.5 takes the 2 it sends.
        place.line.stopBits = value == 0 ? 1 : 2;
    }
    return true;
}

std::variant<ModulePlace, Failure> PlaceAfterRestart(ModuleSession& session, const LinkLine& lineNow)
{
    // Starts from where the module answers now, so anything the read does not change keeps its
    // present value.
    ModulePlace place{session.address(), lineNow};
    for (const ReadOutcome& read : session.readMany(CommunicationParameters())) {
        if (read.failure)
            return *read.failure;
        const std::string name(read.parameter->name);
        // An answer that carries no value counts the same as one a PC cannot reach.
        if (read.reading.raw.empty() || !ActsAfterRestart(name, read.reading.raw.front(), place))
            return Failure{FailureKind::BadReply, name + ": the module holds " + read.reading.text.value_or("nothing") +
                                                   ", where a PC cannot reach it after a restart"};
    }
    return place;
}

std::optional<Failure> AddressTaken(ModbusMaster& master, const std::string& port, const PlannedWrite& write,
                                    int addressNow)
{
    const int address = write.registerValue;
    // Only a write of the address that changes it is probed; rewriting the same address passes
    // without an exchange.
    if (write.parameter->name != std::string_view("address") || address == addressNow)
        return std::nullopt;
    const Exchange x = master.transact(IdRead(static_cast<std::uint8_t>(address)));
    if (x.outcome == ExchangeOutcome::DeviceGone)
        return Failure{FailureKind::Port, port + ": the device is gone"};
    // Silence, or a refusal that did not come from the module itself, means the address is free.
    if (x.outcome == ExchangeOutcome::NoReply || (x.outcome == ExchangeOutcome::Exception && !x.moduleAnswered()))
        return std::nullopt;
    const auto id = IdOf(x);
    // The hardware ID when the answer carries one, else the exchange's own account of what came
    // back.
    const std::string heard = id ? "a module with hardware ID " + std::to_string(*id) : x.describe();
    return Failure{FailureKind::Refused, "address " + std::to_string(address) + " is in use on " + port + ": " + heard +
                                        " answers there. A module moved onto it would answer together with it, and "
                                        "neither could be reached; nothing was written. Choose a free address "
                                        "(velt4410-cli scan lists those in use)"};
}

namespace {

// Waits until `until`, or until the work is cancelled; false when it is.
bool WaitUntil(Clock& clock, std::chrono::steady_clock::time_point until, const Cancellation& cancellation)
{
    constexpr std::chrono::milliseconds kLookEvery{100};
    // Sleeps at most 100 ms at a time so that a cancel is seen within that span: 250 ms left gives
    // sleeps of 100, 100 and 50.
    while (clock.steadyNow() < until) {
        if (cancellation.requested())
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - clock.steadyNow());
        clock.sleepFor(std::min<std::chrono::microseconds>(left, kLookEvery));
    }
    // Asked once more, since a cancel that arrives during the last sleep would otherwise pass
    // unseen.
    return !cancellation.requested();
}

} // namespace

RestartOutcome RestartModule(const SessionEnv& env, const BusOptions& options, Bus& bus, std::uint16_t id,
                             const ModulePlace& from, const ModulePlace& to)
{
    RestartOutcome outcome;
    // Lines are compared by their text, so any difference that LineText shows counts as a move.
    const bool moves = to.address != from.address || LineText(to.line) != LineText(from.line);
    const auto restart = std::get<PlannedWrite>(PlanSet(*FindParameter("restart"), "", from.address));
    const WriteOutcome written = ModuleSession(*bus.master, from.address, true, &env.cancellation).write(restart);
    // Interrupted is the one failure that means the restart never went out: the session refuses
    // the exchange before sending it.
    if (written.failure && written.failure->kind == FailureKind::Interrupted) {
        outcome.failure = written.failure;
        outcome.awaitsPowerUp = moves;
        return outcome;
    }
    // The restart time is counted from here, just after the write's exchange ended.
    const auto sent = env.clock.steadyNow();
    outcome.sent = true;
    outcome.acknowledged = !written.failure;
    // A module may restart before its echo has gone out: it is looked for all the
    // same. Once it refused, or was not heard, only finding it where it moves to can
    // tell that it restarted; where it stays, an answer would prove nothing.
    const std::string restartText =
        outcome.acknowledged ? std::string() : " (the restart: " + written.exchange.describe() + ")";
    // Unacknowledged and staying put: an answer at the same place could come from a module that
    // never restarted, so nothing more is tried.
    if (!outcome.acknowledged && !moves) {
        outcome.failure = Failure{written.failure->kind, written.failure->message + "; the restart is not verified"};
        return outcome;
    }
    const auto deviceGone = [&](const std::string& why) {
        // With the device unreachable, whether the module is taken to be at its new place rests on
        // the echo alone.
        outcome.atNewPlace = outcome.acknowledged;
        outcome.awaitsPowerUp = moves && !outcome.acknowledged;
        std::string message = bus.port + ": the device is gone after the restart (" + why +
                              "); the module should now answer at " + Where(bus.port, to) + restartText;
        if (outcome.awaitsPowerUp)
            message += std::string("; if it did not restart, ") + kAtNextPowerUp;
        outcome.failure = Failure{FailureKind::Port, message};
        return outcome;
    };
    const auto notVerified = [&](FailureKind kind, const std::string& why) {
        outcome.awaitsPowerUp = moves && !outcome.acknowledged;
        std::string message = why + restartText + "; the restart is not verified";
        if (outcome.awaitsPowerUp)
            message += std::string("; ") + kAtNextPowerUp;
        outcome.failure = Failure{kind, message};
        return outcome;
    };

    // The restart window below starts only after this wait and the change of line.
    if (!WaitUntil(env.clock, sent + kRestartTime, env.cancellation))
        return notVerified(FailureKind::Interrupted, "interrupted before the module was asked again");
    if (bus.link->gone())
        return deviceGone("before the module was asked again");
    // UseLine replaces the bus's master, so the session below is built after it, on the new one.
    if (!UseLine(env, options, bus, to.line))
        return deviceGone(bus.link->where() + " refused the line " + LineText(to.line));

    ModuleSession session(*bus.master, to.address, true, &env.cancellation);
    const Parameter& idParameter = *FindParameter("id");
    const auto giveUp = env.clock.steadyNow() + kRestartWindow;
    ReadOutcome found = session.read(idParameter);
    const auto lookAgain = [&] {
        // Only no reply, a bad reply or an exception are retried, until giveUp passes; a gone
        // device or a cancel ends the loop at once.
        return found.failure && found.failure->kind != FailureKind::Port && found.failure->kind != FailureKind::Interrupted &&
               env.clock.steadyNow() < giveUp;
    };
    while (lookAgain())
        found = session.read(idParameter);
    if (found.failure && found.failure->kind == FailureKind::Port)
        return deviceGone(found.failure->message);
    if (found.failure && found.failure->kind == FailureKind::Interrupted)
        return notVerified(FailureKind::Interrupted, "interrupted before the module answered again");
    if (found.failure) {
        return notVerified(FailureKind::Mismatch,
                           moves ? "the module did not answer at its new settings, " + Where(bus.port, to) +
                                       "; it last answered at " + Where(bus.port, from)
                                 : "the module did not answer again at " + Where(bus.port, to) + " within " +
                                       std::to_string(kRestartWindow.count()) + " s of its restart time");
    }
    // An answer without a value gives 0, which fails the comparison unless the expected ID is
    // itself 0.
    const std::uint16_t answeredId = found.reading.raw.empty() ? 0 : found.reading.raw.front();
    if (answeredId != id) {
        return notVerified(FailureKind::Mismatch, "another module (hardware ID " + std::to_string(answeredId) +
                                                   ") answers at " + Where(bus.port, to) + ", not the one restarted (" +
                                                   std::to_string(id) + ")");
    }
    outcome.restarted = true;
    outcome.atNewPlace = true;
    return outcome;
}

RestartOutcome RestartAnsweringModule(const SessionEnv& env, const BusOptions& options, Bus& bus,
                                      std::unique_ptr<ModuleSession>& session, ModulePlace& place)
{
    const ModulePlace from{session->address(), bus.master->line()};
    // place holds the current place from the start, so the caller has it even when nothing is
    // sent.
    place = from;
    const auto refused = [&](const Failure& why) {
        RestartOutcome outcome;
        // A cancel passes through unchanged; any other failure is restated as the restart not
        // having been sent.
        outcome.failure = why.kind == FailureKind::Interrupted
                              ? why
                              : Failure{why.kind, "restart: no module answers at " + Where(bus.port, from) + " (" +
                                                      why.message + "); the restart was not sent, since it could "
                                                                    "not be verified"};
        return outcome;
    };
    // The ID is read first at the current place, to prove the module answers and to recognise it
    // after the restart.
    const ReadOutcome id = session->read(*FindParameter("id"));
    if (id.failure)
        return refused(*id.failure);
    const auto to = PlaceAfterRestart(*session, from.line);
    if (const auto* failure = std::get_if<Failure>(&to))
        return refused(*failure);
    place = std::get<ModulePlace>(to);
    const std::uint16_t hardwareId = id.reading.raw.empty() ? 0 : id.reading.raw.front();

    // The session holds the master by reference, and UseLine inside RestartModule may replace that
    // master, so the session is dropped first and rebuilt afterwards.
    session.reset(); // on the master the restart may replace
    const RestartOutcome restarted = RestartModule(env, options, bus, hardwareId, from, place);
    // The new session sits where the module is taken to be: the new address when atNewPlace is
    // set, else the old one.
    session = std::make_unique<ModuleSession>(*bus.master, restarted.atNewPlace ? place.address : from.address, true,
                                              &env.cancellation);
    return restarted;
}
