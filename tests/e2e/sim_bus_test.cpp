// Several simulated modules on one line: their seeds, which of them answer, and what
// the master reads when they answer at once. No terminal: time is an argument.

#include "SimTestFrames.h"
#include "SimulatedBus.h"

#include <gtest/gtest.h>

#include <ostream>

#include <set>
#include <string>

using namespace sim;
using namespace simtest;

namespace {

// ---- Replies that collide ----

struct CollisionCase {
    // Shown in place of the whole case when a test fails, and used to name each instance.
    const char* label;
    // Every reply here goes onto the line at the same moment.
    std::vector<ByteArray> replies;
    // These are the bytes the master should read once those replies have overlapped.
    ByteArray read;
};

// Makes googletest print a failing case by its label rather than dumping the byte vectors.
void PrintTo(const CollisionCase& c, std::ostream* out) { *out << c.label; }

class Collision : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(Collision, LowLevelsWinWhereRepliesOverlap)
{
    // The bytes are compared as hex so that a failure shows them readably. Traced through
    // ThreeReplies: F0 & 3C & FF gives 30, and FF & FF & 0F gives 0F. In TheLongerTailStays, 0F &
    // FF gives 0F, and 12 34 pass through untouched because only the longer reply reaches them. In
    // TwoAddresses, the data words 00 03 and 00 11 AND to 00 01.
    EXPECT_EQ(BytesToHex(CollidedReplies(GetParam().replies)), BytesToHex(GetParam().read));
}

// The lambda turns each label into the instance name, so every label must be unique and made only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Replies, Collision,
    ::testing::Values(
        CollisionCase{"OneReplyIsReadAsItIs", {ReadReply(0, 3, {3})}, ReadReply(0, 3, {3})},
        // Stations 3 and 17 reading their address: the CRC read is 45 80, not 44 44.
        CollisionCase{"TwoAddresses",
                      {ReadReply(0, 3, {0x0003}), ReadReply(0, 3, {0x0011})},
                      {0x00, 0x03, 0x02, 0x00, 0x01, 0x45, 0x80}},
        CollisionCase{"ThreeReplies", {{0xF0, 0xFF}, {0x3C, 0xFF}, {0xFF, 0x0F}}, {0x30, 0x0F}},
        CollisionCase{"TheLongerTailStays", {{0x0F}, {0xFF, 0x12, 0x34}}, {0x0F, 0x12, 0x34}},
        CollisionCase{"EqualRepliesStayIntact",
                      {ExceptionReply(0, 3, module::kIllegalAddress), ExceptionReply(0, 3, module::kIllegalAddress)},
                      ExceptionReply(0, 3, module::kIllegalAddress)}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- The modules' seeds ----

const std::vector<std::uint8_t> kStations = {3, 17, 200};

// A module is built from the config only to read the hardware ID it derives from it.
std::uint16_t HardwareIdOf(const ModuleConfig& config) { return SimulatedModule(config, 0).HardwareId(); }

TEST(ModulesOnBus, EachAddressGetsAModuleOfItsOwnWithTheFirstKeepingTheSeed)
{
    ModuleConfig common;
    common.seed = 42;
    common.sensorType = 66;
    // One config comes back per station, in the order the stations are given.
    const std::vector<ModuleConfig> modules = ModulesOnBus(common, kStations);
    ASSERT_EQ(modules.size(), 3u);
    EXPECT_EQ(modules[0].seed, 42u) << "one module is the module of its seed";
    std::set<std::uint16_t> ids;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        EXPECT_EQ(modules[i].comm.address, kStations[i]);
        EXPECT_EQ(modules[i].sensorType, 66);
        // Collecting the IDs in a set folds any duplicates, so a size of three proves all the IDs
        // are distinct.
        ids.insert(HardwareIdOf(modules[i]));
    }
    EXPECT_EQ(ids.size(), 3u) << "every module has a hardware ID of its own";
    // A second call yields the same seed for the third module, so deriving the seeds is
    // repeatable.
    EXPECT_EQ(ModulesOnBus(common, kStations)[2].seed, modules[2].seed) << "a run repeats";
}

TEST(ModulesOnBus, HardwareIdsStayApartOnAFullBus)
{
    // Every unicast Modbus address from 1 to 247 is used, so the test looks for hardware-ID
    // clashes across a fully populated bus.
    std::vector<std::uint8_t> everyAddress;
    for (int address = 1; address <= 247; ++address)
        everyAddress.push_back(static_cast<std::uint8_t>(address));
    std::set<std::uint16_t> ids;
    for (const ModuleConfig& config : ModulesOnBus(ModuleConfig{}, everyAddress))
        ids.insert(HardwareIdOf(config));
    EXPECT_EQ(ids.size(), everyAddress.size());
}

// Buses bus after bus: the first is ModulesOnBus's, and every module of every bus has
// a seed and a hardware ID of its own.
TEST(ModulesOnBuses, EveryModuleOfEveryBusHasItsOwnSeedAndId)
{
    ModuleConfig common;
    common.seed = 42;
    // Builds 64 buses, each with stations 3, 17 and 200.
    const auto fleet = ModulesOnBuses(common, kStations, 64);
    ASSERT_EQ(fleet.size(), 64u);
    std::set<std::uint32_t> seeds;
    std::set<std::uint16_t> ids;
    for (const auto& modules : fleet) {
        ASSERT_EQ(modules.size(), kStations.size());
        for (std::size_t i = 0; i < modules.size(); ++i) {
            EXPECT_EQ(modules[i].comm.address, kStations[i]);
            seeds.insert(modules[i].seed);
            ids.insert(HardwareIdOf(modules[i]));
        }
    }
    // 64 × 3 = 192 seeds and 192 IDs must all be distinct, with no module repeating another's on
    // any bus.
    EXPECT_EQ(seeds.size(), 64 * kStations.size());
    EXPECT_EQ(ids.size(), 64 * kStations.size());
    const auto oneBus = ModulesOnBus(common, kStations);
    for (std::size_t i = 0; i < oneBus.size(); ++i)
        EXPECT_EQ(fleet[0][i].seed, oneBus[i].seed) << "a bus alone is the first bus of many";
}

// ---- Who answers ----

class ThreeModules : public ::testing::Test {
protected:
    // Builds the request frame and hands it to the bus as heard from the master. By default that
    // is the master's 9600 line at time 0. The result is empty when no module answers.
    std::optional<BusReply> Send(std::uint8_t station, std::uint8_t function, std::uint16_t reg, std::uint16_t word,
                                 const ObservedLine& master = kMaster9600, Milliseconds now = 0)
    {
        return bus.HandleRequest(Request(station, function, reg, word), master, now);
    }
    // Reads one holding register; a request nobody answers is passed on as no reply at all.
    std::optional<std::uint32_t> ReadOf(std::uint8_t station, std::uint16_t reg)
    {
        const std::optional<BusReply> reply = Send(station, module::kReadHolding, reg, 1);
        return Registers(reply ? std::optional<ByteArray>(reply->bytes) : std::nullopt);
    }

