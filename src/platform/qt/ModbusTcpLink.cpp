#include "ModbusTcpLink.h"

#include "codec/Mbap.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

ByteArray BytesOf(const QByteArray& bytes) { return ByteArray(bytes.begin(), bytes.end()); }

class ModbusTcpLink : public Link {
public:
    ModbusTcpLink(std::unique_ptr<QTcpSocket> socket, std::string url) : socket_(std::move(socket)), url_(std::move(url))
    {
    }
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
        const auto size = static_cast<qint64>(framed->size());
        if (socket_->write(reinterpret_cast<const char*>(framed->data()), size) != size)
            return {gone() ? LinkStatus::Gone : LinkStatus::Failed, 0};
        const QDeadlineTimer deadline(limit);
        while (socket_->bytesToWrite() > 0 && !deadline.hasExpired()) {
            if (!socket_->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
                break;
        }
        if (gone())
            return {LinkStatus::Gone, 0};
        // A frame goes out whole or not at all: the gateway cannot take half of one.
        return {LinkStatus::Ok, socket_->bytesToWrite() == 0 ? count : 0};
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
            const QByteArray got = socket_->readAll();
            if (!got.isEmpty()) {
                if (const std::optional<ByteArray> reply = client_.take(BytesOf(got))) {
                    into.insert(into.end(), reply->begin(), reply->end());
                    return LinkRead::Bytes;
                }
                continue;
            }
            if (gone())
                return LinkRead::Gone;
            const auto left = deadline - std::chrono::steady_clock::now();
            // Qt waits in whole milliseconds: the last fraction is waited as one more.
            const auto waitMs = left.count() > 0 ? std::chrono::ceil<milliseconds>(left).count() : 0;
            if (!socket_->waitForReadyRead(static_cast<int>(waitMs)) && socket_->bytesAvailable() == 0) {
                if (gone())
                    return LinkRead::Gone;
                if (std::chrono::steady_clock::now() >= deadline)
                    return LinkRead::Timeout;
            }
        }
    }

    // What has arrived is taken in and dropped: the stream stays framed.
    void flush() override { client_.take(BytesOf(socket_->readAll())); }
    std::vector<ByteArray> takeDropped() override { return client_.takeDropped(); }

    // The connection was lost: the gateway closed it, or the network went.
    bool gone() const override { return socket_->state() != QAbstractSocket::ConnectedState; }
    void close() override { socket_->abort(); }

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
    std::unique_ptr<QTcpSocket> socket_;
    std::string url_;
    MbapClient client_;
    std::int32_t baudRate_ = 9600;
};

} // namespace

std::unique_ptr<Link> MakeModbusTcpLink(std::unique_ptr<QTcpSocket> socket, const std::string& url)
{
    return std::make_unique<ModbusTcpLink>(std::move(socket), url);
}
