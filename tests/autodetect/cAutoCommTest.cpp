// The auto-detector on a real serial port object over the fake serial library, in
// exact virtual time. A test module answers the probe at one port and rate.

#include "autodetect/cAutoComm.h"

#include "serial/cComm.h"

#include "FakePlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

const ByteArray kProbe{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
// The answer to the probe: five registers from address 0, 15 bytes.
const ByteArray kReply = AppendCRC({0x00, 0x03, 0x0A, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05});

struct Seen {
    std::string what;
    std::uint64_t at = 0;
};

std::string start(int port, int rate) { return "Start COM" + std::to_string(port) + " " + std::to_string(rate); }
std::string end(int port, int rate, bool ok)
{
    return "End COM" + std::to_string(port) + " " + std::to_string(rate) + (ok ? " ok" : " timeout");
}
std::string recv(int port, int rate) { return "Recv COM" + std::to_string(port) + " " + std::to_string(rate); }
const std::string kAllOK = "AllOK";
// The module refusing the probe (exception 02): an answer as well.
const ByteArray kRefusal = AppendCRC({0x00, 0x83, 0x02});

class DetectorTest : public ::testing::Test {
protected:
    DetectorTest()
    {
        comm.InitObject(*pollTimer);
        // The window's own Timer1 handler, subscribed when the window loads: it
        // switches the timer off (PendingCmd is -1, so it decodes nothing).
        windowTimer1 = timer1->Tick.subscribe([this] { timer1->setEnabled(false); });
        onComm = comm.OnComm.subscribe([this] { onCommAt.push_back(fp.clock.elapsed()); });
    }

    void startScan()
    {
        detector = std::make_unique<cAutoComm>(fp.clock);
        cAutoComm& ac = *detector;
        subs.push_back(ac.StartDetect.subscribe([this](std::int32_t port, std::int32_t rate) {
            seen.push_back({start(port, rate), fp.clock.elapsed()});
        }));
        subs.push_back(ac.EndDetect.subscribe([this](std::int32_t port, std::int32_t rate, bool ok) {
            seen.push_back({end(port, rate, ok), fp.clock.elapsed()});
        }));
        subs.push_back(ac.RecvData.subscribe([this, &ac](ByteArray& data, bool& isContinue) {
            seen.push_back({recv(ac.ComPort(), ac.Baudrate()), fp.clock.elapsed()});
            received.push_back(data);
            isContinue = continueOnReply;
        }));
        subs.push_back(ac.AllOK.subscribe([this] {
            seen.push_back({kAllOK, fp.clock.elapsed()});
            if (releaseInsideAllOK) {
                subs.clear();
                detector.reset();
            } else {
                // As the window does: let go once this handler has returned.
                fp.clock.post([this] {
                    subs.clear();
                    detector.reset();
                });
            }
        }));
        ac.InitComm(comm, *timer1, kProbe);
        ac.StartAutoDetect();
    }

    // A module on port that answers the probe at rate only: the probe takes its line
    // time, the module turns round, and the 15 reply bytes follow one by one at the
    // rate (10 bits a byte).
    void playModule(std::int32_t port, std::int32_t rate, std::int32_t turnaroundMs)
    {
        fp.serial.onWrite = [this, port, rate, turnaroundMs](std::int32_t p, const ByteArray& bytes) {
            if (p != port || fp.serial.rateOf(p) != rate || bytes != kProbe)
                return;
            const double byteMs = 10.0 * 1000.0 / rate;
            const double replyStart = kProbe.size() * byteMs + turnaroundMs;
            for (std::size_t i = 0; i < kReply.size(); ++i) {
                const auto at = static_cast<std::int64_t>(std::ceil(replyStart + (i + 1) * byteMs));
                fp.serial.arriveIn(p, at, ByteArray{kReply[i]});
            }
        };
    }

    // A module too slow for 1200 was never taken for one at 1200 or 2400, and the
    // scan ran to its end.
    void expectNoAnswerAt1200Or2400() const
    {
        const auto w = whats();
        EXPECT_TRUE(received.empty());
        EXPECT_EQ(std::count(w.begin(), w.end(), end(1, 1200, false)), 1);
        EXPECT_EQ(std::count(w.begin(), w.end(), end(1, 2400, false)), 1);
        EXPECT_EQ(w.back(), kAllOK);
    }

    std::vector<std::string> whats() const
    {
        std::vector<std::string> w;
        for (const auto& s : seen)
            w.push_back(s.what);
        return w;
    }

    std::uint64_t timeOf(const std::string& what) const
    {
        for (const auto& s : seen) {
            if (s.what == what)
                return s.at;
        }
        ADD_FAILURE() << "never seen: " << what;
        return 0;
    }

    std::uint64_t probeWrittenAt(std::int32_t port, std::int32_t rate) const
    {
        for (const auto& w : fp.serial.writes()) {
            if (w.port == port && w.baud == rate)
                return w.at;
        }
        ADD_FAILURE() << "no probe at COM" << port << " " << rate;
        return 0;
    }

    FakePlatform fp;
    std::unique_ptr<WindowTimer> pollTimer = fp.clock.createTimer();
    std::unique_ptr<WindowTimer> timer1 = fp.clock.createTimer();
    cComm comm{fp.serial, fp.clock};
    Subscription windowTimer1;
    Subscription onComm;
    std::vector<Subscription> subs;
    std::unique_ptr<cAutoComm> detector;

    std::vector<Seen> seen;
    std::vector<ByteArray> received;
    std::vector<std::uint64_t> onCommAt;
    bool continueOnReply = false;
    bool releaseInsideAllOK = false;
};

const std::vector<std::int32_t> kRates{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};

} // namespace

