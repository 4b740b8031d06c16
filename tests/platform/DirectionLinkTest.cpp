// RS-485 direction control by RTS, on a virtual clock over a link that records every
// operation the control asks of the backend, and when.
#include "FakeLink.h"
#include "platform/DirectionLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using std::chrono::microseconds;

// A backend that writes down what it is asked to do, with the virtual time. Its drain
// takes as long as the bytes sent take on the line (10 bits a character), as a UART's
// does, or fails at once; a test can also refuse RTS, fail a write, or lose the device.
class RecordingLink : public Link {
public:
    explicit RecordingLink(FakeClock& clock) : clock_(clock) {}

    std::vector<std::string> steps;
    bool drainTells = true;
    bool rtsTakes = true;
    LinkStatus sendStatus = LinkStatus::Ok;
    bool isGone = false;

    LinkWrite send(const std::uint8_t*, std::size_t count, std::chrono::milliseconds) override
    {
        note("send " + std::to_string(count));
        pendingBits_ = sendStatus == LinkStatus::Ok ? count * 10 : 0;
        return {sendStatus, sendStatus == LinkStatus::Ok ? count : 0};
    }
    LinkRead read(ByteArray&, microseconds wait) override
    {
        clock_.advance(wait);
        note("read");
        return LinkRead::Timeout;
    }
    void flush() override { note("flush"); }
    bool drain() override
    {
        if (drainTells)
            clock_.advance(microseconds(static_cast<std::int64_t>(pendingBits_) * 1'000'000 / kBaud));
        pendingBits_ = 0;
        note(drainTells ? "drained" : "drain failed");
        return drainTells;
    }
    bool gone() const override { return isGone; }
    void close() override { note("close"); }
    bool applyLine(const LineSettings&) override { return true; }
    bool setFlow(FlowControl) override { return true; }
    bool setModemLine(ModemLine line, bool raised) override
    {
        note(std::string(line == ModemLine::Rts ? "RTS" : "DTR") + (raised ? " up" : " down"));
        return line != ModemLine::Rts || rtsTakes;
    }
    std::int32_t baudRate() const override { return kBaud; }
    std::string where() const override { return "/dev/ttyS0"; }
    LinkTraits traits() const override { return {}; }

    static constexpr std::int32_t kBaud = 9600;

private:
    void note(const std::string& step) { steps.push_back(step + " @" + std::to_string(clock_.elapsed().count())); }

    FakeClock& clock_;
    std::size_t pendingBits_ = 0;
};

class DirectionLinkTest : public ::testing::Test {
protected:
    // A read request: 8 bytes, 8333 us at 9600 baud and 10 bits a character.
    const ByteArray request{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};

    FakeClock clock;
    RecordingLink* backend = nullptr;
    std::unique_ptr<DirectionLink> link;

    void open(microseconds before = {}, microseconds after = {})
    {
        auto recording = std::make_unique<RecordingLink>(clock);
        backend = recording.get();
        link = std::make_unique<DirectionLink>(std::move(recording), clock, before, after);
        backend->steps.clear();
    }
};

struct Delays {
    const char* label;
    microseconds before;
    microseconds after;
    std::vector<std::string> steps;
};
void PrintTo(const Delays& delays, std::ostream* out)
{
    *out << delays.label;
}

class DirectionLinkOrder : public DirectionLinkTest, public ::testing::WithParamInterface<Delays> {};

// RTS up, the delay before, the bytes, the wait for their last bit, the delay after,
// RTS down: never dropped while the request is still on the line.
TEST_P(DirectionLinkOrder, RtsFramesEachRequestUntilItsLastBitHasLeft)
{
    const Delays& c = GetParam();
    open(c.before, c.after);
    ASSERT_TRUE(link->write(request));
    EXPECT_EQ(backend->steps, c.steps);
}

