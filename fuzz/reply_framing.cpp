// The length a request's answer has and the check of a received frame against the
// request, over arbitrary requests and replies, and over well-formed answers with one
// fault put in. The reply is exactly its bytes, so a read past its end stops the run.
//
// Properties:
// - a request has an answer length only when it is 8 bytes of function 03 or 04 (1
//   to 125 registers: 5 + 2n) or 06 (8); the length judged from a reply's first bytes
//   is that, or 5 once byte 1 is the function with the exception flag;
// - a frame that answers has that length, a good CRC, the request's address, and is
//   an exception with its code, a read answer with byte count 2n, or the echo;
// - a frame shorter than its answer is incomplete, and only then;
// - a well-formed answer or exception answers; with one byte changed, cut or added
//   it does not;
// - among bytes heard, a reply found is a frame inside them with a good CRC that
//   starts with the request's address and function (or the function with bit 7
//   set); a well-formed answer with noise before and after it is found, at its
//   place or before it, but for one case: before the bytes have ended, nothing is
//   found while a start before it runs past the bytes heard (a frame still arriving);
//   a reply is missing only once the bytes have ended.

#include "FuzzCheck.h"
#include "module/ModuleRegisters.h"
#include "module/ReplyFraming.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <optional>

namespace {

constexpr std::uint8_t kFunctions[] = {module::kReadHolding, module::kReadInput, module::kWriteSingle};

ByteArray MakeRequest(FuzzedDataProvider& input)
{
    if (input.ConsumeBool())
        return input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 10));
    const auto address = input.ConsumeIntegral<std::uint8_t>();
    const auto function = input.ConsumeBool() ? input.PickValueInArray(kFunctions) : input.ConsumeIntegral<std::uint8_t>();
    const auto reg = input.ConsumeIntegral<std::uint16_t>();
    const auto word = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint16_t>(0, 127)
                                          : input.ConsumeIntegral<std::uint16_t>();
    return fuzz::Request(address, function, reg, word);
}

// One fault: a byte changed, the frame cut short, or a byte added.
ByteArray WithOneFault(ByteArray frame, FuzzedDataProvider& input)
{
    const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, frame.size() - 1);
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
        frame[at] ^= input.ConsumeIntegralInRange<std::uint8_t>(1, 0xFF);
        break;
    case 1:
        frame.resize(at);
        break;
    default:
        frame.insert(frame.begin() + static_cast<long>(at), input.ConsumeIntegral<std::uint8_t>());
        break;
    }
    return frame;
}

void CheckLengths(const ByteArray& request, const ByteArray& reply)
{
    const auto expected = ExpectedReplyLength(request);
    if (expected) {
        FUZZ_CHECK(request.size() == 8);
        const std::uint16_t count = fuzz::WordAt(request, 4);
        if (request[1] == module::kWriteSingle)
            FUZZ_CHECK(*expected == 8);
        else
            FUZZ_CHECK((request[1] == module::kReadHolding || request[1] == module::kReadInput) && count >= 1 &&
                       count <= 125 && *expected == 5 + 2 * std::size_t{count});
    }
    const auto fromReply = ReplyLengthFrom(request, reply);
    FUZZ_CHECK(fromReply.has_value() == expected.has_value());
    if (fromReply && *fromReply != *expected)
        FUZZ_CHECK(*fromReply == kExceptionReplyLength && reply.size() >= 2 &&
                   reply[1] == (request[1] | module::kExceptionFlag));
}

