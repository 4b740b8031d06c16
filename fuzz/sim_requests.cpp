// The simulated modules' handling of requests: one or several modules on a line, set
// up by the simulator's own command line with arbitrary values, a master at their line
// or another, then a run of arbitrary frames (raw, closed by a good CRC, or
// well-formed requests) at times that move forward by arbitrary steps. Each frame is
// exactly its bytes, so a read past its end stops the run.
//
// Properties:
// - the modules that answer are exactly those that hear the master's line and are
//   sent a frame of 4 to 256 bytes with a good CRC, to their address or to 0;
// - an answer from one module has a good CRC, comes from the address asked, and is a
//   well-formed exception (code 01 to 04; 01 for a function other than 03, 04, 06)
//   or the answer the request's framing expects;
// - a setting a module accepted reads back as written;
// - every module keeps an address of 1 to 247, and its auto-send frame is a
//   well-formed answer to a read of the AD value.

#include "FuzzCheck.h"
#include "SimOptions.h"
#include "SimulatedBus.h"
#include "SimulatedModule.h"
#include "module/ModuleRegisters.h"
#include "module/ReplyFraming.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using sim::Milliseconds;

constexpr std::uint8_t kFunctions[] = {module::kReadHolding, module::kReadInput, module::kWriteSingle};

constexpr std::uint16_t kRegisters[] = {
    module::kAdValue16,       module::kAutoSendOn,     module::kAutoSendInterval, module::kAutoSendProtocol,
    module::kStationAddress,  module::kBaudRate,       module::kModuleTemperature, module::kHardwareId,
    module::kStopBits,        module::kParity,         module::kRestart,          module::kTemperature01,
    module::kUpperLimit,      module::kLowerLimit,     module::kSensorType,       module::kResetComm,
    module::kChannel1Ad16,    module::kSamplingRate,   module::kTemperature001,   module::kOffset,
    module::kChannel1Ad32};

// Settings that read back as they are written; restart and reset read as 0.
constexpr std::uint16_t kStoredSettings[] = {
    module::kAutoSendOn, module::kAutoSendInterval, module::kAutoSendProtocol, module::kStationAddress,
    module::kBaudRate,   module::kStopBits,         module::kParity,           module::kUpperLimit,
    module::kLowerLimit, module::kSensorType,       module::kSamplingRate,     module::kOffset};

constexpr const char* kOptions[] = {"--address",           "--sensor", "--input",  "--seed",
                                    "--exception-register", "--baud",   "--parity", "--stop"};

constexpr std::int32_t kRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

std::vector<sim::ModuleConfig> MakeModules(FuzzedDataProvider& input)
{
    std::vector<std::string> args;
    for (int i = input.ConsumeIntegralInRange(0, 4); i > 0; --i) {
        args.push_back(input.PickValueInArray(kOptions));
        args.push_back(input.ConsumeRandomLengthString(16));
    }
    const sim::ParsedOptions parsed = sim::ParseOptions(args);
    const sim::SimOptions options = parsed.options ? *parsed.options : sim::SimOptions{};
    return sim::ModulesOnBus(options.module, options.addresses);
}

// The first module's line as the master's pseudo-terminal shows it, or another.
sim::ObservedLine MakeMasterLine(FuzzedDataProvider& input, const sim::LineConfig& first)
{
    if (input.ConsumeBool())
        return sim::PtyObserved(first.baud, first.stopBits != sim::StopBits::One, first.parity == sim::Parity::Odd);
    const std::int32_t baud = input.PickValueInArray(kRates);
    const bool twoStopBits = input.ConsumeBool();
    return sim::PtyObserved(baud, twoStopBits, input.ConsumeBool());
}

ByteArray MakeFrame(FuzzedDataProvider& input, const std::vector<std::uint8_t>& addresses)
{
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
        return input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 260));
    case 1:
        return AppendCRC(input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 258)));
    default: {
        const std::uint8_t station = input.ConsumeBool()
                                         ? addresses[input.ConsumeIntegralInRange<std::size_t>(0, addresses.size() - 1)]
                                         : input.ConsumeIntegral<std::uint8_t>();
        const auto function = input.ConsumeBool() ? input.PickValueInArray(kFunctions) : input.ConsumeIntegral<std::uint8_t>();
        const auto reg = input.ConsumeBool() ? input.PickValueInArray(kRegisters) : input.ConsumeIntegral<std::uint16_t>();
        const auto word = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint16_t>(0, 3)
                                              : input.ConsumeIntegral<std::uint16_t>();
        return fuzz::Request(station, function, reg, word);
    }
    }
}

