// The simulated module's handling of requests: a module set up by a command line of
// arbitrary values, then a run of arbitrary frames (raw, closed by a good CRC, or
// well-formed requests) at times that move forward by arbitrary steps. Each frame is
// exactly its bytes, so a read past its end stops the run.
//
// Properties:
// - the module answers exactly the frames of 4 to 256 bytes with a good CRC sent to
//   its address or to 0, and keeps silent for anything else;
// - an answer has a good CRC, comes from the address asked, and is a well-formed
//   exception (code 01 to 04; 01 for a function other than 03, 04, 06) or the
//   answer the request's framing expects;
// - a setting the module accepted reads back as written;
// - its auto-send frame is a well-formed answer to a read of the AD value.

#include "FuzzCheck.h"
#include "SimOptions.h"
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

constexpr const char* kOptions[] = {"--address", "--sensor", "--input", "--seed", "--exception-register"};

sim::ModuleConfig MakeConfig(FuzzedDataProvider& input)
{
    std::vector<std::string> args;
    for (int i = input.ConsumeIntegralInRange(0, 4); i > 0; --i) {
        args.push_back(input.PickValueInArray(kOptions));
        args.push_back(input.ConsumeRandomLengthString(16));
    }
    const sim::ParsedOptions parsed = sim::ParseOptions(args);
    return parsed.options ? parsed.options->module : sim::ModuleConfig{};
}

ByteArray MakeFrame(FuzzedDataProvider& input, std::uint8_t address)
{
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
        return input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 260));
    case 1:
        return AppendCRC(input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 258)));
    default: {
        const std::uint8_t station = input.ConsumeBool() ? address : input.ConsumeIntegral<std::uint8_t>();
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

void CheckReadBack(sim::SimulatedModule& module, const ByteArray& frame, const ByteArray& reply, Milliseconds now)
{
    if (frame[1] != module::kWriteSingle || reply[1] != module::kWriteSingle)
        return;
    const std::uint16_t reg = fuzz::WordAt(frame, 2);
    if (std::find(std::begin(kStoredSettings), std::end(kStoredSettings), reg) == std::end(kStoredSettings))
        return;
    const ByteArray read = fuzz::Request(frame[0], module::kReadHolding, reg, 1);
    const auto readBack = module.HandleRequest(read, now);
    FUZZ_CHECK(readBack && readBack->size() == 7 && fuzz::WordAt(*readBack, 3) == fuzz::WordAt(frame, 4));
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    sim::SimulatedModule module(MakeConfig(input), 0);
    Milliseconds now = 0;
    while (input.remaining_bytes() > 0) {
        now += input.ConsumeIntegralInRange<Milliseconds>(0, Milliseconds{1} << 32); // up to 50 days a step
        const std::uint8_t address = module.ActiveComm().address;
        const ByteArray frame = fuzz::Exact(MakeFrame(input, address));

        const auto reply = module.HandleRequest(frame, now);
        const bool heard = frame.size() >= 4 && frame.size() <= 256 &&
                           CheckFrameCRC(frame, static_cast<std::int16_t>(frame.size())) &&
                           (frame[0] == address || frame[0] == 0);
        FUZZ_CHECK(reply.has_value() == heard);
        if (reply) {
            CheckAnswer(frame, *reply);
            CheckReadBack(module, frame, *reply, now);
            module.ReplySent(now);
        }
        FUZZ_CHECK(module.ActiveComm().address >= 1 && module.ActiveComm().address <= 247);
        CheckAutoSend(module, now);
    }
    return 0;
}
