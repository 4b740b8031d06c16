// Faults on the way out: what each does to a reply, and that a seed repeats a run.

#include "FaultInjector.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace sim;

namespace {

const ByteArray kReply = AppendCRC({0x01, 0x03, 0x02, 0x00, 0xFD});

ByteArray Joined(const std::vector<Burst>& bursts)
{
    ByteArray bytes;
    for (const Burst& burst : bursts)
        bytes.insert(bytes.end(), burst.bytes.begin(), burst.bytes.end());
    return bytes;
}

bool Contains(const ByteArray& haystack, const ByteArray& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST(FaultInjector, NoFaultSendsTheReplyAfterTheTurnaround)
{
    FaultOptions options;
    options.turnaroundMs = 40;
    FaultInjector faults(options, 1);
    const std::vector<Burst> bursts = faults.Shape(kReply);
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0].pauseBeforeMs, 40);
    EXPECT_EQ(bursts[0].bytes, kReply);
}

TEST(FaultInjector, DropSendsNothing)
{
    FaultOptions options;
    options.dropShare = 1;
    FaultInjector faults(options, 1);
    EXPECT_TRUE(faults.Shape(kReply).empty());
}

TEST(FaultInjector, BadCrcKeepsTheMessageAndBreaksTheCrc)
{
    FaultOptions options;
    options.badCrcShare = 1;
    FaultInjector faults(options, 1);
    const ByteArray sent = Joined(faults.Shape(kReply));
    ASSERT_EQ(sent.size(), kReply.size());
    EXPECT_TRUE(std::equal(kReply.begin(), kReply.end() - 1, sent.begin()));
    EXPECT_FALSE(CheckFrameCRC(sent, static_cast<std::int16_t>(sent.size())));
}

TEST(FaultInjector, SplitSendsTwoHalvesApart)
{
    FaultOptions options;
    options.splitMs = 60;
    options.turnaroundMs = 5;
    FaultInjector faults(options, 1);
    const std::vector<Burst> bursts = faults.Shape(kReply);
    ASSERT_EQ(bursts.size(), 2u);
    EXPECT_EQ(bursts[0].pauseBeforeMs, 5);
    EXPECT_EQ(bursts[1].pauseBeforeMs, 60);
    EXPECT_EQ(bursts[0].bytes.size(), 3u);
    EXPECT_EQ(Joined(bursts), kReply);
}

TEST(FaultInjector, GarbageReplacesOrSurroundsTheReply)
{
    FaultOptions options;
    options.garbageShare = 1;
    FaultInjector faults(options, 7);
    int replaced = 0;
    int surrounded = 0;
    for (int i = 0; i < 200; ++i) {
        const ByteArray sent = Joined(faults.Shape(kReply));
        ASSERT_NE(sent, kReply);
        ASSERT_FALSE(sent.empty());
        if (sent.size() > kReply.size() && Contains(sent, kReply) && sent.front() != kReply.front())
            ++surrounded;
        else
            ++replaced;
    }
    EXPECT_GT(replaced, 50);
    EXPECT_GT(surrounded, 50);
}

TEST(FaultInjector, ShareIsHonouredAndASeedRepeatsTheRun)
{
    FaultOptions options;
    options.dropShare = 0.3;
    FaultInjector first(options, 99);
    FaultInjector second(options, 99);
    FaultInjector other(options, 100);
    int dropped = 0;
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const bool a = first.Shape(kReply).empty();
        EXPECT_EQ(second.Shape(kReply).empty(), a) << i;
        differs = differs || other.Shape(kReply).empty() != a;
        dropped += a ? 1 : 0;
    }
    EXPECT_GT(dropped, 240);
    EXPECT_LT(dropped, 360);
    EXPECT_TRUE(differs);
}

TEST(FaultInjector, EnablingOneFaultKeepsTheOthersChoices)
{
    FaultOptions dropOnly;
    dropOnly.dropShare = 0.5;
    FaultOptions dropAndCrc = dropOnly;
    dropAndCrc.badCrcShare = 0.5;
    FaultInjector a(dropOnly, 3);
    FaultInjector b(dropAndCrc, 3);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(a.Shape(kReply).empty(), b.Shape(kReply).empty()) << i;
}

} // namespace
