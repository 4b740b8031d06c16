// Modbus TCP framing over arbitrary bytes: requests of any bytes, and a connection's
// stream in arbitrary pieces, with the reply to the outstanding request put in among
// them or not.
//
// Properties:
// - a request is framed only when it holds an address, a function and a CRC and its
//   PDU is at most 253 bytes; its frame is the next transaction id, protocol 0, the
//   length of unit and PDU, the unit (the request's address) and the PDU;
// - at most one reply is taken per request, and a reply taken is an RTU frame with a
//   good CRC, at most 256 bytes, from the request's station;
// - a reply to the outstanding request, framed whole after a stream that was whole
//   frames from the start, is taken.

#include "FuzzCheck.h"
#include "codec/Mbap.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

ByteArray Header(std::uint16_t transaction, std::uint16_t protocol, std::uint16_t length)
{
    return {static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction),
            static_cast<std::uint8_t>(protocol >> 8),    static_cast<std::uint8_t>(protocol),
            static_cast<std::uint8_t>(length >> 8),      static_cast<std::uint8_t>(length)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    MbapClient client;
    std::uint16_t transaction = 0;
    // Whether the stream so far was whole frames: bytes of a frame cut short stay in it.
    bool whole = true;
    while (input.remaining_bytes() > 0) {
        const ByteArray rtu = input.ConsumeBool()
                                  ? AppendCRC(input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 260)))
                                  : input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 12));
        const std::optional<ByteArray> framed = client.request(rtu);
        FUZZ_CHECK(framed.has_value() == (rtu.size() >= 4 && rtu.size() - 2 <= kMbapMostLength));
        if (!framed)
            continue;
        ++transaction;
        const auto length = static_cast<std::uint16_t>(rtu.size() - 2);
        FUZZ_CHECK(ByteArray(framed->begin(), framed->begin() + 6) == Header(transaction, 0, length));
        FUZZ_CHECK(ByteArray(framed->begin() + 6, framed->end()) == ByteArray(rtu.begin(), rtu.end() - 2));

        // The stream: whole frames of any transaction and unit, or any bytes at all.
        int taken = 0;
        const auto take = [&](const ByteArray& bytes) {
            if (const std::optional<ByteArray> reply = client.take(bytes)) {
                ++taken;
                FUZZ_CHECK(reply->size() >= 4 && reply->size() <= 256);
                FUZZ_CHECK(CheckFrameCRC(*reply, static_cast<std::int16_t>(reply->size())));
                FUZZ_CHECK((*reply)[0] == rtu[0]);
            }
        };
        const int pieces = input.ConsumeIntegralInRange(0, 4);
        for (int i = 0; i < pieces; ++i) {
            if (input.ConsumeBool()) {
                ByteArray pdu = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(1, 20));
                if (pdu.empty())
                    pdu.push_back(0x03);
                const auto other = input.ConsumeIntegral<std::uint16_t>();
                ByteArray frame = Header(other, 0, static_cast<std::uint16_t>(pdu.size() + 1));
                frame.push_back(input.ConsumeIntegral<std::uint8_t>());
                frame.insert(frame.end(), pdu.begin(), pdu.end());
                take(frame);
            } else {
                whole = false;
                take(input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 20)));
            }
        }
        FUZZ_CHECK(taken <= 1);
        if (taken == 0 && whole && input.ConsumeBool()) {
            ByteArray reply = Header(transaction, 0, 3);
            reply.insert(reply.end(), {rtu[0], static_cast<std::uint8_t>(rtu[1] | 0x80), 0x0B});
            take(reply);
            FUZZ_CHECK(taken == 1);
        }
    }
    return 0;
}
