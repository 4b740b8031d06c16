// velt4410-cli's master framing replies: a request, then bytes that arrive in any
// number of pieces at any times, stray bytes before it, a device that goes away, and
// retries, on a virtual clock. The bus is the tests' scripted link.
//
// Properties:
// - every attempt writes the request unchanged, and attempts stop at the first
//   answer, exception or lost device;
// - an answer or an exception is a frame with a good CRC from the station asked; to
//   03, 04 and 06 it is one CheckReply says answers the request; an exception
//   carries its code;
// - a bad reply says why, as CheckReply does; no reply (a collision too) and a lost
//   device take no bytes;
// - a well-formed answer or exception that arrives after the request has left the
//   line, its first byte within the response time and each further piece within the
//   gap, is taken whole at the first attempt, whatever follows it.

#include "FakeLink.h"
#include "FuzzCheck.h"
#include "master/ModbusMaster.h"
#include "module/ModuleRegisters.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr std::int32_t kRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr LineParity kParities[] = {LineParity::None, LineParity::Odd, LineParity::Even};
constexpr std::uint8_t kFunctions[] = {module::kReadHolding, module::kReadInput, module::kWriteSingle};

// Pieces of one reply: each arrives this long after the request has been written.
using Script = std::vector<std::pair<microseconds, ByteArray>>;

ByteArray MakeRequest(FuzzedDataProvider& input)
{
    if (!input.ConsumeBool()) {
        ByteArray message = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(2, 8));
        message.resize(std::max<std::size_t>(message.size(), 2)); // address and function at least
        return AppendCRC(message);
    }
    const auto address = input.ConsumeIntegral<std::uint8_t>();
    const auto function = input.PickValueInArray(kFunctions);
    const auto reg = input.ConsumeIntegral<std::uint16_t>();
    const auto word = function == module::kWriteSingle ? input.ConsumeIntegral<std::uint16_t>()
                                                       : input.ConsumeIntegralInRange<std::uint16_t>(1, 125);
    return fuzz::Request(address, function, reg, word);
}

// The answer a module would give: its data (or the echo), or an exception.
ByteArray MakeAnswer(const ByteArray& request, FuzzedDataProvider& input)
{
    if (input.ConsumeBool())
        return fuzz::ExceptionAnswer(request, input.ConsumeIntegral<std::uint8_t>());
    return fuzz::NormalAnswer(request, input);
}

// The answer in pieces that keep every time limit: the first after the request has
// left the line and within the response time, each next one within the gap.
Script OnTime(const ByteArray& answer, microseconds onLine, const MasterTiming& timing, FuzzedDataProvider& input)
{
    Script script;
    microseconds at = onLine + microseconds(1 + input.ConsumeIntegralInRange<std::int64_t>(0, 1000 * timing.response.count() - 2));
    for (std::size_t from = 0; from < answer.size();) {
        const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(1, answer.size() - from);
        script.emplace_back(at, ByteArray(answer.begin() + static_cast<long>(from), answer.begin() + static_cast<long>(from + length)));
        from += length;
        at += microseconds(input.ConsumeIntegralInRange<std::int64_t>(0, 1000 * timing.gap.count()));
    }
    // Whatever follows the answer in its last piece belongs to nobody.
    const ByteArray after = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 8));
    script.back().second.insert(script.back().second.end(), after.begin(), after.end());
    return script;
}

// Anything: pieces of the answer or other bytes, at any times.
Script AnyTime(const std::optional<ByteArray>& answer, FuzzedDataProvider& input)
{
    Script script;
    for (int pieces = input.ConsumeIntegralInRange(0, 4); pieces > 0; --pieces) {
        const microseconds at(input.ConsumeIntegralInRange<std::int64_t>(0, 2'000'000));
        ByteArray bytes;
        if (answer && input.ConsumeBool()) {
            const std::size_t from = input.ConsumeIntegralInRange<std::size_t>(0, answer->size() - 1);
            const std::size_t to = input.ConsumeIntegralInRange<std::size_t>(from + 1, answer->size());
            bytes.assign(answer->begin() + static_cast<long>(from), answer->begin() + static_cast<long>(to));
        } else {
            bytes = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(1, 12));
        }
        script.emplace_back(at, bytes);
    }
    return script;
}