bool IsFunction(std::uint8_t function)
{
    return function == module::kReadHolding || function == module::kReadInput || function == module::kWriteSingle;
}

void CheckAnswer(const ByteArray& frame, const ByteArray& reply)
{
    FUZZ_CHECK(reply.size() >= kExceptionReplyLength && CheckFrameCRC(reply, static_cast<std::int16_t>(reply.size())));
    FUZZ_CHECK(reply[0] == frame[0]);
    const bool exception = reply[1] == (frame[1] | module::kExceptionFlag);
    if (exception)
        FUZZ_CHECK(reply.size() == kExceptionReplyLength && reply[2] >= module::kIllegalFunction &&
                   reply[2] <= module::kServerDeviceFailure);
    if (!IsFunction(frame[1]))
        FUZZ_CHECK(exception && reply[2] == module::kIllegalFunction);
    if (ExpectedReplyLength(frame))
        FUZZ_CHECK(CheckReply(frame, reply).answers());
    else
        FUZZ_CHECK(exception);
}

void CheckReadBack(sim::SimulatedBus& bus, const sim::ObservedLine& master, const ByteArray& frame,
                   const ByteArray& reply, Milliseconds now)
{
    if (frame[1] != module::kWriteSingle || reply[1] != module::kWriteSingle)
        return;
    const std::uint16_t reg = fuzz::WordAt(frame, 2);
    if (std::find(std::begin(kStoredSettings), std::end(kStoredSettings), reg) == std::end(kStoredSettings))
        return;
    const ByteArray read = fuzz::Request(frame[0], module::kReadHolding, reg, 1);
    const auto readBack = bus.HandleRequest(read, master, now);
    FUZZ_CHECK(readBack && readBack->senders == 1 && readBack->bytes.size() == 7);
    FUZZ_CHECK(fuzz::WordAt(readBack->bytes, 3) == fuzz::WordAt(frame, 4));
}

void CheckAutoSend(const sim::SimulatedModule& module, Milliseconds now)
{
    const auto period = module.AutoSendPeriod();
    if (!period)
        return;
    FUZZ_CHECK(*period > 0);
    const ByteArray frame = module.AutoSendFrame(now);
    FUZZ_CHECK(frame.size() == 7);
    const ByteArray read = fuzz::Request(module.ActiveComm().address, frame[1], module::kAdValue16, 1);
    FUZZ_CHECK(IsFunction(frame[1]) && CheckReply(read, frame).answers());
}

// The modules that take a frame: those that hear the master, when it is one they
// answer at all.
std::size_t Answerers(const sim::SimulatedBus& bus, const sim::ObservedLine& master, const ByteArray& frame)
{
    if (frame.size() < 4 || frame.size() > 256 || !CheckFrameCRC(frame, static_cast<std::int16_t>(frame.size())))
        return 0;
    return static_cast<std::size_t>(std::count_if(bus.Modules().begin(), bus.Modules().end(), [&](const sim::SimulatedModule& m) {
        return sim::LineMatches(m.ActiveComm().line, master) && (frame[0] == 0 || frame[0] == m.ActiveComm().address);
    }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    sim::SimulatedBus bus(MakeModules(input), 0);
    const sim::ObservedLine master = MakeMasterLine(input, bus.Modules().front().ActiveComm().line);
    Milliseconds now = 0;
    while (input.remaining_bytes() > 0) {
        now += input.ConsumeIntegralInRange<Milliseconds>(0, Milliseconds{1} << 32); // up to 50 days a step
        std::vector<std::uint8_t> addresses;
        for (const sim::SimulatedModule& m : bus.Modules())
            addresses.push_back(m.ActiveComm().address);
        const ByteArray frame = fuzz::Exact(MakeFrame(input, addresses));

        const std::size_t answerers = Answerers(bus, master, frame);
        const auto reply = bus.HandleRequest(frame, master, now);
        FUZZ_CHECK(reply.has_value() == (answerers > 0));
        if (reply) {
            FUZZ_CHECK(reply->senders == answerers);
            if (reply->senders == 1) {
                CheckAnswer(frame, reply->bytes);
                CheckReadBack(bus, master, frame, reply->bytes, now);
            }
            bus.ReplySent(now);
        }
        for (const sim::SimulatedModule& m : bus.Modules()) {
            FUZZ_CHECK(m.ActiveComm().address >= 1 && m.ActiveComm().address <= 247);
            CheckAutoSend(m, now);
        }
    }
    return 0;
}
