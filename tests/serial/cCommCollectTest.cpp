// Polling, silence detection and taking the collected bytes, in exact virtual time.
// The port is opened at virtual time 0, so the polls come at 50, 100, 150 ... ms.

#include "serial/cComm.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr std::int32_t kPort = 1;

class Collecting {
public:
    explicit Collecting(std::uint32_t startTick = 1000) : fp(startTick)
    {
        comm.InitObject(*timer);
        fp.serial.addPort(kPort);
        EXPECT_EQ(comm.OpenComm(kPort, 9600, 0, 0), 0);
        onComm = comm.OnComm.subscribe([this] {
            announcedAt.push_back(fp.clock.elapsed());
            dataLenAtAnnouncement.push_back(comm.DataLen());
        });
    }

    FakePlatform fp;
    std::unique_ptr<WindowTimer> timer = fp.clock.createTimer();
    cComm comm{fp.serial, fp.clock};
    std::vector<std::uint64_t> announcedAt;
    std::vector<std::int32_t> dataLenAtAnnouncement;
    Subscription onComm;
};

class CollectTest : public ::testing::Test, public Collecting {};

ByteArray pattern(std::size_t count, std::size_t offset = 0)
{
    ByteArray bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>((offset + i) % 251);
    return bytes;
}

} // namespace

// Bytes read by the poll at 50 ms are announced on the first poll more than 100 ms
// later: not at 150 (exactly 100 ms), but at 200, the third poll after the read.
// The same must hold wherever the 32-bit tick count wraps.
struct WrapCase {
    const char* label;
    std::uint32_t startTick;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.label; }

class SilenceTiming : public ::testing::TestWithParam<WrapCase>, public Collecting {
protected:
    SilenceTiming() : Collecting(GetParam().startTick) {}
};

TEST_P(SilenceTiming, OnCommOnTheThirdPollAfterTheLastBytes)
{
    const ByteArray reply{0x01, 0x03, 0x02, 0x00, 0x0C};
    fp.serial.arriveAt(kPort, 10, reply);

    fp.clock.advance(150);
    EXPECT_TRUE(announcedAt.empty()) << "100 ms of silence is not yet more than 100 ms";
    fp.clock.advance(1000);
    EXPECT_EQ(announcedAt, std::vector<std::uint64_t>{200});
    EXPECT_EQ(comm.GetData(), reply);
}