void CheckVerdict(const ByteArray& request, const ByteArray& reply, const ReplyCheck& check)
{
    const char* text = ReplyFaultText(check.fault);
    FUZZ_CHECK(text && std::strlen(text) > 0);
    const auto length = ReplyLengthFrom(request, reply);
    FUZZ_CHECK((check.fault == ReplyFault::Incomplete) == (!length || reply.size() < *length));
    if (!check.answers()) {
        FUZZ_CHECK(!check.exceptionCode && !check.isException());
        return;
    }

    FUZZ_CHECK(reply.size() == *length);
    FUZZ_CHECK(CheckFrameCRC(reply, static_cast<std::int16_t>(reply.size())));
    FUZZ_CHECK(reply[0] == request[0]);
    if (check.isException()) {
        FUZZ_CHECK(reply.size() == kExceptionReplyLength && reply[1] == (request[1] | module::kExceptionFlag) &&
                   *check.exceptionCode == reply[2]);
    } else if (request[1] == module::kWriteSingle) {
        FUZZ_CHECK(reply == AppendCRC(ByteArray(request.begin(), request.begin() + 6)));
    } else {
        FUZZ_CHECK(reply[1] == request[1] && reply[2] == 2 * fuzz::WordAt(request, 4));
    }
}

// Whether a frame starts before `before` whose length runs past the bytes heard.
bool StartStillArriving(const ByteArray& request, const ByteArray& heard, std::size_t before)
{
    const std::uint8_t refusal = request[1] | module::kExceptionFlag;
    for (std::size_t at = 0; at < before && at + 1 < heard.size(); ++at) {
        if (heard[at] != request[0] || (heard[at + 1] != request[1] && heard[at + 1] != refusal))
            continue;
        const std::size_t length = heard[at + 1] == refusal ? kExceptionReplyLength : *ExpectedReplyLength(request);
        if (heard.size() - at < length)
            return true;
    }
    return false;
}

void CheckLocated(const ByteArray& request, const ByteArray& heard, std::optional<std::size_t> answerAt)
{
    for (const bool ended : {false, true}) {
        const ReplyPlace place = LocateReply(request, heard, ended);
        FUZZ_CHECK(place.offset + place.length <= heard.size());
        if (place.state == ReplyPlace::State::Missing)
            FUZZ_CHECK(ended);
        if (place.state == ReplyPlace::State::Found) {
            const ByteArray frame(heard.begin() + static_cast<long>(place.offset),
                                  heard.begin() + static_cast<long>(place.offset + place.length));
            FUZZ_CHECK(frame.size() >= 4 && CheckFrameCRC(frame, static_cast<std::int16_t>(frame.size())));
            FUZZ_CHECK(frame[0] == request[0] &&
                       (frame[1] == request[1] || frame[1] == (request[1] | module::kExceptionFlag)));
        }
        if (answerAt && !ended && place.state == ReplyPlace::State::Awaiting)
            FUZZ_CHECK(StartStillArriving(request, heard, *answerAt));
        else if (answerAt)
            FUZZ_CHECK(place.state == ReplyPlace::State::Found && place.offset <= *answerAt);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const ByteArray request = fuzz::Exact(MakeRequest(input));
    const bool wellFormed = ExpectedReplyLength(request).has_value();

    std::optional<ByteArray> answer;
    switch (wellFormed ? input.ConsumeIntegralInRange(0, 2) : 0) {
    case 1:
        answer = fuzz::NormalAnswer(request, input);
        break;
    case 2:
        answer = fuzz::ExceptionAnswer(request, input.ConsumeIntegral<std::uint8_t>());
        break;
    }
    const bool faulty = answer && input.ConsumeBool();
    const ByteArray reply = fuzz::Exact(!answer ? input.ConsumeRemainingBytes<std::uint8_t>()
                                                : faulty ? WithOneFault(*answer, input) : *answer);

    CheckLengths(request, reply);
    const ReplyCheck check = CheckReply(request, reply);
    CheckVerdict(request, reply, check);
    if (answer)
        FUZZ_CHECK(check.answers() == !faulty);

    // The same reply with noise before and after it, as bytes heard after the request.
    ByteArray heard = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 8));
    const std::size_t replyAt = heard.size();
    heard.insert(heard.end(), reply.begin(), reply.end());
    const ByteArray after = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 8));
    heard.insert(heard.end(), after.begin(), after.end());
    CheckLocated(request, fuzz::Exact(heard), answer && !faulty ? std::optional<std::size_t>(replyAt) : std::nullopt);
    return 0;
}
