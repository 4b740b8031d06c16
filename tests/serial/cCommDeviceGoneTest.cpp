// A device that goes away while its port is open (an adapter pulled out): the port
// object announces it once, from the write that failed or from the poll that found
// it, and otherwise carries on as before. The port is opened at virtual time 0, so
// the polls come at 50, 100, 150 ... ms.

#include "serial/cComm.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr std::int32_t kPort = 1;
const ByteArray kRequest = AppendCRC({0x01, 0x03, 0x00, 0x28, 0x00, 0x01});

class DeviceGone : public ::testing::Test {
protected:
    DeviceGone()
    {
        comm->InitObject(*timer);
        fp.serial.addPort(kPort);
        EXPECT_EQ(comm->OpenComm(kPort, 9600, 0, 0), 0);
        subscriptions.push_back(comm->OnDeviceGone.subscribe([this] {
            goneAt.push_back(fp.clock.elapsed());
            if (onGone)
                onGone();
        }));
        subscriptions.push_back(comm->OnSend.subscribe([this](const ByteArray& bytes) { sent.push_back(bytes); }));
        subscriptions.push_back(comm->OnComm.subscribe([this] { announcedAt.push_back(fp.clock.elapsed()); }));
    }

    FakePlatform fp;
    std::unique_ptr<WindowTimer> timer = fp.clock.createTimer();
    std::unique_ptr<cComm> comm = std::make_unique<cComm>(fp.serial, fp.clock);
    std::vector<Subscription> subscriptions;
    std::function<void()> onGone;
    std::vector<std::uint64_t> goneAt;
    std::vector<std::uint64_t> announcedAt;
    std::vector<ByteArray> sent;
};

} // namespace

TEST_F(DeviceGone, AWriteThatFindsItGoneIsNotSentAndIsAnnouncedOnce)
{
    fp.serial.pull(kPort);

    EXPECT_FALSE(comm->SendData(kRequest));
    EXPECT_FALSE(comm->SendData(kRequest)) << "still gone";
    fp.clock.advance(500);

    EXPECT_TRUE(sent.empty()) << "OnSend is only for a frame that was written";
    EXPECT_TRUE(fp.serial.writes().empty());
    EXPECT_EQ(goneAt, std::vector<std::uint64_t>{0}) << "once, though the polls find it gone too";
    EXPECT_TRUE(comm->PortOpen()) << "closing is the holder's decision";
}

TEST_F(DeviceGone, ThePollFindsItGoneOnce)
{
    fp.clock.advance(60);
    fp.serial.pull(kPort);
    fp.clock.advance(500);

    EXPECT_EQ(goneAt, std::vector<std::uint64_t>{100});
    EXPECT_FALSE(comm->SendData(kRequest));
    EXPECT_EQ(goneAt.size(), 1u);
}

// The holder closes the port, as the window does; a reply read before the device went
// is still announced once its silence has passed: read at 100, announced at 250.
TEST_F(DeviceGone, AReplyReadBeforeIsStillAnnounced)
{
    onGone = [this] { comm->CloseComm(); };
    fp.serial.arriveAt(kPort, 60, ByteArray{0x01, 0x03, 0x02});
    fp.clock.advance(110);
    fp.serial.pull(kPort);
    fp.clock.advance(500);

    EXPECT_EQ(goneAt, std::vector<std::uint64_t>{150});
    EXPECT_EQ(announcedAt, std::vector<std::uint64_t>{250});
    EXPECT_EQ(comm->GetData(), (ByteArray{0x01, 0x03, 0x02}));
}

TEST_F(DeviceGone, EachOpeningAnnouncesItsOwnLoss)
{
    onGone = [this] { comm->CloseComm(); };
    fp.serial.pull(kPort);
    fp.clock.advance(100);
    ASSERT_EQ(goneAt.size(), 1u);
    EXPECT_NE(comm->OpenComm(kPort, 9600, 0, 0), 0) << "not back yet";

    fp.serial.addPort(kPort);
    ASSERT_EQ(comm->OpenComm(kPort, 9600, 0, 0), 0);
    EXPECT_TRUE(comm->SendData(kRequest));
    fp.serial.pull(kPort);
    EXPECT_FALSE(comm->SendData(kRequest));

    EXPECT_EQ(goneAt.size(), 2u);
    EXPECT_EQ(sent, std::vector<ByteArray>{kRequest});
}

// The handler may let go of the port object itself (a window closed while its
// message is open): neither the write nor the poll touches it afterwards.
TEST_F(DeviceGone, TheHandlerMayEndThePortObject)
{
    onGone = [this] {
        subscriptions.clear();
        comm.reset();
    };
    fp.serial.pull(kPort);
    EXPECT_FALSE(comm->SendData(kRequest));
    EXPECT_EQ(comm, nullptr);

    comm = std::make_unique<cComm>(fp.serial, fp.clock);
    comm->InitObject(*timer);
    fp.serial.addPort(kPort);
    ASSERT_EQ(comm->OpenComm(kPort, 9600, 0, 0), 0);
    subscriptions.push_back(comm->OnDeviceGone.subscribe([this] {
        goneAt.push_back(fp.clock.elapsed());
        subscriptions.clear();
        comm.reset();
    }));
    fp.serial.pull(kPort);
    fp.clock.advance(500);
    EXPECT_EQ(comm, nullptr);
    EXPECT_EQ(goneAt.size(), 2u);
}