TEST(ReplyWait, CoversProbeTurnaroundReplyAndSilenceDetection)
{
    struct Case {
        std::int32_t probeBytes;
        std::int32_t rate;
        std::int32_t waitMs;
    } const cases[] = {
        {8, 300, 1200}, // 4.5 probe times exceed the chain (1117)
        {8, 600, 733},    {8, 1200, 542},   {8, 2400, 446},  {8, 4800, 398},   {8, 9600, 374},
        {8, 19200, 362},  {8, 38400, 356},  {8, 57600, 354}, {8, 115200, 352},
        {20, 300, 3000}, // a longer probe: 20 x 10 / 300 x 4.5
    };
    for (const auto& c : cases)
        EXPECT_EQ(cAutoComm::ReplyWaitMs(c.probeBytes, c.rate), c.waitMs) << c.probeBytes << " bytes at " << c.rate;
}

TEST_F(DetectorTest, InitCommPreparesWithoutStarting)
{
    fp.serial.addPort(2);
    ASSERT_EQ(comm.OpenComm(2, 9600, 0, 0), 0);
    timer1->setInterval(10);
    timer1->setEnabled(true);

    cAutoComm ac(fp.clock);
    ac.InitComm(comm, *timer1, kProbe);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_FALSE(timer1->enabled());
    EXPECT_EQ(timer1->interval(), 300);
    EXPECT_EQ(ac.DetectState(), cAutoComm::kPrepared);
    EXPECT_EQ(ac.ComPort(), 0);
    EXPECT_EQ(ac.Baudrate(), 0) << "no rate before the first step";
    EXPECT_EQ(ac.GetHEXString(kProbe), "00 03 00 00 00 05 84 18");

    // A tick in state 0 does nothing and leaves the timer off.
    timer1->setEnabled(true);
    fp.clock.advance(1000);
    EXPECT_FALSE(timer1->enabled());
    EXPECT_EQ(fp.serial.openCalls(), 1);
    EXPECT_TRUE(fp.serial.writes().empty());
}

TEST_F(DetectorTest, NoPortOpensOneStepPerPortThenAllOK)
{
    startScan();
    fp.clock.advance(10000);

    std::vector<std::string> expected;
    for (int port = 1; port <= 16; ++port) {
        expected.push_back(start(port, 300));
        expected.push_back(end(port, 300, false));
    }
    expected.push_back(kAllOK);
    EXPECT_EQ(whats(), expected);

    // First step 300 ms after the start, then one every 10 ms.
    EXPECT_EQ(timeOf(start(1, 300)), 300u);
    EXPECT_EQ(timeOf(start(16, 300)), 450u);
    EXPECT_EQ(timeOf(kAllOK), 460u);
    EXPECT_FALSE(timer1->enabled());
    EXPECT_EQ(timer1->interval(), 10);
    EXPECT_EQ(detector, nullptr) << "released after AllOK";
    EXPECT_TRUE(fp.serial.writes().empty());
}

