/*
 * Runs reads and verified writes against one module over its master, and turns each exchange's
 * outcome into a failure carrying an exit code. The session caches the sensor's list position
 * because AD readings are converted by it. A read of an AD parameter fetches the sensor first when
 * the position is not cached, a read of "sensor" refreshes the cache, and a write of "sensor"
 * clears it. A write that is not an action is verified by reading the parameter back.
 */
#include "ModuleSession.h"

#include "module/ModuleTexts.h"
#include "module/ReplyDecoder.h"

// Only an answer gives no failure. Each other outcome maps to its own exit code, and a value
// outside the switch falls to Other. The message puts what was attempted before the exchange's
// description.
std::optional<Failure> FailureOf(const Exchange& exchange, const std::string& what)
{
    const std::string message = what + ": " + exchange.describe();
    switch (exchange.outcome) {
    case ExchangeOutcome::Answer:
        return std::nullopt;
    case ExchangeOutcome::Exception:
        return Failure{ExitCode::Exception, message};
    case ExchangeOutcome::NoReply:
        return Failure{ExitCode::NoReply, message};
    case ExchangeOutcome::BadReply:
        return Failure{ExitCode::BadReply, message};
    case ExchangeOutcome::DeviceGone:
        return Failure{ExitCode::Port, message};
    }
    return Failure{ExitCode::Other, message};
}

// A failed sensor read is cached as no position, so it is not retried until a write of "sensor"
// clears the cache.
std::optional<int> ModuleSession::sensorPosition()
{
    if (!sensorPosition_) {
        const ReadOutcome sensor = read(*FindParameter("sensor"));
        sensorPosition_ = sensor.failure ? std::nullopt : sensor.reading.listPosition;
    }
    return *sensorPosition_;
}

ReadOutcome ModuleSession::read(const Parameter& p)
{
    ReadOutcome outcome;
    outcome.parameter = &p;
    const std::optional<int> sensor = p.kind == ParameterKind::AdReading ? sensorPosition() : std::nullopt;
    outcome.exchange = master_.transact(ReadRequest(p, address_, wideAd_));
    outcome.failure = FailureOf(outcome.exchange, std::string(p.name));
    if (outcome.failure)
        return outcome;
    outcome.reading = ReadingOf(p, outcome.exchange.reply, sensor, wideAd_);
    if (p.name == "sensor")
        sensorPosition_ = outcome.reading.listPosition;
    return outcome;
}

WriteOutcome ModuleSession::write(const PlannedWrite& planned)
{
    const Parameter& p = *planned.parameter;
    WriteOutcome outcome;
    outcome.write = planned;
    outcome.exchange = master_.transact(planned.request);
    outcome.failure = FailureOf(outcome.exchange, std::string(p.name) + " = " + planned.valueText);
    if (outcome.failure)
        return outcome;

    if (p.kind == ParameterKind::Action) {
        // The reset's echo is confirmed as the window confirms it.
        WorkingValues working;
        if (DecodeReplyFrame(outcome.exchange.reply, planned.code, working, {}).resetConfirmed)
            outcome.message = module_text::kResetDone;
        outcome.verified = true;
        return outcome;
    }

    if (p.name == "sensor")
        sensorPosition_.reset(); // the AD conversions follow the new type
    outcome.readBack = read(p);
    if (outcome.readBack->failure) {
        outcome.failure = outcome.readBack->failure;
        return outcome;
    }
    const auto& raw = outcome.readBack->reading.raw;
    // The first raw register read back must equal the register value written; a read-back with no
    // registers counts as a mismatch.
    outcome.verified = !raw.empty() && raw.front() == planned.registerValue;
    if (!outcome.verified) {
        outcome.failure = Failure{ExitCode::Mismatch, std::string(p.name) + ": wrote " + planned.valueText +
                                                          " but the module reads back " +
                                                          outcome.readBack->reading.text.value_or("something else")};
    }
    return outcome;
}