INSTANTIATE_TEST_SUITE_P(
    TickCounter, SilenceTiming,
    ::testing::Values(WrapCase{"farFromTheWrap", 1000},
                      WrapCase{"wrapBetweenReadAndAnnouncement", 0xFFFFFFFFu - 100},
                      WrapCase{"readOnTheLastTickBeforeTheWrap", 0xFFFFFFFFu - 50},
                      WrapCase{"readOnTickZero", 0xFFFFFFFFu - 49},
                      WrapCase{"announcedOnTickZero", 0xFFFFFFFFu - 199},
                      WrapCase{"announcedJustAfterTheWrap", 0xFFFFFFFFu - 150}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CollectTest, BurstsCloserThanTheSilenceAreOneReply)
{
    struct Case {
        const char* label;
        std::uint64_t gapMs;
        std::vector<std::uint64_t> announcedAt;
        std::vector<std::int32_t> dataLenAtAnnouncement;
    } const cases[] = {
        // A read at 50, B (arrives 70) read at 100, announced at 250.
        {"60 ms apart", 60, {250}, {3}},
        // A read at 50, announced at 200; B (arrives 210) read at 250, announced at 400.
        {"200 ms apart", 200, {200, 400}, {2, 3}},
    };
    const ByteArray a{0xA1, 0xA2};
    const ByteArray b{0xB1};
    for (const auto& c : cases) {
        Collecting line;
        const std::uint64_t start = line.fp.clock.elapsed();
        line.fp.serial.arriveAt(kPort, start + 10, a);
        line.fp.serial.arriveAt(kPort, start + 10 + c.gapMs, b);
        line.fp.clock.advance(1000);

        EXPECT_EQ(line.announcedAt, c.announcedAt) << c.label;
        EXPECT_EQ(line.dataLenAtAnnouncement, c.dataLenAtAnnouncement) << c.label;
        // Without a GetData in between, the second burst is appended to the first.
        EXPECT_EQ(line.comm.GetData(), (ByteArray{0xA1, 0xA2, 0xB1})) << c.label;
    }
}

TEST_F(CollectTest, CloseDuringCollectionStillAnnouncesOnce)
{
    const ByteArray reply{0x01, 0x06, 0x00, 0x1E, 0x00, 0x05};
    fp.serial.arriveAt(kPort, 10, reply);
    fp.clock.advance(60); // read at 50
    comm.CloseComm();
    fp.clock.advance(1000);

    EXPECT_EQ(announcedAt, std::vector<std::uint64_t>{200});
    EXPECT_EQ(comm.GetData(), reply);
}

TEST_F(CollectTest, GetDataGivesOneByteWhenNothingWasCollected)
{
    EXPECT_EQ(comm.GetData(), ByteArray{0x00}) << "nothing ever received";
    EXPECT_EQ(comm.DataLen(), 0);
}

TEST_F(CollectTest, GetDataHandsOverExactlyTheReplyThenEmptiesTheCollection)
{
    const ByteArray first{0x11, 0x22, 0x33};
    const ByteArray second{0x44, 0x55};
    fp.serial.arriveAt(kPort, 10, first);
    fp.clock.advance(300);
    ASSERT_EQ(announcedAt.size(), 1u);
    EXPECT_EQ(comm.DataLen(), 3);
    EXPECT_EQ(comm.GetData(), first);
    EXPECT_EQ(comm.DataLen(), 0);
    // Taking only resets the count; the buffer keeps its bytes.
    EXPECT_EQ(comm.GetData(), ByteArray{0x11});

    fp.serial.arriveAt(kPort, 310, second);
    fp.clock.advance(300);
    ASSERT_EQ(announcedAt.size(), 2u);
    EXPECT_EQ(comm.GetData(), second);
}

// 20000 bytes arrive at once and are read 1024 a poll (19 x 1024 = 19456 by 950 ms,
// the last 544 at 1000); 1000 more arrive at 1010 and are read at 1050, of which only
// 480 fit. The rest is dropped and the buffer's bytes stay as they were read.
TEST_F(CollectTest, BytesBeyondTheCollectBufferAreDropped)
{
    const ByteArray firstBurst = pattern(20000);
    const ByteArray secondBurst = pattern(1000, 20000);
    fp.serial.arriveAt(kPort, 10, firstBurst);
    fp.serial.arriveAt(kPort, 1010, secondBurst);
    fp.clock.advance(1300);

    EXPECT_EQ(announcedAt, std::vector<std::uint64_t>{1200});
    EXPECT_EQ(dataLenAtAnnouncement, std::vector<std::int32_t>{cComm::kCollectBufSize});
    EXPECT_EQ(comm.GetData(), pattern(cComm::kCollectBufSize));

    // Once taken, collection starts again at the front.
    fp.serial.arriveAt(kPort, 1310, ByteArray{0x5A});
    fp.clock.advance(300);
    EXPECT_EQ(announcedAt.size(), 2u);
    EXPECT_EQ(comm.GetData(), ByteArray{0x5A});
}

// The layer below finds the adapter's echo at most once per opening; the port object
// passes that on at the poll that finds it, reply or not, for the monitor's one line.
TEST_F(CollectTest, AnEchoFoundIsAnnouncedAtTheNextPoll)
{
    std::vector<std::uint64_t> echoAt;
    const Subscription onEcho = comm.OnEchoFound.subscribe([&] { echoAt.push_back(fp.clock.elapsed()); });
    fp.clock.advance(60);
    fp.serial.findEcho(kPort);
    fp.clock.advance(300);
    EXPECT_EQ(echoAt, std::vector<std::uint64_t>{100});
}