// A port without a module: every rate is probed (56000, which the port object cannot
// set, is passed over alone) and each costs its reply wait plus the 10 ms step gap.
TEST_F(DetectorTest, PortWithoutModuleProbesEveryRateForItsWait)
{
    fp.serial.addPort(1);
    startScan();
    fp.clock.advance(20000);

    std::vector<std::string> expected;
    for (std::int32_t rate : kRates) {
        expected.push_back(start(1, rate));
        expected.push_back(end(1, rate, false));
    }
    for (int port = 2; port <= 16; ++port) {
        expected.push_back(start(port, 300));
        expected.push_back(end(port, 300, false));
    }
    expected.push_back(kAllOK);
    EXPECT_EQ(whats(), expected);

    for (std::size_t i = 0; i + 1 < kRates.size(); ++i) {
        const std::int32_t rate = kRates[i];
        const std::uint64_t stepCost = timeOf(start(1, kRates[i + 1])) - timeOf(start(1, rate));
        if (rate == 56000) {
            EXPECT_EQ(timeOf(end(1, rate, false)), timeOf(start(1, rate))) << "refused at once";
            EXPECT_EQ(stepCost, 10u);
            continue;
        }
        const std::uint64_t waited = timeOf(end(1, rate, false)) - probeWrittenAt(1, rate);
        EXPECT_EQ(waited, static_cast<std::uint64_t>(cAutoComm::ReplyWaitMs(8, rate))) << rate;
        EXPECT_EQ(stepCost, waited + 10) << rate;
    }
    EXPECT_EQ(fp.serial.writes().size(), kRates.size() - 1) << "no probe at 56000";
}

TEST_F(DetectorTest, ReplyWaitsAt300_2400_9600)
{
    fp.serial.addPort(1);
    startScan();
    fp.clock.advance(20000);
    struct Case {
        std::int32_t rate;
        std::uint64_t waitMs;
    } const cases[] = {{300, 1200}, {2400, 446}, {9600, 374}};
    for (const auto& c : cases) {
        EXPECT_EQ(timeOf(end(1, c.rate, false)) - probeWrittenAt(1, c.rate), c.waitMs) << c.rate;
        EXPECT_EQ(fp.serial.writes()[0].bytes, kProbe);
    }
}

namespace {

struct ModuleCase {
    std::int32_t rate;
    std::int32_t turnaroundMs;
};

void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.rate << " baud, " << c.turnaroundMs << " ms"; }

class ModuleFound : public DetectorTest, public ::testing::WithParamInterface<ModuleCase> {};

} // namespace

