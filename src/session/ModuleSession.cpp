#include "ModuleSession.h"

#include "module/ReadBlocks.h"
#include "module/ModuleRegisters.h"
#include "module/ModuleTexts.h"
#include "module/ReplyDecoder.h"

ByteArray IdRead(std::uint8_t station)
{
    return AppendCRC({station, module::kReadHolding, 0x00, static_cast<std::uint8_t>(module::kHardwareId), 0x00, 0x01});
}

std::optional<std::uint16_t> IdOf(const Exchange& x)
{
    if (x.outcome != ExchangeOutcome::Answer || x.reply.size() < 5)
        return std::nullopt;
    return static_cast<std::uint16_t>(x.reply[3] << 8 | x.reply[4]);
}

std::optional<Failure> FailureOf(const Exchange& exchange, const std::string& what)
{
    const std::string message = what + ": " + exchange.describe();
    switch (exchange.outcome) {
    case ExchangeOutcome::Answer:
        return std::nullopt;
    case ExchangeOutcome::Exception:
        return Failure{FailureKind::Exception, message};
    case ExchangeOutcome::NoReply:
        return Failure{FailureKind::NoReply, message};
    case ExchangeOutcome::BadReply:
        return Failure{FailureKind::BadReply, message};
    case ExchangeOutcome::DeviceGone:
        return Failure{FailureKind::Port, message};
    }
    return Failure{FailureKind::Other, message};
}

namespace {

// Every register a parameter is read from: what a block may span.
const KnownRegisters& ReadableRegisters()
{
    static const KnownRegisters known = [] {
        KnownRegisters registers;
        for (const Parameter* p : ReadableParameters()) {
            for (const bool wide : {false, true}) {
                const RegisterRead read = ReadOf(1, ReadOperation(*p, wide));
                for (std::uint32_t r = read.first; r < read.end(); ++r)
                    registers.insert({read.function, static_cast<std::uint16_t>(r)});
            }
        }
        return registers;
    }();
    return known;
}

} // namespace

std::optional<int> ModuleSession::sensorPosition()
{
    if (!sensorPosition_) {
        const ReadOutcome sensor = read(*FindParameter("sensor"));
        if (sensor.failure && sensor.failure->kind == FailureKind::Interrupted)
            return std::nullopt; // not asked: asked again by a session that goes on
        sensorPosition_ = sensor.failure ? std::nullopt : sensor.reading.listPosition;
    }
    return *sensorPosition_;
}

void ModuleSession::askStationZeroIfRefused(ReadOutcome& outcome)
{
    // A module that keeps the value for station 0 alone, where the window reads it, is
    // asked there; on a bus of several modules the replies may then collide. A
    // gateway's refusal says the module did not answer at all.
    const auto stationZero = StationZeroRequest(*outcome.parameter, wideAd_);
    if (!stationZero || address_ == kBroadcastStation || outcome.exchange.outcome != ExchangeOutcome::Exception ||
        !outcome.exchange.moduleAnswered())
        return;
    outcome.request = *stationZero;
    outcome.exchange = master_.transact(outcome.request);
}

ReadOutcome ModuleSession::read(const Parameter& p)
{
    ReadOutcome outcome;
    outcome.parameter = &p;
    // An AD reading first takes the sensor type, by an exchange of its own: the
    // cancellation is asked again before the reading's.
    if (stopped() || (p.kind == ParameterKind::AdReading && (sensorPosition(), stopped()))) {
        outcome.failure = InterruptedBefore(std::string(p.name));
        return outcome;
    }
    return readNow(p);
}

ReadOutcome ModuleSession::readNow(const Parameter& p)
{
    ReadOutcome outcome;
    outcome.parameter = &p;
    const std::optional<int> sensor = p.kind == ParameterKind::AdReading ? sensorPosition() : std::nullopt;
    outcome.request = ReadRequest(p, address_, wideAd_);
    outcome.exchange = master_.transact(outcome.request);
    askStationZeroIfRefused(outcome);
    outcome.failure = FailureOf(outcome.exchange, std::string(p.name));
    if (outcome.failure)
        return outcome;
    outcome.reading = ReadingOf(p, outcome.exchange.reply, sensor, wideAd_);
    if (p.name == "sensor")
        sensorPosition_ = outcome.reading.listPosition;
    return outcome;
}