void CheckExchange(const ByteArray& request, const Exchange& exchange, const FakeLink& link, const MasterTiming& timing)
{
    FUZZ_CHECK(exchange.attempts >= 1 && exchange.attempts <= 1 + timing.retries);
    const bool gone = exchange.outcome == ExchangeOutcome::DeviceGone;
    const auto writes = static_cast<int>(link.writes().size());
    FUZZ_CHECK(writes == exchange.attempts || (gone && writes == exchange.attempts - 1));
    for (const FakeLink::Write& write : link.writes())
        FUZZ_CHECK(write.bytes == request);
    const bool final = exchange.ok() || exchange.outcome == ExchangeOutcome::Exception || gone;
    FUZZ_CHECK(final || exchange.attempts == 1 + timing.retries);
    FUZZ_CHECK(exchange.elapsed.count() >= 0);
    FUZZ_CHECK(!exchange.collided || exchange.outcome == ExchangeOutcome::NoReply);

    const ByteArray& reply = exchange.reply;
    const bool lengthKnown = ExpectedReplyLength(request).has_value();
    switch (exchange.outcome) {
    case ExchangeOutcome::NoReply:
    case ExchangeOutcome::DeviceGone:
        FUZZ_CHECK(reply.empty());
        return;
    case ExchangeOutcome::BadReply:
        FUZZ_CHECK(!reply.empty() && exchange.fault != ReplyFault::None);
        if (lengthKnown)
            FUZZ_CHECK(CheckReply(request, reply).fault == exchange.fault);
        return;
    case ExchangeOutcome::Answer:
    case ExchangeOutcome::Exception:
        break;
    }
    FUZZ_CHECK(reply.size() >= 4 && CheckFrameCRC(reply, static_cast<std::int16_t>(reply.size())));
    FUZZ_CHECK(reply[0] == request[0]);
    if (exchange.outcome == ExchangeOutcome::Exception)
        FUZZ_CHECK(reply[1] == (request[1] | module::kExceptionFlag) && exchange.exceptionCode == reply[2]);
    else
        FUZZ_CHECK(reply[1] == request[1]);
    if (lengthKnown) {
        const ReplyCheck check = CheckReply(request, reply);
        FUZZ_CHECK(check.answers() && check.isException() == (exchange.outcome == ExchangeOutcome::Exception));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    LinkLine line;
    line.baud = input.PickValueInArray(kRates);
    line.parity = input.PickValueInArray(kParities);
    line.stopBits = input.ConsumeBool() ? 2 : 1;
    MasterTiming timing;
    timing.response = milliseconds(input.ConsumeIntegralInRange(1, 1000));
    timing.gap = milliseconds(input.ConsumeIntegralInRange(1, 100));
    timing.retries = input.ConsumeIntegralInRange(0, 2);

    const ByteArray request = MakeRequest(input);
    const bool lengthKnown = ExpectedReplyLength(request).has_value();
    const std::optional<ByteArray> answer = lengthKnown ? std::optional<ByteArray>(MakeAnswer(request, input)) : std::nullopt;
    const microseconds onLine = std::chrono::ceil<microseconds>(line.characterTime() * static_cast<std::int64_t>(request.size()));

    FakeClock clock;
    FakeLink link(clock);
    std::vector<Script> scripts; // one per write
    const bool onTime = answer && input.ConsumeBool();
    if (onTime) {
        scripts.push_back(OnTime(*answer, onLine, timing, input));
    } else {
        if (input.ConsumeBool()) { // traffic before the request
            const microseconds at(input.ConsumeIntegralInRange(0, 20'000));
            link.arriveIn(at, input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(1, 12)));
        }
        for (int attempt = 0; attempt <= timing.retries; ++attempt)
            scripts.push_back(AnyTime(answer, input));
        if (input.ConsumeBool())
            link.goneIn(microseconds(input.ConsumeIntegralInRange(0, 5'000'000)));
    }
    link.onWrite = [&](const ByteArray&) {
        const std::size_t write = link.writes().size() - 1;
        if (write < scripts.size()) {
            for (const auto& [at, bytes] : scripts[write])
                link.arriveIn(at, bytes);
        }
    };

    ModbusMaster master(link, clock, line, timing);
    const Exchange exchange = master.transact(request);
    CheckExchange(request, exchange, link, timing);
    if (onTime) {
        FUZZ_CHECK(exchange.attempts == 1 && exchange.reply == *answer);
        FUZZ_CHECK(exchange.ok() || exchange.outcome == ExchangeOutcome::Exception);
    }
    return 0;
}
