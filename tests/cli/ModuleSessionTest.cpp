// Where module-temperature is read: at the module's own address, so that on a bus of
// several modules only that module answers; at station 0, as the window asks, only
// when the module refuses the read at its address.

#include "FakeLink.h"
#include "session/ModuleSession.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// One module at station 5 that answers 0x0020 at its own address, or only at station 0.
struct Bus {
    FakeClock clock;
    FakeLink link{clock};
    ModbusMaster master{link, clock, LinkLine{}, MasterTiming{}};

    explicit Bus(bool answersAtOwnAddress)
    {
        link.onWrite = [this, answersAtOwnAddress](const ByteArray& request) {
            const std::uint8_t station = request[0];
            if (station == 5 && !answersAtOwnAddress)
                link.arriveIn(15ms, AppendCRC({station, 0x83, 0x02}));
            else
                link.arriveIn(15ms, AppendCRC({station, 0x03, 0x02, 0x01, 0x2C})); // 30.0 °C, shown as 30
        };
    }
    std::vector<std::string> stationsAsked() const
    {
        std::vector<std::string> asked;
        for (const auto& write : link.writes())
            asked.push_back(BytesToHex({write.bytes[0]}));
        return asked;
    }
};

TEST(ModuleTemperature, ReadAtTheModulesAddressThenAtStationZero)
{
    struct Case {
        const char* label;
        bool answersAtOwnAddress;
        bool readMany; // as `read all` does, through the blocks
        std::vector<std::string> stationsAsked;
    };
    const Case cases[] = {
        {"a module that answers at its address", true, false, {"05"}},
        {"the same, among other reads", true, true, {"05"}},
        {"a module that refuses there", false, false, {"05", "00"}},
        {"the same, among other reads", false, true, {"05", "00"}},
    };
    for (const auto& c : cases) {
        Bus bus(c.answersAtOwnAddress);
        ModuleSession session(bus.master, 5, true);
        const Parameter& p = *FindParameter("module-temperature");
        const ReadOutcome read = c.readMany ? session.readMany({&p}).front() : session.read(p);
        ASSERT_FALSE(read.failure) << c.label << ": " << read.failure->message;
        EXPECT_EQ(read.reading.text, "30") << c.label;
        EXPECT_EQ(bus.stationsAsked(), c.stationsAsked) << c.label;
    }
}

// Cancelled as soon as the first request has gone out.
class CancelledAfterFirstRequest : public Cancellation {
public:
    explicit CancelledAfterFirstRequest(const FakeLink& link) : link_(link) {}
    bool requested() const override { return !link_.writes().empty(); }

private:
    const FakeLink& link_;
};

// An AD reading takes the sensor type first, for its conversion: that is two
// exchanges, and a cancel between them sends no second.
TEST(Cancelling, NoExchangeGoesOutAfterTheCancelBetweenTheSensorTypeAndAnAdReading)
{
    for (const bool readMany : {false, true}) {
        Bus bus(true);
        const CancelledAfterFirstRequest cancel(bus.link);
        ModuleSession session(bus.master, 5, false, &cancel); // 16-bit reads: the fake answers one register
        const Parameter& p = *FindParameter("ad-ch1");
        const ReadOutcome read = readMany ? session.readMany({&p}).front() : session.read(p);
        EXPECT_EQ(bus.link.writes().size(), 1u) << (readMany ? "among other reads" : "alone");
        if (!readMany) {
            ASSERT_TRUE(read.failure);
            EXPECT_EQ(read.failure->kind, FailureKind::Interrupted);
        }
    }
}

} // namespace
