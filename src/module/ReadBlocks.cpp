/*
 * Converts between read request frames and register reads, merges reads into blocks, and cuts each
 * member's reply out of a block's reply. PlanBlocks sorts the reads by station, function and first
 * register. It then grows the last block whenever the next read shares its station and function,
 * keeps the span within kMostRegistersPerBlock, and finds every register in the gap in `known`.
 * Each block keeps its members' positions in the caller's list. Once RequestOf's frame for a block
 * has been answered, MemberReply is called with the block's read and each member's read to rebuild
 * that member's own reply.
 */
#include "ReadBlocks.h"

#include <algorithm>
#include <numeric>
#include <tuple>

RegisterRead ReadOf(const ByteArray& request)
{
    // Address and function are bytes 0 and 1, and register and count are big-endian words at 2–3
    // and 4–5. The CRC bytes are not read.
    return RegisterRead{request[0], request[1], static_cast<std::uint16_t>(request[2] << 8 | request[3]),
                        static_cast<std::uint16_t>(request[4] << 8 | request[5])};
}

RegisterRead ReadOf(std::uint8_t station, const module::Operation& operation)
{
    return RegisterRead{station, operation.function, operation.registerNumber, operation.countOrValue};
}

ByteArray RequestOf(const RegisterRead& read)
{
    // Big-endian register and count, then AppendCRC, which gives the eight-byte frame ReadOf
    // parses back.
    return AppendCRC({read.station, read.function, static_cast<std::uint8_t>(read.first >> 8),
                      static_cast<std::uint8_t>(read.first & 0xFF), static_cast<std::uint8_t>(read.count >> 8),
                      static_cast<std::uint8_t>(read.count & 0xFF)});
}

std::vector<ReadBlock> PlanBlocks(const std::vector<RegisterRead>& reads, const KnownRegisters& known)
{
    std::vector<std::size_t> order(reads.size());
    // Sorting positions rather than the reads keeps each member pointing into the caller's list,
    // and the stable sort keeps equal reads in their given order.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& x = reads[a];
        const auto& y = reads[b];
        return std::tie(x.station, x.function, x.first) < std::tie(y.station, y.function, y.first);
    });

    // Whether every register from `from` up to (not including) `to` is held.
    const auto heldBetween = [&](std::uint8_t function, std::uint32_t from, std::uint32_t to) {
        // When `from` is not below `to` (the reads touch or overlap) the loop never runs and the
        // gap counts as held. Example: a block ending at 12 and a read starting at 14 need
        // registers 12 and 13 known.
        for (std::uint32_t r = from; r < to; ++r) {
            if (!known.count({function, static_cast<std::uint16_t>(r)}))
                return false;
        }
        return true;
    };

    std::vector<ReadBlock> blocks;
    for (const std::size_t i : order) {
        const RegisterRead& read = reads[i];
        if (!blocks.empty()) {
            ReadBlock& last = blocks.back();
            // The max keeps a read lying wholly inside the block from shrinking it. Example: block
            // 10 count 4 (end 14) and read 11 count 2 (end 13) leave end 14 and count 4.
            const std::uint32_t end = std::max(last.read.end(), read.end());
            const bool joins = last.read.station == read.station && last.read.function == read.function &&
                               end - last.read.first <= kMostRegistersPerBlock &&
                               heldBetween(read.function, last.read.end(), read.first);
            if (joins) {
                last.read.count = static_cast<std::uint16_t>(end - last.read.first);
                last.members.push_back(i);
                continue;
            }
        }
        // A read that joins nothing starts a new block of just itself.
        blocks.push_back(ReadBlock{read, {i}});
    }
    return blocks;
}

ByteArray MemberReply(const RegisterRead& block, const RegisterRead& member, const ByteArray& blockReply)
{
    // The block's registers start at position 3, two bytes each.
    const std::size_t from = 3 + 2 * std::size_t{static_cast<std::uint16_t>(member.first - block.first)};
    ByteArray reply{member.station, member.function, static_cast<std::uint8_t>(2 * member.count)};
    reply.insert(reply.end(), blockReply.begin() + static_cast<std::ptrdiff_t>(from),
                 blockReply.begin() + static_cast<std::ptrdiff_t>(from + 2 * member.count));
    return AppendCRC(reply);
}
