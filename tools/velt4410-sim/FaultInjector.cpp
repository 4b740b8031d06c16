#include "FaultInjector.h"

namespace sim {

FaultInjector::FaultInjector(const FaultOptions& options, std::uint32_t seed)
    : options_(options), rng_(seed ^ 0x5EED'FA17u), // a stream apart from the module's own
      noiseRng_(seed ^ 0x0B15'E000u), bitRng_(seed ^ 0xB17'E220u)
{
}

bool FaultInjector::Happens(double share)
{
    // Drawn whether or not the fault is enabled, so that enabling one fault does not
    // move the others' choices for the same seed.
    const double draw = static_cast<double>(rng_()) / 4294967296.0; // [0, 1)
    return draw < share;
}

ByteArray FaultInjector::Garbage()
{
    ByteArray bytes(1 + rng_() % 6);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(rng_());
    return bytes;
}

bool FaultInjector::Silences(const ByteArray& request) const
{
    if (!options_.dropRegister || request.size() < 6)
        return false;
    const std::uint32_t first = static_cast<std::uint32_t>(request[2] << 8 | request[3]);
    const std::uint32_t count = request[1] == 0x06 ? 1 : static_cast<std::uint32_t>(request[4] << 8 | request[5]);
    return *options_.dropRegister >= first && *options_.dropRegister < first + count;
}

std::vector<Burst> FaultInjector::Shape(const ByteArray& reply)
{
    const bool drop = Happens(options_.dropShare);
    const bool badCrc = Happens(options_.badCrcShare);
    const bool garbage = Happens(options_.garbageShare);
    const bool garbageInstead = rng_() % 2 == 0;
    // A stray byte comes as the module's driver switches on, so never without a reply;
    // drawn for every reply all the same (see Happens).
    const bool noise = static_cast<double>(noiseRng_()) / 4294967296.0 < options_.noiseByteShare;
    if (drop)
        return {};

    ByteArray bytes = reply;
    if (badCrc && !bytes.empty())
        bytes.back() ^= 0x5A;
    if (garbage) {
        if (garbageInstead) {
            bytes = Garbage();
        } else {
            ByteArray around = Garbage();
            around.insert(around.end(), bytes.begin(), bytes.end());
            const ByteArray after = Garbage();
            around.insert(around.end(), after.begin(), after.end());
            bytes = around;
        }
    }

    if (noise)
        bytes.insert(bytes.begin(), 0x00);
    bytes = FlipBits(std::move(bytes));

    if (options_.splitMs < 0 || bytes.size() < 2)
        return {Burst{options_.turnaroundMs, bytes}};
    const auto middle = bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2);
    return {Burst{options_.turnaroundMs, ByteArray(bytes.begin(), middle)},
            Burst{options_.splitMs, ByteArray(middle, bytes.end())}};
}

ByteArray FaultInjector::EchoOfRequestStart(const ByteArray& bytes)
{
    if (!options_.echoMs || bytes.empty())
        return bytes;
    const bool noise = static_cast<double>(noiseRng_()) / 4294967296.0 < options_.noiseByteShare;
    if (!noise)
        return bytes;
    ByteArray echo{0x00};
    echo.insert(echo.end(), bytes.begin(), bytes.end());
    return echo;
}

ByteArray FaultInjector::FlipBits(ByteArray bytes)
{
    if (options_.bitErrorRate <= 0)
        return bytes;
    // Data bits only: a flipped start or stop bit would be a framing error, which a
    // master's port drops, and a dropped byte is what --garbage already covers.
    for (std::uint8_t& byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            if (static_cast<double>(bitRng_()) / 4294967296.0 < options_.bitErrorRate)
                byte = static_cast<std::uint8_t>(byte ^ (1u << bit));
        }
    }
    return bytes;
}

void AdapterEcho::Heard(const ByteArray& bytes, Milliseconds now)
{
    if (delayMs_ && !bytes.empty())
        pending_.push_back(Pending{now + *delayMs_, bytes});
}

std::optional<Milliseconds> AdapterEcho::NextDue() const
{
    if (pending_.empty())
        return std::nullopt;
    return pending_.front().due;
}

std::optional<Milliseconds> AdapterEcho::LastDue() const
{
    if (pending_.empty())
        return std::nullopt;
    return pending_.back().due;
}

ByteArray AdapterEcho::TakeDue(Milliseconds now)
{
    ByteArray due;
    auto first = pending_.begin();
    for (; first != pending_.end() && first->due <= now; ++first)
        due.insert(due.end(), first->bytes.begin(), first->bytes.end());
    pending_.erase(pending_.begin(), first);
    return due;
}

} // namespace sim