std::vector<ReadOutcome> ModuleSession::readMany(const std::vector<const Parameter*>& parameters)
{
    std::vector<RegisterRead> reads;
    for (const Parameter* p : parameters)
        reads.push_back(ReadOf(static_cast<std::uint8_t>(address_ & 0xFF), ReadOperation(*p, wideAd_)));

    // First the exchanges, block by block; then the readings, once the sensor type
    // that the AD conversions follow is known.
    std::vector<ReadOutcome> outcomes(parameters.size());
    std::vector<bool> readAlone(parameters.size(), false); // again by its own request
    for (const ReadBlock& block : PlanBlocks(reads, ReadableRegisters())) {
        if (stopped()) {
            for (const std::size_t i : block.members) {
                outcomes[i].parameter = parameters[i];
                outcomes[i].failure = InterruptedBefore(std::string(parameters[i]->name));
            }
            continue;
        }
        const ByteArray request = RequestOf(block.read);
        const Exchange exchange = master_.transact(request);
        const bool refused = exchange.outcome == ExchangeOutcome::Exception ||
                             exchange.outcome == ExchangeOutcome::BadReply;
        for (const std::size_t i : block.members) {
            ReadOutcome& outcome = outcomes[i];
            outcome.parameter = parameters[i];
            if (block.members.size() > 1 && refused) {
                // Perhaps the module reads no blocks: the window's own request, alone.
                outcome = read(*parameters[i]);
                readAlone[i] = true;
                continue;
            }
            outcome.request = request;
            outcome.exchange = exchange;
            if (block.members.size() == 1)
                askStationZeroIfRefused(outcome);
            outcome.failure = FailureOf(outcome.exchange, std::string(parameters[i]->name));
            if (!outcome.failure && outcome.request == request) // not the station-0 request's own reply
                outcome.exchange.reply = MemberReply(block.read, reads[i], exchange.reply);
        }
    }

    bool needsSensor = false;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const Parameter& p = *parameters[i];
        if (p.name == "sensor" && !outcomes[i].failure && !readAlone[i])
            sensorPosition_ = ReadingOf(p, outcomes[i].exchange.reply, std::nullopt, wideAd_).listPosition;
        needsSensor = needsSensor || p.kind == ParameterKind::AdReading;
    }
    const std::optional<int> sensor = needsSensor ? sensorPosition() : std::nullopt;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (!readAlone[i] && !outcomes[i].failure)
            outcomes[i].reading = ReadingOf(*parameters[i], outcomes[i].exchange.reply, sensor, wideAd_);
    }
    return outcomes;
}

WriteOutcome ModuleSession::write(const PlannedWrite& planned)
{
    const Parameter& p = *planned.parameter;
    WriteOutcome outcome;
    outcome.write = planned;
    const std::string what = std::string(p.name) + (p.kind == ParameterKind::Action ? "" : " = " + planned.valueText);
    if (stopped()) {
        outcome.failure = InterruptedBefore(what);
        return outcome;
    }
    outcome.exchange = master_.transact(planned.request);
    outcome.failure = FailureOf(outcome.exchange, what);
    if (outcome.failure) {
        // The module refuses the reset once its first 2 s after power-up have passed.
        if (p.name == "reset-comm" && outcome.exchange.exceptionCode == module::kServerDeviceFailure)
            outcome.failure->message += "; the reset is accepted only within 2 s of power-up: switch the module "
                                        "off and on, and send it at once";
        return outcome;
    }

    if (p.kind == ParameterKind::Action) {
        // The reset's echo is confirmed as the window confirms it: by the write's decoding.
        WorkingValues working;
        if (DecodeValue(*planned.operation, outcome.exchange.reply, working, {}).resetConfirmed)
            outcome.message = module_text::kResetDone;
        outcome.verified = true;
        return outcome;
    }

    if (p.name == "sensor")
        sensorPosition_.reset(); // the AD conversions follow the new type
    outcome.readBack = readNow(p); // also after a cancel: the write has gone out
    if (outcome.readBack->failure) {
        outcome.failure = outcome.readBack->failure;
        return outcome;
    }
    const auto& raw = outcome.readBack->reading.raw;
    outcome.verified = !raw.empty() && raw.front() == planned.registerValue;
    if (!outcome.verified) {
        outcome.failure = Failure{FailureKind::Mismatch, std::string(p.name) + ": wrote " + planned.valueText +
                                                          " but the module reads back " +
                                                          outcome.readBack->reading.text.value_or("something else")};
    }
    return outcome;
}
