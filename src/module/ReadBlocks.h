#pragma once
// Reading several parameters in fewer requests: reads of one station and function
// whose registers lie together become one read of the whole span, where every
// register in between is one the module is known to hold. Each parameter's own reply
// is then cut from the block's, so the window's decoder sees what it would have seen.
// Plain C++.

#include "codec/FrameCodec.h"
#include "Operations.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

struct RegisterRead {
    std::uint8_t station = 0;
    std::uint8_t function = 0;
    std::uint16_t first = 0;
    std::uint16_t count = 0;

    std::uint32_t end() const { return std::uint32_t{first} + count; } // one past the last
    bool operator==(const RegisterRead& other) const
    {
        return station == other.station && function == other.function && first == other.first &&
               count == other.count;
    }
};

// The read a request frame asks for (address, function, register, count, CRC).
RegisterRead ReadOf(const ByteArray& request);
// The read a module operation asks of a station.
RegisterRead ReadOf(std::uint8_t station, const module::Operation& operation);
// The request frame, CRC included, of a read.
ByteArray RequestOf(const RegisterRead& read);

struct ReadBlock {
    RegisterRead read;
    std::vector<std::size_t> members; // positions in the list given to PlanBlocks
};

// (function, register) pairs the module holds.
using KnownRegisters = std::set<std::pair<std::uint8_t, std::uint16_t>>;

// Blocks for the reads, in register order; a read that joins no other is a block of
// its own. A block spans at most kMostRegistersPerBlock registers.
constexpr std::uint16_t kMostRegistersPerBlock = 32;
std::vector<ReadBlock> PlanBlocks(const std::vector<RegisterRead>& reads, const KnownRegisters& known);

// A member's own reply, cut from the block's answer: address, function, byte count,
// its registers, a fresh CRC.
ByteArray MemberReply(const RegisterRead& block, const RegisterRead& member, const ByteArray& blockReply);
