#include "ModbusTcpLink.h"

#include "TcpBusLink.h"
#include "codec/Mbap.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

class ModbusTcpLink : public TcpBusLink {
public:
    ModbusTcpLink(TcpStream stream, std::string url) : TcpBusLink(std::move(stream), std::move(url), Traits()) {}

    // bytes: one RTU request, CRC included.
    LinkWrite send(const std::uint8_t* data, std::size_t count, milliseconds limit) override
    {
        if (gone())
            return {LinkStatus::Gone, 0};
        const ByteArray rtu(data, data + count);
        // A frame with a bad CRC is heard by no module on a bus; the gateway would
        // put it there as a good one.
        if (!CheckFrameCRC(rtu, static_cast<std::int16_t>(std::min<std::size_t>(count, INT16_MAX))))
            return {LinkStatus::Ok, count};
        const std::optional<ByteArray> framed = client_.request(rtu);
        if (!framed)
            return {LinkStatus::Failed, 0};
        // A frame goes out whole or not at all: the gateway cannot take half of one.
        const LinkWrite written = stream_.send(framed->data(), framed->size(), limit);
        return {written.status, written.written == framed->size() ? count : 0};
    }

    // Waits up to `wait` for the outstanding request's whole reply; stray frames that
    // come meanwhile are dropped without ending the wait.
    LinkRead read(ByteArray& into, microseconds wait) override
    {
        // A look without a wait while no request is outstanding (the quiet line a
        // master waits for) can find nothing to hand on: what came unasked is a
        // stray frame, dropped when it is taken in with the next reply.
        if (wait.count() <= 0 && !client_.awaiting())
            return gone() ? LinkRead::Gone : LinkRead::Timeout;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            ByteArray got;
            const LinkRead read = stream_.readUntil(got, deadline);
            if (read != LinkRead::Bytes)
                return read;
            if (const std::optional<ByteArray> reply = client_.take(got)) {
                into.insert(into.end(), reply->begin(), reply->end());
                return LinkRead::Bytes;
            }
        }
    }

    // What has arrived is taken in and dropped: the stream stays framed.
    void flush() override
    {
        ByteArray got;
        if (stream_.read(got, microseconds{0}) == LinkRead::Bytes)
            client_.take(got);
    }
    std::vector<ByteArray> takeDropped() override { return client_.takeDropped(); }

private:
    static LinkTraits Traits()
    {
        LinkTraits traits;
        traits.pairsReplies = true;
        return traits;
    }

    MbapClient client_;
};

} // namespace

LinkOpening OpenModbusTcpLink(const std::string& url, int connectTimeoutMs)
{
    return OpenTcpLink(url, ParseModbusTcpUrl(url), "modbus-tcp://HOST[:PORT]", connectTimeoutMs,
                       [&](TcpStream stream) { return std::make_unique<ModbusTcpLink>(std::move(stream), url); });
}