    static inline const ObservedLine kMaster9600 = PtyObserved(9600, false, false);
    // Three modules with default settings sit at stations 3, 17 and 200. All the tests below share
    // this one bus.
    SimulatedBus bus{ModulesOnBus(ModuleConfig{}, kStations), 0};
};

TEST_F(ThreeModules, AStationIsAnsweredByItsModuleAloneWithItsOwnSettings)
{
    ASSERT_TRUE(Send(17, module::kWriteSingle, module::kUpperLimit, 555));
    for (std::size_t i = 0; i < kStations.size(); ++i) {
        const std::uint8_t station = kStations[i];
        EXPECT_EQ(ReadOf(station, module::kStationAddress), station);
        EXPECT_EQ(ReadOf(station, module::kHardwareId), bus.Modules()[i].HardwareId());
        // 1000 is what the untouched modules report, their default upper limit.
        EXPECT_EQ(ReadOf(station, module::kUpperLimit), station == 17 ? 555u : 1000u);
        // Exactly one module answers a station that holds a single module.
        EXPECT_EQ(Send(station, module::kReadHolding, module::kHardwareId, 1)->senders, 1u);
    }
    EXPECT_FALSE(Send(4, module::kReadHolding, module::kHardwareId, 1)) << "nobody at station 4";
}

TEST_F(ThreeModules, StationZeroIsAnsweredByAllAtOnce)
{
    // Station 0 reaches all three modules, so every one of them replies at once.
    const std::optional<BusReply> reply = Send(0, module::kReadHolding, module::kHardwareId, 1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->senders, 3u);
    // The frame is 7 bytes: address, function, byte count, two data bytes and two CRC bytes.
    EXPECT_EQ(reply->bytes.size(), 7u);
    // The three hardware IDs differ, so the merged bytes match no single reply and the CRC fails.
    EXPECT_FALSE(CheckFrameCRC(reply->bytes, 7)) << BytesToHex(reply->bytes);
}

// A module restarted at another rate no longer hears the others' line: station 0 is
// then answered by the two left, and the moved one answers at its new rate only.
TEST_F(ThreeModules, OnlyModulesAtTheMastersLineTakeARequest)
{
    ASSERT_TRUE(Send(200, module::kWriteSingle, module::kBaudRate, 6)); // 19200
    ASSERT_TRUE(Send(200, module::kWriteSingle, module::kRestart, module::kRestartGuard));
    bus.ReplySent(10);

    // After the restart, station 200 no longer answers a master at 9600.
    EXPECT_FALSE(ReadOf(200, module::kStationAddress)) << "at 9600";
    EXPECT_EQ(Send(0, module::kReadHolding, module::kHardwareId, 1)->senders, 2u);
    // 9600 is still heard through stations 3 and 17, and 19200 through station 200. No module uses
    // 38400.
    EXPECT_TRUE(bus.Hears(kMaster9600));
    const ObservedLine master19200 = PtyObserved(19200, false, false);
    EXPECT_TRUE(bus.Hears(master19200));
    EXPECT_FALSE(bus.Hears(PtyObserved(38400, false, false)));
    // At 19200 only station 200 hears station 0, so its reply arrives whole instead of collided.
    const std::optional<BusReply> moved = Send(0, module::kReadHolding, module::kStationAddress, 1, master19200);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->bytes, ReadReply(0, module::kReadHolding, {200}));
    EXPECT_EQ(moved->line.baud, 19200) << "the reply leaves at the module's line";
}

} // namespace
