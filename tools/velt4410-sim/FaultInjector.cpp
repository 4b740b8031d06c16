#include "FaultInjector.h"

namespace sim {

FaultInjector::FaultInjector(const FaultOptions& options, std::uint32_t seed)
    : options_(options), rng_(seed ^ 0x5EED'FA17u) // a stream apart from the module's own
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

std::vector<Burst> FaultInjector::Shape(const ByteArray& reply)
{
    const bool drop = Happens(options_.dropShare);
    const bool badCrc = Happens(options_.badCrcShare);
    const bool garbage = Happens(options_.garbageShare);
    const bool garbageInstead = rng_() % 2 == 0;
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

    if (options_.splitMs < 0 || bytes.size() < 2)
        return {Burst{options_.turnaroundMs, bytes}};
    const auto middle = bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2);
    return {Burst{options_.turnaroundMs, ByteArray(bytes.begin(), middle)},
            Burst{options_.splitMs, ByteArray(middle, bytes.end())}};
}

} // namespace sim
