// Faults of the line: what each does to a reply or a request, the echo of an adapter
// on a clock given by the test, and that a seed repeats a run.

#include "FaultInjector.h"
#include "codec/FrameCodec.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace sim;

namespace {

// A 7-byte reply: station 1 returns one register, 0x00FD, followed by its 2 CRC bytes.
const ByteArray kReply = AppendCRC({0x01, 0x03, 0x02, 0x00, 0xFD});

// Concatenates the bursts and drops their pauses, leaving just the bytes the line carries.
ByteArray Joined(const std::vector<Burst>& bursts)
{
    ByteArray bytes;
    for (const Burst& burst : bursts)
        bytes.insert(bytes.end(), burst.bytes.begin(), burst.bytes.end());
    return bytes;
}

// Checks whether needle occurs anywhere inside haystack; an empty needle always matches.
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
    // A share of 1 drops every reply, so Shape returns no bursts at all.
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
    // The first six bytes must come through unchanged. Only the last byte is left out of the
    // comparison, yet the frame as a whole must fail its CRC check.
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
    // splitMs sets the gap before the second half of the split reply; the turnaround still comes
    // before the first half.
    EXPECT_EQ(bursts[1].pauseBeforeMs, 60);
    // The first half holds 3 of the reply's 7 bytes.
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
        // Counted as surrounded only when the output is longer, still contains the reply and
        // starts with a different byte. Every other outcome, including garbage that starts with
        // 0x01, counts as replaced.
        if (sent.size() > kReply.size() && Contains(sent, kReply) && sent.front() != kReply.front())
            ++surrounded;
        else
            ++replaced;
    }
    // Out of 200 shapes, each outcome must occur more than 50 times.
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
    // With a share of 0.3, about 300 of 1000 replies should drop; the bounds allow 240 to 360.
    EXPECT_GT(dropped, 240);
    EXPECT_LT(dropped, 360);
    // A different seed must change at least one drop decision.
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
    // Switching on the bad CRC fault must leave every drop decision where it was.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(a.Shape(kReply).empty(), b.Shape(kReply).empty()) << i;
}

// ---- A stray byte before the reply ----

TEST(FaultInjector, NoiseByteIsAZeroJustAheadOfAnIntactReply)
{
    FaultOptions options;
    options.noiseByteShare = 1;
    options.turnaroundMs = 5;
    options.splitMs = 30;
    FaultInjector faults(options, 1);
    // The noise byte is set to appear every time. Even with a 30 ms split configured, exactly two
    // bursts come out.
    const std::vector<Burst> bursts = faults.Shape(kReply);
    ASSERT_EQ(bursts.size(), 2u);
    EXPECT_EQ(bursts[0].pauseBeforeMs, 5) << "no pause between the stray byte and the reply";
    ByteArray expected{0x00};
    expected.insert(expected.end(), kReply.begin(), kReply.end());
    // What arrives is 0x00 followed by the reply, all 7 bytes unchanged.
    EXPECT_EQ(Joined(bursts), expected);
}

TEST(FaultInjector, NoiseByteComesBeforeItsShareOfRepliesAndNeverWithoutOne)
{
    FaultOptions options;
    options.noiseByteShare = 0.3;
    options.dropShare = 0.5;
    FaultInjector faults(options, 5);
    int noisy = 0;
    int sent = 0;
    for (int i = 0; i < 2000; ++i) {
        const ByteArray bytes = Joined(faults.Shape(kReply));
        // A dropped reply is skipped, so it never gets a noise byte of its own.
        if (bytes.empty())
            continue;
        ++sent;
        // At 8 bytes, the frame is the reply with one stray byte in front; any other size must be
        // the reply unchanged.
        if (bytes.size() == kReply.size() + 1) {
            ASSERT_EQ(bytes.front(), 0x00);
            ++noisy;
        } else {
            ASSERT_EQ(bytes, kReply);
        }
    }
    EXPECT_GT(sent, 900);
    // The noise share is measured against the replies actually sent, about 1000 of the 2000, not
    // against every try.
    EXPECT_NEAR(static_cast<double>(noisy) / sent, 0.3, 0.05);
}

// ---- Bit errors ----

int DifferingBits(const ByteArray& a, const ByteArray& b)
{
    // Counts the bits that differ between a and b at each index up to a's size; b must be at least
    // as long as a.
    int bits = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        bits += __builtin_popcount(static_cast<unsigned>(a[i] ^ b[i]));
    return bits;
}

