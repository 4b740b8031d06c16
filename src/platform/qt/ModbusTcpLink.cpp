#include "ModbusTcpLink.h"

#include "codec/Mbap.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

ByteArray BytesOf(const QByteArray& bytes) { return ByteArray(bytes.begin(), bytes.end()); }

class ModbusTcpLink : public Link {
public:
    ModbusTcpLink(TcpStream stream, std::string url) : stream_(std::move(stream)), url_(std::move(url)) {}
    ~ModbusTcpLink() override { close(); }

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
            const auto left = std::max(std::chrono::duration_cast<microseconds>(deadline - std::chrono::steady_clock::now()),
                                       microseconds{0});
            QByteArray got;
            const LinkRead read = stream_.read(got, left);
            if (read != LinkRead::Bytes)
                return read;
            if (const std::optional<ByteArray> reply = client_.take(BytesOf(got))) {
                into.insert(into.end(), reply->begin(), reply->end());
                return LinkRead::Bytes;
            }
        }
    }

    // What has arrived is taken in and dropped: the stream stays framed.
    void flush() override
    {
        QByteArray got;
        if (stream_.read(got, microseconds{0}) == LinkRead::Bytes)
            client_.take(BytesOf(got));
    }
    std::vector<ByteArray> takeDropped() override { return client_.takeDropped(); }

    bool gone() const override { return stream_.gone(); }
    void close() override { stream_.close(); }

    bool applyLine(const LineSettings& line) override
    {
        baudRate_ = line.baudRate;
        return true;
    }
    bool setFlow(FlowControl) override { return true; }
    bool setModemLine(ModemLine, bool) override { return true; }
    std::int32_t baudRate() const override { return baudRate_; }
    std::string where() const override { return url_; }
    LinkTraits traits() const override
    {
        LinkTraits traits;
        traits.busRunsAtGivenLine = false;
        traits.hasModemLines = false;
        traits.pairsReplies = true;
        return traits;
    }

private:
    TcpStream stream_;
    std::string url_;
    MbapClient client_;
    std::int32_t baudRate_ = 9600;
};

} // namespace

std::unique_ptr<Link> MakeModbusTcpLink(TcpStream stream, const std::string& url)
{
    return std::make_unique<ModbusTcpLink>(std::move(stream), url);
}