INSTANTIATE_TEST_SUITE_P(
    Delays, DirectionLinkOrder,
    ::testing::Values(
        Delays{"none", microseconds(0), microseconds(0), {"RTS up @0", "send 8 @0", "drained @8333", "RTS down @8333"}},
        Delays{"before", microseconds(500), microseconds(0),
               {"RTS up @0", "send 8 @500", "drained @8833", "RTS down @8833"}},
        Delays{"after", microseconds(0), microseconds(1200),
               {"RTS up @0", "send 8 @0", "drained @8333", "RTS down @9533"}},
        Delays{"both", microseconds(250), microseconds(750),
               {"RTS up @0", "send 8 @250", "drained @8583", "RTS down @9333"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DirectionLinkTest, TheTransmitterIsOffFromTheOpenAndWhileListening)
{
    auto recording = std::make_unique<RecordingLink>(clock);
    RecordingLink& seen = *recording;
    DirectionLink direction(std::move(recording), clock, microseconds(0), microseconds(0));
    EXPECT_EQ(seen.steps, (std::vector<std::string>{"RTS down @0"}));

    seen.steps.clear();
    ASSERT_TRUE(direction.write(request));
    ByteArray reply;
    direction.read(reply, microseconds(300'000));
    // The window raises RTS after opening, as it always has; here that changes nothing.
    EXPECT_TRUE(direction.setModemLine(ModemLine::Rts, true));
    EXPECT_TRUE(direction.setModemLine(ModemLine::Dtr, true));
    EXPECT_EQ(seen.steps, (std::vector<std::string>{"RTS up @0", "send 8 @0", "drained @8333", "RTS down @8333",
                                                    "read @308333", "DTR up @308333"}));
    // Hardware flow control would give RTS to the driver.
    EXPECT_FALSE(direction.setFlow(FlowControl::Hardware));
    EXPECT_TRUE(direction.setFlow(FlowControl::None));
}

// A write that fails, or a device that goes, must not leave the transmitter on: it
// would talk over every reply after it.
TEST_F(DirectionLinkTest, AFailedWriteStillDropsRts)
{
    struct Case {
        const char* label;
        LinkStatus status;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases = {
        {"failed", LinkStatus::Failed, {"RTS up @0", "send 8 @0", "drained @0", "RTS down @0"}},
        // A device that is gone has no line to drain.
        {"gone", LinkStatus::Gone, {"RTS up @0", "send 8 @0", "RTS down @0"}},
    };
    for (const auto& c : cases) {
        open();
        backend->sendStatus = c.status;
        EXPECT_EQ(link->send(request.data(), request.size(), std::chrono::milliseconds(100)).status, c.status)
            << c.label;
        EXPECT_EQ(backend->steps, c.steps) << c.label;
    }
}

// Where the driver cannot say when the last bit has left, RTS stays up for the bytes'
// longest line time: 8 bytes x 12 bits / 9600 baud = 10 ms.
TEST_F(DirectionLinkTest, ADrainThatCannotTellWaitsTheLongestLineTime)
{
    open(microseconds(0), microseconds(100));
    backend->drainTells = false;
    ASSERT_TRUE(link->write(request));
    EXPECT_EQ(backend->steps,
              (std::vector<std::string>{"RTS up @0", "send 8 @0", "drain failed @0", "RTS down @10100"}));
}

// With RTS refused the transmitter never comes on: nothing is sent into it.
TEST_F(DirectionLinkTest, ARefusedRtsSendsNothing)
{
    for (const bool gone : {false, true}) {
        open();
        backend->rtsTakes = false;
        backend->isGone = gone;
        const LinkWrite written = link->send(request.data(), request.size(), std::chrono::milliseconds(100));
        EXPECT_EQ(written.status, gone ? LinkStatus::Gone : LinkStatus::Failed);
        EXPECT_EQ(written.written, 0u);
        EXPECT_EQ(backend->steps, (std::vector<std::string>{"RTS up @0"})) << "gone: " << gone;
    }
}

} // namespace
