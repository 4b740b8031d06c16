#pragma once
// Random messages from a fixed seed, so that a failing one can be replayed.

#include "codec/FrameCodec.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// std::mt19937's sequence is fixed by the standard, the distributions are not,
// hence the plain modulo: the same messages on every compiler.
inline std::vector<ByteArray> randomMessages(std::size_t howMany, std::size_t minLength, std::size_t maxLength,
                                             std::uint32_t seed = 4410)
{
    std::mt19937 rng(seed);
    std::vector<ByteArray> messages;
    messages.reserve(howMany);
    for (std::size_t m = 0; m < howMany; ++m) {
        ByteArray message(minLength + rng() % (maxLength - minLength + 1));
        for (auto& byte : message)
            byte = static_cast<std::uint8_t>(rng() & 0xFF);
        messages.push_back(message);
    }
    return messages;
}