// COM1 opens but holds no module, COM2 does not open, the module sits on COM3, and
// COM5 is never reached. The reply is reported against the rate that produced it,
// also for the slowest module the wait allows for (100 ms turnaround).
TEST_P(ModuleFound, ReportedAtExactlyItsPortAndRate)
{
    const ModuleCase& c = GetParam();
    for (std::int32_t port : {1, 3, 5})
        fp.serial.addPort(port);
    playModule(3, c.rate, c.turnaroundMs);
    startScan();
    fp.clock.advance(60000);

    std::vector<std::string> expected;
    for (std::int32_t rate : kRates) {
        expected.push_back(start(1, rate));
        expected.push_back(end(1, rate, false));
    }
    expected.push_back(start(2, 300));
    expected.push_back(end(2, 300, false));
    for (std::int32_t rate : kRates) {
        expected.push_back(start(3, rate));
        if (rate == c.rate)
            break;
        expected.push_back(end(3, rate, false));
    }
    expected.push_back(recv(3, c.rate));
    expected.push_back(end(3, c.rate, true));
    expected.push_back(kAllOK);
    EXPECT_EQ(whats(), expected);
    EXPECT_EQ(received, std::vector<ByteArray>{kReply});

    // The reply is taken 300 ms after its OnComm.
    ASSERT_FALSE(onCommAt.empty());
    EXPECT_EQ(timeOf(recv(3, c.rate)), onCommAt.back() + 300);
    EXPECT_FALSE(comm.PortOpen()) << "the scan leaves the port closed";
    EXPECT_FALSE(timer1->enabled());
    EXPECT_EQ(timer1->interval(), 300);
    EXPECT_EQ(detector, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ModuleFound,
    ::testing::Values(ModuleCase{300, 100}, ModuleCase{1200, 20}, ModuleCase{1200, 100}, ModuleCase{9600, 20},
                      ModuleCase{9600, 100}, ModuleCase{19200, 20}, ModuleCase{19200, 100}, ModuleCase{38400, 100},
                      ModuleCase{57600, 20}, ModuleCase{57600, 100}, ModuleCase{115200, 20},
                      ModuleCase{115200, 100}),
    [](const auto& info) {
        return "at" + std::to_string(info.param.rate) + "_turnaround" + std::to_string(info.param.turnaroundMs);
    });

TEST_F(DetectorTest, ContinueGoesOnWithTheNextRateAfter10ms)
{
    fp.serial.addPort(1);
    playModule(1, 1200, 20);
    continueOnReply = true;
    startScan();
    fp.clock.advance(60000);

    EXPECT_EQ(timeOf(start(1, 2400)), timeOf(end(1, 1200, true)) + 10);
    EXPECT_EQ(received.size(), 1u);
    const auto w = whats();
    EXPECT_EQ(std::count(w.begin(), w.end(), kAllOK), 1);
    EXPECT_EQ(w.back(), kAllOK) << "the scan runs to the end";
    EXPECT_EQ(w[w.size() - 2], end(16, 300, false));
}

// Bytes read 200 ms after the probe at 9600 (polls at 50 ms steps from the open) are
// announced at 350; the wait (374) would run out at 374, but the reply is taken at
// 350 + 300 = 650 instead.
TEST_F(DetectorTest, OnCommWhileWaitingCancelsTheWait)
{
    fp.serial.addPort(1);
    fp.serial.onWrite = [this](std::int32_t port, const ByteArray&) {
        if (fp.serial.rateOf(port) == 9600)
            fp.serial.arriveIn(port, 200, kRefusal);
    };
    startScan();
    fp.clock.advance(60000);

    const std::uint64_t probeAt = probeWrittenAt(1, 9600);
    ASSERT_EQ(onCommAt.size(), 1u);
    EXPECT_EQ(onCommAt[0], probeAt + 350);
    EXPECT_EQ(timeOf(recv(1, 9600)), probeAt + 650);
    EXPECT_EQ(timeOf(end(1, 9600, true)), probeAt + 650);
    const auto w = whats();
    EXPECT_EQ(std::count(w.begin(), w.end(), end(1, 9600, false)), 0) << "the wait did not run out";
    EXPECT_EQ(received, std::vector<ByteArray>{kRefusal});
}

// A module too slow for its rate: its reply at 1200 is read 60 ms before the wait
// runs out, and its OnComm would come only after the detector has moved to 2400.
// It must not be reported against 2400 (nor anything else).
TEST_F(DetectorTest, LateReplyIsNeverCountedAgainstTheNextRate)
{
    fp.serial.addPort(1);
    const std::int64_t lateMs = cAutoComm::ReplyWaitMs(8, 1200) - 60;
    fp.serial.onWrite = [this, lateMs](std::int32_t port, const ByteArray&) {
        if (fp.serial.rateOf(port) == 1200)
            fp.serial.arriveIn(port, lateMs, kReply);
    };
    startScan();
    fp.clock.advance(60000);
    expectNoAnswerAt1200Or2400();
}

// Even a holder that lets go of the detector inside AllOK itself is safe: the
// detector does nothing after raising it.
TEST_F(DetectorTest, ReleasedInsideAllOK)
{
    const std::size_t commHandlersBefore = comm.OnComm.handlerCount();
    fp.serial.addPort(1);
    playModule(1, 2400, 20);
    releaseInsideAllOK = true;
    startScan();
    fp.clock.advance(10000);

    EXPECT_EQ(detector, nullptr);
    EXPECT_EQ(whats().back(), kAllOK);
    const std::size_t eventsAtEnd = seen.size();
    EXPECT_FALSE(timer1->enabled());
    EXPECT_EQ(comm.OnComm.handlerCount(), commHandlersBefore);
    EXPECT_EQ(timer1->Tick.handlerCount(), 1u) << "only the window's own handler";

    fp.clock.advance(5000);
    EXPECT_EQ(seen.size(), eventsAtEnd);
}

namespace {

// What comes back to the probe at 9600 on COM1; the module is silent at every other rate.
struct AnswerCase {
    const char* label;
    ByteArray bytes;
    bool answers;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.label; }

ByteArray withBadCrc(ByteArray frame)
{
    frame.back() ^= 0x01;
    return frame;
}

const ByteArray kRegisters = {0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05};

ByteArray readAnswer(std::uint8_t address, std::uint8_t byteCount)
{
    ByteArray message{address, 0x03, byteCount};
    message.insert(message.end(), kRegisters.begin(), kRegisters.end());
    return AppendCRC(message);
}

class AnswerCheck : public DetectorTest, public ::testing::WithParamInterface<AnswerCase> {};

} // namespace

// Only a whole frame that answers the probe is an answer: its data from address 0 with
// the byte count of five registers, or its exception frame. Anything else ends the
// step as silence does, and the scan goes on with the next rate 10 ms later.
TEST_P(AnswerCheck, OnlyAFrameThatAnswersTheProbeCounts)
{
    const AnswerCase& c = GetParam();
    fp.serial.addPort(1);
    fp.serial.onWrite = [this, &c](std::int32_t port, const ByteArray&) {
        if (fp.serial.rateOf(port) == 9600)
            fp.serial.arriveIn(port, 20, c.bytes);
    };
    startScan();
    fp.clock.advance(60000);

    const auto w = whats();
    if (c.answers) {
        EXPECT_EQ(received, std::vector<ByteArray>{c.bytes});
        EXPECT_EQ(std::vector<std::string>(w.end() - 3, w.end()),
                  (std::vector<std::string>{recv(1, 9600), end(1, 9600, true), kAllOK}));
        return;
    }
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(std::count(w.begin(), w.end(), end(1, 9600, false)), 1);
    EXPECT_EQ(timeOf(start(1, 19200)), timeOf(end(1, 9600, false)) + 10);
    EXPECT_EQ(w.back(), kAllOK);
    EXPECT_EQ(w[w.size() - 2], end(16, 300, false)) << "the scan runs to its end";
}

INSTANTIATE_TEST_SUITE_P(
    Replies, AnswerCheck,
    ::testing::Values(AnswerCase{"TheData", kReply, true},
                      AnswerCase{"AnException", kRefusal, true},
                      AnswerCase{"Garbled", {0xFE, 0x00, 0x7F, 0xF8, 0x80, 0x06, 0xE0}, false},
                      AnswerCase{"FromAnotherAddress", readAnswer(0x01, 0x0A), false},
                      AnswerCase{"AWrongByteCount", readAnswer(0x00, 0x0B), false},
                      AnswerCase{"ABadCrc", withBadCrc(kReply), false},
                      AnswerCase{"CutShort", ByteArray(kReply.begin(), kReply.begin() + 10), false},
                      AnswerCase{"WithBytesAfterIt", [] {
                                     ByteArray bytes = kReply;
                                     bytes.push_back(0x00);
                                     return bytes;
                                 }(),
                                 false},
                      AnswerCase{"AnExceptionFromAnotherAddress", AppendCRC({0x01, 0x83, 0x02}), false}),
    [](const auto& info) { return std::string(info.param.label); });

// A module too slow for 1200: its intact reply starts 20 ms before the wait runs out
// and goes on, a byte every 8.3 ms, while the detector moves to 2400. What arrived
// before the probe at 2400 is dropped with the close and the reopen; the rest is not
// a frame, so 2400 is not taken for the module's rate.
TEST_F(DetectorTest, ALateReplyCutByTheNextRateIsNoAnswer)
{
    fp.serial.addPort(1);
    // The reply starts after the probe's 8 bytes (67 ms at 1200) and the turnaround.
    playModule(1, 1200, cAutoComm::ReplyWaitMs(8, 1200) - 20 - 67);
    startScan();
    fp.clock.advance(60000);

    expectNoAnswerAt1200Or2400();
    ASSERT_FALSE(onCommAt.empty());
    EXPECT_GT(onCommAt.back(), probeWrittenAt(1, 2400)) << "the tail of the reply was read at 2400";
}
