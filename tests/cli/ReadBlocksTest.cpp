// Reads that lie together become one request; each parameter's reply is cut back out.

#include "module/ReadBlocks.h"

#include <gtest/gtest.h>

namespace {

// A set of (function, register) pairs for one function code: the registers the planner may read
// along between requested ones.
KnownRegisters Held(std::uint8_t function, std::initializer_list<std::uint16_t> registers)
{
    KnownRegisters known;
    for (const auto r : registers)
        known.insert({function, r});
    return known;
}

// Reduces each planned block to its read and its member indices, so expected plans can be written
// as plain pairs.
std::vector<std::pair<RegisterRead, std::vector<std::size_t>>> Plan(const std::vector<RegisterRead>& reads,
                                                                   const KnownRegisters& known)
{
    std::vector<std::pair<RegisterRead, std::vector<std::size_t>>> plan;
    for (const auto& block : PlanBlocks(reads, known))
        plan.push_back({block.read, block.members});
    return plan;
}

TEST(ReadBlocks, ReadsThatLieTogetherBecomeOne)
{
    // Held registers under function 0x03 are 0x05 to 0x07, 0x1E to 0x23, and 0x28; 0x24 to 0x27
    // are not held.
    const KnownRegisters map = Held(0x03, {0x05, 0x06, 0x07, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x28});
    struct Case {
        const char* label;
        std::vector<RegisterRead> reads;
        KnownRegisters known;
        std::vector<std::pair<RegisterRead, std::vector<std::size_t>>> blocks;
    };
    // A read is {station, function, first, count}, as RequestOf's bytes show below. Members are
    // indices into the reads, in register order, so {1, 2, 0} means 0x05, 0x06, 0x07. Blocks are
    // ordered by station, so station 0 comes first. Two-register reads at 0x05 and 0x06 merge into
    // 0x05 for 3.
    const Case cases[] = {
        {"neighbours, in any order", {{1, 3, 0x07, 1}, {1, 3, 0x05, 1}, {1, 3, 0x06, 1}}, map,
         {{{1, 3, 0x05, 3}, {1, 2, 0}}}},
        {"a held register between them is read along", {{1, 3, 0x1F, 1}, {1, 3, 0x21, 1}}, map,
         {{{1, 3, 0x1F, 3}, {0, 1}}}},
        {"a gap the module may not hold keeps them apart", {{1, 3, 0x23, 1}, {1, 3, 0x28, 1}}, map,
         {{{1, 3, 0x23, 1}, {0}}, {{1, 3, 0x28, 1}, {1}}}},
        {"another station", {{1, 3, 0x1F, 1}, {0, 3, 0x20, 1}}, map,
         {{{0, 3, 0x20, 1}, {1}}, {{1, 3, 0x1F, 1}, {0}}}},
        {"another function", {{1, 3, 0x05, 1}, {1, 4, 0x06, 1}}, Held(0x03, {0x05, 0x06}),
         {{{1, 3, 0x05, 1}, {0}}, {{1, 4, 0x06, 1}, {1}}}},
        {"the same register twice", {{1, 3, 0x28, 1}, {1, 3, 0x28, 1}}, map, {{{1, 3, 0x28, 1}, {0, 1}}}},
        {"two-register reads overlapping", {{1, 3, 0x05, 2}, {1, 3, 0x06, 2}}, map, {{{1, 3, 0x05, 3}, {0, 1}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Plan(c.reads, c.known), c.blocks) << c.label;
}

TEST(ReadBlocks, ABlockStopsAtItsLargestSpan)
{
    // Forty neighbouring held registers are read one at a time. The first block stops at
    // kMostRegistersPerBlock, and the second picks up from there.
    KnownRegisters all;
    std::vector<RegisterRead> reads;
    for (std::uint16_t r = 0; r < 40; ++r) {
        all.insert({3, r});
        reads.push_back({1, 3, r, 1});
    }
    const auto blocks = PlanBlocks(reads, all);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].read.count, kMostRegistersPerBlock);
    EXPECT_EQ(blocks[1].read.first, kMostRegistersPerBlock);
}

TEST(ReadBlocks, EachMembersReplyIsCutFromTheBlocks)
{
    // The block is six registers, 0x1E to 0x23. The reply's byte count 0x0C is 12, two bytes for
    // each register.
    const RegisterRead block{1, 3, 0x1E, 6};
    const ByteArray reply = AppendCRC({0x01, 0x03, 0x0C, 0x00, 0x01, 0x00, 0x05, 0x01, 0x38, 0x5E, 0xE8, 0x00, 0x02,
                                       0x00, 0x01});
    // 0x21 is the fourth register, so its bytes are the block's data bytes 6 and 7, 0x5E 0xE8. The
    // cut reply gets its own byte count and CRC.
    EXPECT_EQ(MemberReply(block, {1, 3, 0x21, 1}, reply), AppendCRC({0x01, 0x03, 0x02, 0x5E, 0xE8}));
    EXPECT_EQ(MemberReply(block, {1, 3, 0x1E, 2}, reply), AppendCRC({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x05}));
    EXPECT_EQ(MemberReply(block, {1, 3, 0x23, 1}, reply), AppendCRC({0x01, 0x03, 0x02, 0x00, 0x01}));
    // The request is station, function, first register, then count; register and count each take
    // two bytes, high byte first.
    EXPECT_EQ(RequestOf(block), AppendCRC({0x01, 0x03, 0x00, 0x1E, 0x00, 0x06}));
    // Parsing a request back yields the read it was built from.
    EXPECT_EQ(ReadOf(RequestOf(block)), block);
}

TEST(ReadBlocks, AnOperationsReadIsTheReadItsRequestAsks)
{
    using namespace module::op;
    // Each operation's read must agree whether taken from the operation itself or from the frame
    // module::RequestFrame builds. The register number names the failing operation.
    for (const module::Operation& operation : {kReadTemperature001, kReadChannel1Wide, kReadAdProtocol2}) {
        const ByteArray request = module::RequestFrame(7, operation, operation.countOrValue);
        EXPECT_EQ(ReadOf(7, operation), ReadOf(request)) << operation.registerNumber;
        EXPECT_EQ(RequestOf(ReadOf(7, operation)), request) << operation.registerNumber;
    }
}

} // namespace