TEST(FaultInjector, BitErrorsFlipBitsAtTheirRateInBothDirections)
{
    FaultOptions options;
    options.bitErrorRate = 0.01;
    FaultInjector faults(options, 11);
    // The request is 8 bytes (64 bits) and the reply 7 bytes (56 bits), so each round puts 120
    // bits at risk.
    const ByteArray request = AppendCRC({0x01, 0x03, 0x00, 0x28, 0x00, 0x01});
    int flipped = 0;
    int bits = 0;
    int requestsHit = 0;
    int repliesHit = 0;
    for (int i = 0; i < 4000; ++i) {
        const ByteArray heard = faults.FlipBits(request);
        ASSERT_EQ(heard.size(), request.size());
        flipped += DifferingBits(heard, request);
        requestsHit += heard != request ? 1 : 0;
        const ByteArray reply = Joined(faults.Shape(kReply));
        ASSERT_EQ(reply.size(), kReply.size()) << "a flipped bit keeps the length";
        flipped += DifferingBits(reply, kReply);
        repliesHit += reply != kReply ? 1 : 0;
        bits += static_cast<int>(8 * (request.size() + kReply.size()));
    }
    // Across both directions, flipped bits must make up 1% of all bits, within ±0.1%.
    EXPECT_NEAR(static_cast<double>(flipped) / bits, 0.01, 0.001);
    // 1 - 0.99^64 and 1 - 0.99^56 of the frames carry at least one flipped bit.
    EXPECT_NEAR(requestsHit / 4000.0, 0.47, 0.04);
    EXPECT_NEAR(repliesHit / 4000.0, 0.43, 0.04);
}

TEST(FaultInjector, BitErrorsAtTheExtremes)
{
    const ByteArray request = AppendCRC({0x01, 0x06, 0x00, 0x3C, 0x00, 0x7B});
    // Default options carry a rate of 0, so nothing is flipped.
    FaultInjector none(FaultOptions{}, 1);
    EXPECT_EQ(none.FlipBits(request), request);
    FaultOptions always;
    always.bitErrorRate = 1;
    // At a rate of 1 every bit flips, so each byte comes back inverted.
    FaultInjector every(always, 1);
    ByteArray inverted = request;
    for (std::uint8_t& byte : inverted)
        byte = static_cast<std::uint8_t>(~byte);
    EXPECT_EQ(every.FlipBits(request), inverted);
}

TEST(FaultInjector, BitErrorsRepeatWithTheSeedAndKeepTheOtherFaultsChoices)
{
    FaultOptions dropOnly;
    dropOnly.dropShare = 0.5;
    FaultOptions withErrors = dropOnly;
    withErrors.bitErrorRate = 0.05;
    withErrors.noiseByteShare = 0.5;
    FaultInjector a(dropOnly, 3);
    FaultInjector b(withErrors, 3);
    // b and c are identical and share the seed with a. a shows that the drop decisions survive
    // turning on bit errors and noise, and c shows that b's run repeats exactly.
    FaultInjector c(withErrors, 3);
    for (int i = 0; i < 200; ++i) {
        const ByteArray fromB = Joined(b.Shape(kReply));
        EXPECT_EQ(a.Shape(kReply).empty(), fromB.empty()) << i;
        EXPECT_EQ(Joined(c.Shape(kReply)), fromB) << i;
        EXPECT_EQ(b.FlipBits(kReply), c.FlipBits(kReply)) << i;
    }
}

// ---- The adapter's echo, on a clock the test gives ----

const ByteArray kRequest = AppendCRC({0x01, 0x03, 0x00, 0x1E, 0x00, 0x01});

TEST(AdapterEcho, NoneFromAnAdapterThatDoesNotEcho)
{
    // No delay value means the adapter does not echo.
    AdapterEcho echo(std::nullopt);
    echo.Heard(kRequest, 100);
    EXPECT_FALSE(echo.NextDue());
    // Even a million ms later, nothing is due.
    EXPECT_TRUE(echo.TakeDue(1'000'000).empty());
}

TEST(AdapterEcho, ImmediateEchoIsDueAsTheRequestArrives)
{
    AdapterEcho echo(0);
    echo.Heard(kRequest, 100);
    // With a delay of 0, the echo is due at the moment the request is heard: 100.
    EXPECT_EQ(echo.NextDue(), 100);
    EXPECT_EQ(echo.TakeDue(100), kRequest);
    EXPECT_FALSE(echo.NextDue()) << "taken once";
    EXPECT_TRUE(echo.TakeDue(200).empty());
}

TEST(AdapterEcho, LateEchoWaitsForTheLatencyTimerAndHoldsTheReplyBack)
{
    // Each piece heard is echoed 16 ms later.
    AdapterEcho echo(16);
    echo.Heard(ByteArray(kRequest.begin(), kRequest.begin() + 3), 100); // the request in two pieces
    echo.Heard(ByteArray(kRequest.begin() + 3, kRequest.end()), 102);
    // The first piece was heard at 100, so it falls due at 100 + 16 = 116.
    EXPECT_EQ(echo.NextDue(), 116);
    // The second piece was heard at 102, so the last echo falls due at 118.
    EXPECT_EQ(echo.LastDue(), 118) << "a reply goes out no earlier";
    EXPECT_TRUE(echo.TakeDue(115).empty());
    EXPECT_EQ(echo.TakeDue(116), ByteArray(kRequest.begin(), kRequest.begin() + 3));
    // At 130 the second piece, due at 118, goes out after the first.
    EXPECT_EQ(echo.TakeDue(130), ByteArray(kRequest.begin() + 3, kRequest.end())) << "in the order sent";
    // Once every piece is taken, nothing further holds a reply back.
    EXPECT_FALSE(echo.LastDue());
}

} // namespace
