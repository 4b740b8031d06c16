#include "GatewayBridge.h"

namespace sim {

namespace {

constexpr std::size_t kHeaderSize = 7; // transaction, protocol, length, unit
constexpr std::size_t kMostLength = 254; // unit and the longest PDU

std::uint16_t Word(const ByteArray& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The length of an RTU reply, once its first bytes tell it; 0 until then.
std::size_t ReplyLength(const ByteArray& reply)
{
    if (reply.size() < 2)
        return 0;
    if ((reply[1] & 0x80) != 0)
        return 5; // address, function, exception code, CRC
    if (reply[1] == 0x03 || reply[1] == 0x04)
        return reply.size() < 3 ? 0 : 5 + std::size_t{reply[2]};
    return 8; // a write's echo
}

} // namespace

ByteArray MbapFrame(std::uint16_t transaction, const ByteArray& unitAndPdu)
{
    const auto length = static_cast<std::uint16_t>(unitAndPdu.size());
    ByteArray frame{static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction), 0, 0,
                    static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    frame.insert(frame.end(), unitAndPdu.begin(), unitAndPdu.end());
    return frame;
}

void GatewayBridge::FromClient(const ByteArray& bytes)
{
    stream_.insert(stream_.end(), bytes.begin(), bytes.end());
    while (stream_.size() >= kHeaderSize) {
        const std::size_t length = Word(stream_, 4);
        if (Word(stream_, 2) != 0 || length < 2 || length > kMostLength) {
            stream_.clear();
            return;
        }
        const std::size_t size = kHeaderSize - 1 + length;
        if (stream_.size() < size)
            return;
        queued_.push_back({Word(stream_, 0), WithCrc(ByteArray(stream_.begin() + kHeaderSize - 1,
                                                               stream_.begin() + static_cast<std::ptrdiff_t>(size)))});
        stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(size));
    }
}

std::optional<ByteArray> GatewayBridge::NextRequest(Clock::time_point now)
{
    if (onBus_ || queued_.empty())
        return std::nullopt;
    onBus_ = std::move(queued_.front());
    queued_.pop_front();
    reply_.clear();
    // 8 bytes x 10 bits / 9600 baud = 8.3 ms on the bus, and the silence that ends it.
    const auto onLine = CharacterTime(serialSide_) * static_cast<std::int64_t>(onBus_->rtu.size());
    giveUpAt_ = now + std::chrono::duration_cast<Clock::duration>(onLine + FrameSilence(serialSide_)) + kResponseTime;
    return onBus_->rtu;
}

std::optional<ByteArray> GatewayBridge::FromBus(const ByteArray& bytes, Clock::time_point now)
{
    if (!onBus_)
        return std::nullopt; // nobody asked: an auto-send frame, say
    reply_.insert(reply_.end(), bytes.begin(), bytes.end());
    // A reply under way may take its time; a pause within it longer than a frame's
    // silence ends it. The modules' bytes are paced by this process's timers, which a
    // loaded machine may hold back by tens of milliseconds: those do not count.
    giveUpAt_ = now + std::chrono::duration_cast<Clock::duration>(FrameSilence(serialSide_)) + kSchedulingSlack;
    const std::size_t length = ReplyLength(reply_);
    if (length == 0 || reply_.size() < length)
        return std::nullopt;
    const ByteArray& request = onBus_->rtu;
    const bool answers = CrcIsValid(ByteArray(reply_.begin(), reply_.begin() + static_cast<std::ptrdiff_t>(length))) &&
                         reply_[0] == request[0] && (reply_[1] & 0x7F) == request[1];
    if (!answers) {
        // Not the reply (another frame, or a garbled one): wait on until the time is up.
        reply_.clear();
        return std::nullopt;
    }
    ByteArray frame = MbapFrame(onBus_->transaction, ByteArray(reply_.begin(), reply_.begin() + static_cast<std::ptrdiff_t>(length) - 2));
    onBus_.reset();
    reply_.clear();
    return frame;
}

std::optional<ByteArray> GatewayBridge::Expire(Clock::time_point now)
{
    if (!onBus_ || now < giveUpAt_)
        return std::nullopt;
    constexpr std::uint8_t kTargetFailedToRespond = 0x0B;
    const ByteArray& request = onBus_->rtu;
    ByteArray frame = MbapFrame(onBus_->transaction,
                                {request[0], static_cast<std::uint8_t>(request[1] | 0x80), kTargetFailedToRespond});
    onBus_.reset();
    reply_.clear();
    return frame;
}

std::optional<GatewayBridge::Clock::time_point> GatewayBridge::NextDue() const
{
    if (onBus_)
        return giveUpAt_;
    if (!queued_.empty())
        return Clock::time_point::min();
    return std::nullopt;
}

} // namespace sim
