// The master against a scripted bus on a virtual clock: framing by length, the
// checks on every reply, the quiet line before a request, stray frames, retries.

#include "FakeLink.h"
#include "master/ModbusMaster.h"
#include "platform/DirectionLink.h"
#include "platform/EchoLink.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;

ByteArray Frame(const std::string& hex)
{
    return AppendCRC(*HexToBytes(hex, " "));
}

const ByteArray kTemperatureRead = Frame("01 03 00 28 00 01");
const ByteArray kTemperatureReply = Frame("01 03 02 00 F7"); // 24.7

struct Bench {
    FakeClock clock;
    FakeLink link{clock};
    LinkLine line{};
    MasterTiming timing{300ms, 50ms, 0};
    std::vector<FrameEvent> events;

    // One reply per write, in order: pieces that arrive at offsets from the moment the
    // request has left the line. A write without a scripted reply gets none.
    std::vector<std::vector<std::pair<microseconds, ByteArray>>> replies;

    Bench()
    {
        link.onWrite = [this](const ByteArray& written) {
            const std::size_t n = link.writes().size() - 1;
            if (n >= replies.size())
                return;
            const microseconds onLine = lineTime(written.size());
            for (const auto& [after, bytes] : replies[n])
                link.arriveIn(onLine + after, bytes);
        };
    }

    microseconds lineTime(std::size_t bytes) const
    {
        return std::chrono::duration_cast<microseconds>(line.characterTime() * static_cast<std::int64_t>(bytes));
    }

    Exchange transact(const ByteArray& request = kTemperatureRead)
    {
        ModbusMaster master(link, clock, line, timing, [this](const FrameEvent& e) { events.push_back(e); });
        return master.transact(request);
    }

    std::vector<ByteArray> dropped() const
    {
        std::vector<ByteArray> out;
        for (const auto& e : events)
            if (e.kind == FrameEvent::Kind::Dropped)
                out.push_back(e.bytes);
        return out;
    }
};

ByteArray Part(const ByteArray& frame, std::size_t from, std::size_t to)
{
    return ByteArray(frame.begin() + static_cast<std::ptrdiff_t>(from), frame.begin() + static_cast<std::ptrdiff_t>(to));
}

TEST(ModbusMaster, AReplyEndsWithItsLastByteNotWithSilence)
{
    Bench b;
    b.replies = {{{20ms, kTemperatureReply}}};
    const Exchange x = b.transact();

    ASSERT_EQ(x.outcome, ExchangeOutcome::Answer) << x.describe();
    EXPECT_EQ(x.reply, kTemperatureReply);
    EXPECT_EQ(x.attempts, 1);
    // 8 request bytes at 9600 (8333 us) + 20 ms: the master returns at that instant.
    EXPECT_EQ(x.elapsed, b.lineTime(8) + 20ms);
    EXPECT_EQ(b.clock.elapsed(), b.link.writes()[0].at + b.lineTime(8) + 20ms);
}

TEST(ModbusMaster, ReplyFramedByLengthWhateverItsBursts)
{
    const ByteArray twoRegisters = Frame("01 03 04 00 00 09 E5");
    struct Case {
        const char* label;
        std::vector<std::pair<microseconds, ByteArray>> pieces;
        ExchangeOutcome outcome;
        ReplyFault fault;
    };
    const std::vector<Case> cases = {
        {"one piece", {{5ms, twoRegisters}}, ExchangeOutcome::Answer, ReplyFault::None},
        {"bytes one by one", [&] {
             std::vector<std::pair<microseconds, ByteArray>> p;
             for (std::size_t i = 0; i < twoRegisters.size(); ++i)
                 p.push_back({5ms + microseconds(1042 * i), {twoRegisters[i]}});
             return p;
         }(), ExchangeOutcome::Answer, ReplyFault::None},
        {"bursts 16 ms apart, as USB adapters deliver",
         {{5ms, Part(twoRegisters, 0, 3)}, {21ms, Part(twoRegisters, 3, 6)}, {37ms, Part(twoRegisters, 6, 9)}},
         ExchangeOutcome::Answer, ReplyFault::None},
        {"a pause longer than the gap allowance",
         {{5ms, Part(twoRegisters, 0, 4)}, {56ms, Part(twoRegisters, 4, 9)}}, ExchangeOutcome::BadReply,
         ReplyFault::Incomplete},
        {"the reply stops short", {{5ms, Part(twoRegisters, 0, 8)}}, ExchangeOutcome::BadReply,
         ReplyFault::Incomplete},
    };
    for (const auto& c : cases) {
        Bench b;
        b.replies = {c.pieces};
        const Exchange x = b.transact(Frame("01 03 02 A8 00 02"));
        EXPECT_EQ(x.outcome, c.outcome) << c.label << ": " << x.describe();
        EXPECT_EQ(x.fault, c.fault) << c.label;
    }
}

TEST(ModbusMaster, EveryReplyIsChecked)
{
    struct Case {
        const char* label;
        ByteArray request;
        ByteArray reply;
        ExchangeOutcome outcome;
        ReplyFault fault;
    };
    const ByteArray write = Frame("01 06 00 1E 00 05");
    ByteArray badCrc = kTemperatureReply;
    badCrc.back() ^= 0xFF;
    const Case cases[] = {
        {"the answer", kTemperatureRead, kTemperatureReply, ExchangeOutcome::Answer, ReplyFault::None},
        {"bad CRC", kTemperatureRead, badCrc, ExchangeOutcome::BadReply, ReplyFault::BadCrc},
        {"from another station", kTemperatureRead, Frame("02 03 02 00 F7"), ExchangeOutcome::BadReply,
         ReplyFault::WrongAddress},
        {"another function", kTemperatureRead, Frame("01 04 02 00 F7"), ExchangeOutcome::BadReply,
         ReplyFault::WrongFunction},
        {"wrong byte count", kTemperatureRead, Frame("01 03 01 00 F7"), ExchangeOutcome::BadReply,
         ReplyFault::BadByteCount},
        {"the echo of the write", write, write, ExchangeOutcome::Answer, ReplyFault::None},
        {"an echo of another value", write, Frame("01 06 00 1E 00 06"), ExchangeOutcome::BadReply,
         ReplyFault::BadEcho},
        {"station 0 is waited on, and answered from 0", Frame("00 03 00 20 00 01"), Frame("00 03 02 01 2C"),
         ExchangeOutcome::Answer, ReplyFault::None},
    };
    for (const auto& c : cases) {
        Bench b;
        b.replies = {{{10ms, c.reply}}};
        const Exchange x = b.transact(c.request);
        EXPECT_EQ(x.outcome, c.outcome) << c.label << ": " << x.describe();
        EXPECT_EQ(x.fault, c.fault) << c.label;
    }
}

TEST(ModbusMaster, AnExceptionIsAnAnswerAndIsNotRetried)
{
    Bench b;
    b.timing.retries = 2;
    b.replies = {{{10ms, Frame("01 83 02")}}};
    const Exchange x = b.transact();
    EXPECT_EQ(x.outcome, ExchangeOutcome::Exception);
    EXPECT_EQ(x.exceptionCode, 0x02);
    EXPECT_EQ(x.describe(), "exception 02 (illegal data address)");
    EXPECT_EQ(x.attempts, 1);
    EXPECT_EQ(b.link.writes().size(), 1u);
}

TEST(ModbusMaster, NoReplyAfterTheResponseTimeCountedFromTheRequestsEnd)
{
    Bench b;
    b.timing.retries = 1;
    const Exchange x = b.transact();
    EXPECT_EQ(x.outcome, ExchangeOutcome::NoReply);
    EXPECT_EQ(x.attempts, 2);
    ASSERT_EQ(b.link.writes().size(), 2u);
    EXPECT_EQ(b.clock.elapsed() - b.link.writes()[1].at, b.lineTime(8) + 300ms);
}

TEST(ModbusMaster, ABadReplyIsRetriedAndTheRetryCanSucceed)
{
    Bench b;
    b.timing.retries = 1;
    ByteArray badCrc = kTemperatureReply;
    badCrc[3] ^= 0x10;
    b.replies = {{{10ms, badCrc}}, {{10ms, kTemperatureReply}}};
    const Exchange x = b.transact();
    EXPECT_EQ(x.outcome, ExchangeOutcome::Answer) << x.describe();
    EXPECT_EQ(x.attempts, 2);
    EXPECT_EQ(x.reply, kTemperatureReply);
}

TEST(ModbusMaster, TheLineIsQuietFor3AndAHalfCharactersBeforeARequest)
{
    struct Case {
        std::int32_t baud;
        microseconds silence;
    };
    // 3.5 x 10 bits / baud; fixed at 1750 us above 19200.
    const Case cases[] = {{1200, 29166us}, {9600, 3645us}, {19200, 1822us}, {38400, 1750us}, {115200, 1750us}};
    for (const auto& c : cases) {
        Bench b;
        b.line.baud = c.baud;
        b.replies = {{{5ms, kTemperatureReply}}, {{5ms, kTemperatureReply}}};
        ModbusMaster master(b.link, b.clock, b.line, b.timing, [&](const FrameEvent& e) { b.events.push_back(e); });
        ASSERT_TRUE(master.transact(kTemperatureRead).ok()) << c.baud;
        // Stray bytes still arriving from someone else's frame when the master wants to send.
        const microseconds from = b.clock.elapsed();
        b.link.arriveIn(0us, {0x11, 0x22});
        b.link.arriveIn(1ms, {0x33});
        const Exchange x = master.transact(kTemperatureRead);
        EXPECT_EQ(x.outcome, ExchangeOutcome::Answer) << c.baud << ": " << x.describe();
        ASSERT_EQ(b.link.writes().size(), 2u);
        EXPECT_LE(std::chrono::abs(b.link.writes()[1].at - (from + 1ms + c.silence)), 1us) << c.baud;
        EXPECT_EQ(b.dropped(), (std::vector<ByteArray>{{0x11, 0x22}, {0x33}})) << c.baud;
    }
}

TEST(ModbusMaster, AFrameThatStartedBeforeTheRequestLeftIsNeverTheReply)
{
    // An auto-send frame has the very shape of the reply to a one-register read: only
    // its timing tells it apart. It met the request on the line, so the request is
    // taken as lost and made again; the next auto-send frame, 100 ms on, must not pass
    // for the reply in the meantime.
    const ByteArray autoSend = Frame("01 03 02 80 00");
    struct Case {
        const char* label;
        std::vector<std::pair<microseconds, ByteArray>> pieces; // offsets from the request's end
    };
    const Case cases[] = {
        {"whole, before the request left", {{-4ms, autoSend}, {96ms, autoSend}}},
        {"its tail arrives after the request left",
         {{-2ms, Part(autoSend, 0, 2)}, {1ms, Part(autoSend, 2, 7)}, {98ms, autoSend}}},
        {"a reply right behind it", {{-1ms, autoSend}, {1ms, kTemperatureReply}}},
    };
    for (const auto& c : cases) {
        Bench b;
        b.timing.retries = 1;
        b.replies = {c.pieces, {{10ms, kTemperatureReply}}};
        const Exchange x = b.transact();
        ASSERT_EQ(x.outcome, ExchangeOutcome::Answer) << c.label << ": " << x.describe();
        EXPECT_EQ(x.reply, kTemperatureReply) << c.label;
        EXPECT_EQ(x.attempts, 2) << c.label;
        EXPECT_EQ(b.dropped().front(), autoSend) << c.label;
    }

    Bench once;
    once.replies = {{{-4ms, autoSend}, {96ms, autoSend}}};
    const Exchange x = once.transact();
    EXPECT_EQ(x.outcome, ExchangeOutcome::NoReply);
    EXPECT_TRUE(x.collided);
    EXPECT_EQ(x.describe(), "no reply (the request met another frame on the line)");
}

// The master is given 9600, where the request takes 8.3 ms on the line. Behind a serial
// device server the bus runs at the server's own rate, 115200 here, and the answer may
// come 1.5 ms after the request was written; only a frame sooner than the request can
// have left a bus at any module's rate met it.
TEST(ModbusMaster, BehindADeviceServerTheRequestLeavesAtTheServersRate)
{
    struct Case {
        const char* label;
        bool behindDeviceServer;
        microseconds afterWrite;
        ExchangeOutcome outcome;
    };
    const Case cases[] = {
        {"device server, answer at its rate", true, 1500us, ExchangeOutcome::Answer},
        {"device server, a frame already on its way", true, 300us, ExchangeOutcome::NoReply},
        {"serial port, a frame before the request left", false, 1500us, ExchangeOutcome::NoReply},
    };
    for (const Case& c : cases) {
        Bench b;
        b.link.behindDeviceServer = c.behindDeviceServer;
        b.link.onWrite = [&](const ByteArray&) { b.link.arriveIn(c.afterWrite, kTemperatureReply); };
        const Exchange x = b.transact();
        EXPECT_EQ(x.outcome, c.outcome) << c.label << ": " << x.describe();
        EXPECT_EQ(x.collided, c.outcome == ExchangeOutcome::NoReply) << c.label;
    }
}

// Under RTS direction control a write returns once the request has left, after the
// delays around it: here 400 ms before it, more than the whole response time. The
// response time still counts from the request's end, not from when it began.
TEST(ModbusMaster, TheResponseTimeCountsFromTheEndOfAWriteThatWaitsForIt)
{
    FakeClock clock;
    auto bus = std::make_unique<FakeLink>(clock);
    FakeLink& fake = *bus;
    const LinkLine line{};
    const auto onLine = std::chrono::duration_cast<microseconds>(line.characterTime() * 8);
    fake.onWrite = [&](const ByteArray&) { fake.arriveIn(onLine + 250ms, kTemperatureReply); };
    DirectionLink direction(std::move(bus), clock, 400ms, 1ms);

    ModbusMaster master(direction, clock, line, MasterTiming{300ms, 50ms, 0});
    const Exchange x = master.transact(kTemperatureRead);
    ASSERT_EQ(x.outcome, ExchangeOutcome::Answer) << x.describe();
    EXPECT_EQ(x.reply, kTemperatureReply);
    EXPECT_FALSE(x.collided);
}

TEST(ModbusMaster, ADeviceThatGoesAwayEndsTheExchangeWithoutRetries)
{
    for (const microseconds goneAfter : {0us, 5000us, 50000us}) {
        Bench b;
        b.timing.retries = 3;
        b.link.goneIn(goneAfter);
        const Exchange x = b.transact();
        EXPECT_EQ(x.outcome, ExchangeOutcome::DeviceGone) << goneAfter.count();
        EXPECT_LE(b.link.writes().size(), 1u);
    }
}

TEST(ModbusMaster, AReplyToAnotherFunctionEndsAtTheFirstGap)
{
    Bench b;
    const ByteArray request = Frame("01 11");
    const ByteArray refusal = Frame("01 91 01");
    b.replies = {{{10ms, refusal}}};
    const Exchange x = b.transact(request);
    EXPECT_EQ(x.outcome, ExchangeOutcome::Exception) << x.describe();
    EXPECT_EQ(x.reply, refusal);
    EXPECT_EQ(b.clock.elapsed() - b.link.writes()[0].at, b.lineTime(4) + 10ms + 50ms);
}

} // namespace

namespace {

// A serial device server carries the bus over TCP: a reply may come in any number of
// segments, or joined with what follows it.
TEST(ModbusMaster, FramingDoesNotDependOnSegments)
{
    const ByteArray twoRegisters = Frame("01 03 04 00 00 09 E5");
    const ByteArray strayAfter = Frame("01 03 02 80 00");
    struct Case {
        const char* label;
        std::vector<std::pair<microseconds, ByteArray>> pieces;
        std::vector<ByteArray> dropped;
    };
    const std::vector<Case> cases = {
        {"a segment a byte", [&] {
             std::vector<std::pair<microseconds, ByteArray>> p;
             for (std::size_t i = 0; i < twoRegisters.size(); ++i)
                 p.push_back({2ms + microseconds(300 * i), {twoRegisters[i]}});
             return p;
         }(), {}},
        {"cut after the function byte, then after the count",
         {{2ms, Part(twoRegisters, 0, 2)}, {3ms, Part(twoRegisters, 2, 3)}, {4ms, Part(twoRegisters, 3, 9)}}, {}},
        {"joined with the next frame in one segment",
         {{2ms, [&] { ByteArray j = twoRegisters; j.insert(j.end(), strayAfter.begin(), strayAfter.end()); return j; }()}},
         {strayAfter}},
    };
    for (const auto& c : cases) {
        Bench b;
        b.replies = {c.pieces};
        const Exchange x = b.transact(Frame("01 03 02 A8 00 02"));
        ASSERT_EQ(x.outcome, ExchangeOutcome::Answer) << c.label << ": " << x.describe();
        EXPECT_EQ(x.reply, twoRegisters) << c.label;
        EXPECT_EQ(b.dropped(), c.dropped) << c.label;
    }
}

// Behind a gateway this side has no line: a reply that comes at once is the reply, and
// the next request does not wait out a quiet time. On a serial line at 9600 the same
// frame met the request, and the next request waits until the line has been quiet
// for the longest reply (7 bytes, 7.29 ms) and 3.5 characters (3.65 ms).
TEST(ModbusMaster, BehindAGatewayThereIsNoLineTimeOnThisSide)
{
    struct Case {
        const char* label;
        bool behindGateway;
        ExchangeOutcome first;
        microseconds pauseBeforeNext;
    };
    const Case cases[] = {
        {"gateway", true, ExchangeOutcome::Answer, 0us},
        {"serial port", false, ExchangeOutcome::NoReply, 10936us},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bench b;
        b.link.behindGateway = c.behindGateway;
        b.link.onWrite = [&](const ByteArray&) { b.link.arriveIn(100us, kTemperatureReply); };
        ModbusMaster master(b.link, b.clock, b.line, b.timing);
        EXPECT_EQ(master.transact(kTemperatureRead).outcome, c.first);
        const microseconds replied = b.clock.elapsed();
        master.transact(kTemperatureRead);
        ASSERT_EQ(b.link.writes().size(), 2u);
        EXPECT_NEAR(static_cast<double>((b.link.writes()[1].at - replied).count()),
                    static_cast<double>(c.pauseBeforeNext.count()), 2.0);
    }
}

// A gateway link drops a stray reply itself (another transaction's); the frame log
// shows it as dropped, as it shows noise on a serial line, and the answer is the reply.
TEST(ModbusMaster, FramesTheLinkDroppedShowInTheFrameLog)
{
    Bench b;
    b.link.behindGateway = true;
    const ByteArray stray = *HexToBytes("00 07 00 00 00 05 01 03 02 00 01", " ");
    b.link.onWrite = [&](const ByteArray&) {
        b.link.droppedByTheLink = {stray};
        b.link.arriveIn(100us, kTemperatureReply);
    };
    const Exchange x = b.transact();
    ASSERT_EQ(x.outcome, ExchangeOutcome::Answer) << x.describe();
    EXPECT_EQ(x.reply, kTemperatureReply);
    EXPECT_EQ(b.dropped(), std::vector<ByteArray>{stray});
}

TEST(ExceptionCodeText, EveryCodeModbusAssigns)
{
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x01, "illegal function"},
        {0x02, "illegal data address"},
        {0x03, "illegal data value"},
        {0x04, "server device failure"},
        {0x05, "acknowledge"},
        {0x06, "server device busy"},
        {0x07, "negative acknowledge"},
        {0x08, "memory parity error"},
        {0x09, "unknown exception"},
        {0x0A, "gateway path unavailable"},
        {0x0B, "gateway target device failed to respond"},
        {0x00, "unknown exception"},
        {0x0C, "unknown exception"},
        {0xFF, "unknown exception"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_STREQ(ExceptionCodeText(code), text) << static_cast<int>(code);
}

} // namespace

namespace {

// --- An adapter that echoes, its echo removed by the link (platform/EchoLink.h) ---

const ByteArray kWrite = Frame("01 06 00 3C 00 7B");
const ByteArray kHardwareIdRead = Frame("01 03 00 21 00 01");
const ByteArray kHardwareIdReply = Frame("01 03 02 5E E8");
const ByteArray kOtherStation = Frame("05 03 02 12 34");
const ByteArray kWriteAt0 = Frame("00 06 00 3C 00 7B");
const ByteArray kHardwareIdReadAt0 = Frame("00 03 00 21 00 01");
const std::string kOnlyACopy =
    "no reply (only a copy of the request came back, which may be the adapter's echo; try --echo on or --echo off)";

ByteArray Joined(std::initializer_list<ByteArray> parts)
{
    ByteArray joined;
    for (const ByteArray& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

using Pieces = std::vector<std::pair<microseconds, ByteArray>>; // from the request's end

struct EchoBench {
    FakeClock clock;
    FakeLink* line = nullptr; // owned by the echo layer
    std::unique_ptr<EchoLink> link;
    LinkLine lineSettings{};
    MasterTiming timing{300ms, 50ms, 1};
    std::vector<FrameEvent> events;
    std::vector<bool> decisions;
    std::vector<Pieces> perWrite; // what comes back after each write, in order

    explicit EchoBench(EchoMode mode)
    {
        auto fake = std::make_unique<FakeLink>(clock);
        line = fake.get();
        link = std::make_unique<EchoLink>(std::move(fake), mode, clock);
        line->onWrite = [this](const ByteArray& written) {
            const std::size_t n = line->writes().size() - 1;
            if (n >= perWrite.size())
                return;
            const auto onLine = std::chrono::duration_cast<microseconds>(lineSettings.characterTime() *
                                                                          static_cast<std::int64_t>(written.size()));
            for (const auto& [after, bytes] : perWrite[n])
                line->arriveIn(onLine + after, bytes);
        };
    }

    Exchange transact(const ByteArray& request)
    {
        ModbusMaster master(*link, clock, lineSettings, timing, [this](const FrameEvent& e) { events.push_back(e); });
        master.onEchoDecided([this](bool echoes) { decisions.push_back(echoes); });
        return master.transact(request);
    }

    std::vector<ByteArray> written() const
    {
        std::vector<ByteArray> out;
        for (const auto& w : line->writes())
            out.push_back(w.bytes);
        return out;
    }
    std::vector<ByteArray> received() const
    {
        std::vector<ByteArray> out;
        for (const auto& e : events)
            if (e.kind == FrameEvent::Kind::Received)
                out.push_back(e.bytes);
        return out;
    }
};

Pieces EchoThen(const ByteArray& request, microseconds echoAfter, const ByteArray& reply = {})
{
    Pieces pieces{{echoAfter, request}};
    if (!reply.empty())
        pieces.push_back({echoAfter + 10ms, reply});
    return pieces;
}

TEST(ModbusMasterEcho, WhatTheMasterMakesOfWhatCameBack)
{
    struct Case {
        const char* label;
        EchoMode mode;
        ByteArray request;
        std::vector<Pieces> perWrite;
        ExchangeOutcome outcome;
        std::string describe;
        std::vector<ByteArray> written; // every request sent, in order
        std::vector<ByteArray> received; // what -v shows as received
    };
    const Case cases[] = {
        {"on, the echo at once", EchoMode::On, kTemperatureRead,
         {EchoThen(kTemperatureRead, -8ms, kTemperatureReply)}, ExchangeOutcome::Answer, "answer",
         {kTemperatureRead}, {kTemperatureReply}},
        {"on, the echo late", EchoMode::On, kTemperatureRead, {EchoThen(kTemperatureRead, 16ms, kTemperatureReply)},
         ExchangeOutcome::Answer, "answer", {kTemperatureRead}, {kTemperatureReply}},
        {"on, another station first, then the echo on the retry", EchoMode::On, kTemperatureRead,
         {{{2ms, kOtherStation}}, EchoThen(kTemperatureRead, 0ms, kTemperatureReply)}, ExchangeOutcome::Answer,
         "answer", {kTemperatureRead, kTemperatureRead}, {kTemperatureReply}},
        {"on, another station each time", EchoMode::On, kTemperatureRead,
         {{{2ms, kOtherStation}}, {{2ms, kOtherStation}}}, ExchangeOutcome::NoReply,
         "no reply (the request met another frame on the line)", {kTemperatureRead, kTemperatureRead}, {}},
        {"on, no echo at all", EchoMode::On, kTemperatureRead, {}, ExchangeOutcome::NoReply,
         "the adapter did not echo; try --echo off", {kTemperatureRead, kTemperatureRead}, {}},
        {"on, a write's echo and no module", EchoMode::On, kWrite, {EchoThen(kWrite, 16ms), EchoThen(kWrite, 16ms)},
         ExchangeOutcome::NoReply, "no reply", {kWrite, kWrite}, {}},
        // auto: before the first write, the hardware ID is read, which decides.
        {"auto, echo and no module: the write is not confirmed", EchoMode::Auto, kWrite,
         {EchoThen(kHardwareIdRead, 16ms), EchoThen(kHardwareIdRead, 16ms), EchoThen(kWrite, 16ms),
          EchoThen(kWrite, 16ms)},
         ExchangeOutcome::NoReply, "no reply", {kHardwareIdRead, kHardwareIdRead, kWrite, kWrite}, {}},
        {"auto, echo and a module", EchoMode::Auto, kWrite,
         {EchoThen(kHardwareIdRead, 0ms, kHardwareIdReply), EchoThen(kWrite, 0ms, kWrite)}, ExchangeOutcome::Answer,
         "answer", {kHardwareIdRead, kWrite}, {kHardwareIdReply, kWrite}},
        {"auto, no echo and a module", EchoMode::Auto, kWrite, {{{5ms, kHardwareIdReply}}, {{5ms, kWrite}}},
         ExchangeOutcome::Answer, "answer", {kHardwareIdRead, kWrite}, {kHardwareIdReply, kWrite}},
        {"auto, undecided, one copy of the write alone", EchoMode::Auto, kWrite,
         {{}, {}, {{16ms, kWrite}}, {{16ms, kWrite}}},
         ExchangeOutcome::NoReply,
         "no reply (only a copy of the request came back, which may be the adapter's echo; try --echo on or --echo "
         "off)",
         {kHardwareIdRead, kHardwareIdRead, kWrite, kWrite}, {}},
        // auto at station 0: a floating bus's 00 before every echo, and no module. The
        // read tells the echo, and the write's echo is no answer.
        {"auto, a stray 00 before each echo and no module: the write is not confirmed", EchoMode::Auto, kWriteAt0,
         {{{0ms, Joined({{0x00}, kHardwareIdReadAt0})}}, {{0ms, Joined({{0x00}, kHardwareIdReadAt0})}},
          {{0ms, Joined({{0x00}, kWriteAt0})}}, {{0ms, Joined({{0x00}, kWriteAt0})}}},
         ExchangeOutcome::NoReply, "no reply", {kHardwareIdReadAt0, kHardwareIdReadAt0, kWriteAt0, kWriteAt0}, {}},
        // More noise before a copy than the link looks past: still not confirmed.
        {"auto, undecided, noise and a copy of the write", EchoMode::Auto, kWrite,
         {{}, {}, {{16ms, Joined({{0x00, 0xFF, 0x00, 0xFF}, kWrite})}}, {{16ms, Joined({{0x00, 0xFF, 0x00, 0xFF}, kWrite})}}},
         ExchangeOutcome::NoReply, kOnlyACopy, {kHardwareIdRead, kHardwareIdRead, kWrite, kWrite}, {}},
        // off: the echo at once is a frame that met the request on the line, as it was
        // for every exchange before the echo was removed.
        {"off, the echo is taken for what it is", EchoMode::Off, kTemperatureRead,
         {EchoThen(kTemperatureRead, -8ms, kTemperatureReply), EchoThen(kTemperatureRead, -8ms, kTemperatureReply)},
         ExchangeOutcome::NoReply, "no reply (the request met another frame on the line)",
         {kTemperatureRead, kTemperatureRead}, {}},
    };
    for (const Case& c : cases) {
        EchoBench b(c.mode);
        b.perWrite = c.perWrite;
        const Exchange x = b.transact(c.request);
        EXPECT_EQ(x.outcome, c.outcome) << c.label << ": " << x.describe();
        EXPECT_EQ(x.describe(), c.describe) << c.label;
        EXPECT_EQ(b.written(), c.written) << c.label;
        if (c.mode != EchoMode::Off) {
            EXPECT_EQ(b.received(), c.received) << c.label;
        }
    }
}

// Decided once, and told once: the -v line comes from the first decision only.
TEST(ModbusMasterEcho, TheDecisionIsToldOnceAndTheReadBeforeAWriteIsSentOnce)
{
    EchoBench b(EchoMode::Auto);
    b.perWrite = {EchoThen(kHardwareIdRead, 0ms, kHardwareIdReply), EchoThen(kWrite, 0ms, kWrite),
                  EchoThen(kWrite, 0ms, kWrite), EchoThen(kTemperatureRead, 0ms, kTemperatureReply)};
    ModbusMaster master(*b.link, b.clock, b.lineSettings, b.timing);
    master.onEchoDecided([&](bool echoes) { b.decisions.push_back(echoes); });
    EXPECT_TRUE(master.transact(kWrite).ok());
    EXPECT_TRUE(master.transact(kWrite).ok());
    EXPECT_TRUE(master.transact(kTemperatureRead).ok());
    EXPECT_EQ(b.decisions, std::vector<bool>{true});
    EXPECT_EQ(b.written(), (std::vector<ByteArray>{kHardwareIdRead, kWrite, kWrite, kTemperatureRead}));
}

} // namespace

namespace {

// Noise around a good reply: a 00 from a floating bus as the module's driver switches
// on, a burst of switching noise, a late echo of the request. The reply is found
// among the bytes, whole, on the first attempt; the noise is logged as dropped.
TEST(ModbusMaster, NoiseAroundAGoodReplyIsDroppedAndTheReplyTaken)
{
    const ByteArray twoRegisters = Frame("01 03 04 00 00 09 E5");
    const ByteArray twoRegisterRead = Frame("01 03 02 A8 00 02");
    const ByteArray write = Frame("01 06 00 1E 00 05");
    const ByteArray stationZero = Frame("00 03 00 20 00 01");
    const ByteArray stationZeroReply = Frame("00 03 02 01 2C");
    const ByteArray refusal = Frame("01 83 02");
    struct Case {
        const char* label;
        ByteArray request;
        std::vector<std::pair<microseconds, ByteArray>> pieces;
        ByteArray reply;
        std::vector<ByteArray> dropped;
    };
    const std::vector<Case> cases = {
        {"a 00 before a read's reply", kTemperatureRead, {{10ms, Joined({{0x00}, kTemperatureReply})}},
         kTemperatureReply, {{0x00}}},
        {"a 00 in a burst of its own", kTemperatureRead, {{10ms, {0x00}}, {12ms, kTemperatureReply}},
         kTemperatureReply, {{0x00}}},
        {"a 00 before the reply to station 0, whose address is 00 too", stationZero,
         {{10ms, Joined({{0x00}, stationZeroReply})}}, stationZeroReply, {{0x00}}},
        {"a 00 before an exception", kTemperatureRead, {{10ms, Joined({{0x00}, refusal})}}, refusal, {{0x00}}},
        {"a 00 before a write's echo", write, {{10ms, Joined({{0x00}, write})}}, write, {{0x00}}},
        {"a 00 before a reply cut in bursts", twoRegisterRead,
         {{10ms, Joined({{0x00}, Part(twoRegisters, 0, 2)})}, {26ms, Part(twoRegisters, 2, 9)}}, twoRegisters,
         {{0x00}}},
        {"noise that starts like the reply", kTemperatureRead,
         {{10ms, Joined({{0x01, 0x03, 0x01}, kTemperatureReply})}}, kTemperatureReply, {{0x01, 0x03, 0x01}}},
        {"the request's late echo before the reply", kTemperatureRead,
         {{2ms, kTemperatureRead}, {12ms, kTemperatureReply}}, kTemperatureReply, {kTemperatureRead}},
        {"noise before and after", kTemperatureRead, {{10ms, Joined({{0xFF, 0x00}, kTemperatureReply, {0x00}})}},
         kTemperatureReply, {{0xFF, 0x00}, {0x00}}},
    };
    for (const auto& c : cases) {
        Bench b;
        b.timing.retries = 1;
        b.replies = {c.pieces};
        const Exchange x = b.transact(c.request);
        ASSERT_EQ(x.reply.size(), c.reply.size()) << c.label << ": " << x.describe();
        ASSERT_EQ(x.outcome, x.reply[1] & 0x80 ? ExchangeOutcome::Exception : ExchangeOutcome::Answer)
            << c.label << ": " << x.describe();
        EXPECT_EQ(x.reply, c.reply) << c.label;
        EXPECT_EQ(x.attempts, 1) << c.label;
        EXPECT_EQ(b.dropped(), c.dropped) << c.label;
    }
}

// Finding the reply among noise never takes a value from a frame whose CRC fails: the
// attempt is a bad reply, and the retry gives the value.
TEST(ModbusMaster, NoValueIsTakenFromAFrameWhoseCrcFails)
{
    ByteArray flipped = kTemperatureReply;
    flipped[4] ^= 0x04; // 24.7 read as 25.1
    ByteArray wrongStation = kTemperatureReply;
    wrongStation[0] ^= 0x02;
    struct Case {
        const char* label;
        std::vector<std::pair<microseconds, ByteArray>> pieces;
        ReplyFault fault;
    };
    const std::vector<Case> cases = {
        {"a bit flipped in the value", {{10ms, flipped}}, ReplyFault::BadCrc},
        {"a 00, then a bit flipped in the value", {{10ms, Joined({{0x00}, flipped})}}, ReplyFault::BadCrc},
        {"a 00, then the reply with its last byte missing",
         {{10ms, Joined({{0x00}, Part(kTemperatureReply, 0, 6)})}}, ReplyFault::Incomplete},
        {"a bit flipped in the address", {{10ms, wrongStation}}, ReplyFault::BadCrc},
        {"another station's good reply", {{10ms, Frame("02 03 02 00 F7")}}, ReplyFault::WrongAddress},
    };
    for (const auto& c : cases) {
        Bench b;
        b.timing.retries = 1;
        b.replies = {c.pieces, {{10ms, kTemperatureReply}}};
        const Exchange x = b.transact();
        ASSERT_EQ(x.outcome, ExchangeOutcome::Answer) << c.label << ": " << x.describe();
        EXPECT_EQ(x.reply, kTemperatureReply) << c.label;
        EXPECT_EQ(x.attempts, 2) << c.label;

        Bench once;
        once.replies = {c.pieces};
        const Exchange bad = once.transact();
        EXPECT_EQ(bad.outcome, ExchangeOutcome::BadReply) << c.label << ": " << bad.describe();
        EXPECT_EQ(bad.fault, c.fault) << c.label << ": " << bad.describe();
    }
}

// A pseudo-terminal carries bytes at once: a software slave answers a millisecond
// after the request was written, sooner than 8 bytes take at 9600 (8.3 ms). There no
// answer is too early; on a serial port the same frame met the request on the line.
TEST(ModbusMaster, OnAVirtualPairNoAnswerIsTooEarly)
{
    struct Case {
        const char* label;
        bool virtualPair;
        ByteArray arrives;
        ExchangeOutcome outcome;
    };
    const Case cases[] = {
        {"a virtual pair, the answer 1 ms after the write", true, kTemperatureReply, ExchangeOutcome::Answer},
        {"a virtual pair, a 00 before the answer", true, Joined({{0x00}, kTemperatureReply}),
         ExchangeOutcome::Answer},
        {"a serial port, the same frame met the request", false, kTemperatureReply, ExchangeOutcome::NoReply},
        {"a serial port, a 00 before the request left is a frame that met it", false,
         Joined({{0x00}, kTemperatureReply}), ExchangeOutcome::NoReply},
    };
    for (const Case& c : cases) {
        Bench b;
        b.link.virtualPair = c.virtualPair;
        b.link.onWrite = [&](const ByteArray&) { b.link.arriveIn(1ms, c.arrives); };
        const Exchange x = b.transact();
        EXPECT_EQ(x.outcome, c.outcome) << c.label << ": " << x.describe();
        EXPECT_EQ(x.collided, c.outcome == ExchangeOutcome::NoReply) << c.label;
        if (c.outcome == ExchangeOutcome::Answer) {
            EXPECT_EQ(x.reply, kTemperatureReply) << c.label;
            EXPECT_EQ(x.elapsed, 1ms) << c.label;
        }
    }
}

// A line that never falls quiet: from 10 ms after a request was written (when it has
// left the line), a byte every `every`, for as long as anyone listens.
class EndlessLine : public FakeLink {
public:
    EndlessLine(FakeClock& clock, microseconds every, std::uint8_t byte)
        : FakeLink(clock), clock_(clock), every_(every), byte_(byte)
    {
    }

    LinkWrite send(const std::uint8_t* data, std::size_t count, std::chrono::milliseconds limit) override
    {
        streamFrom_ = clock_.steadyNow() + 10ms;
        return FakeLink::send(data, count, limit);
    }

    LinkRead read(ByteArray& into, microseconds wait) override
    {
        const auto next = std::max(clock_.steadyNow() + every_, streamFrom_ + every_);
        if (!streamFrom_.time_since_epoch().count() || next > clock_.steadyNow() + wait) {
            clock_.advance(wait);
            return LinkRead::Timeout;
        }
        clock_.advanceTo(next);
        into.push_back(byte_);
        return LinkRead::Bytes;
    }

private:
    FakeClock& clock_;
    microseconds every_;
    std::uint8_t byte_;
    std::chrono::steady_clock::time_point streamFrom_{};
};

TEST(ModbusMaster, ALineThatNeverFallsQuietCannotHoldTheMaster)
{
    struct Case {
        const char* label;
        ByteArray request;
        microseconds every;
        std::uint8_t byte;
        std::size_t mostHeard;
    };
    // The wait ends after the longest frame (256 bytes), with room for a frame's worth
    // of noise before a reply of known length.
    const Case cases[] = {
        {"raw, bytes at the line's rate", Frame("01 11"), 1042us, 0x55, 256},
        {"raw, a byte every 10 ms, within the gap", Frame("01 11"), 10ms, 0x55, 256},
        {"raw, the station's address over and over", Frame("01 11"), 1042us, 0x01, 256},
        {"a read, the station's address over and over", kTemperatureRead, 1042us, 0x01, 7 + 256},
        {"a read, a byte every 10 ms", kTemperatureRead, 10ms, 0x01, 7 + 256},
        {"a read, a byte every 49 ms, just within the gap", kTemperatureRead, 49ms, 0x01, 7 + 256},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        EndlessLine line(clock, c.every, c.byte);
        ModbusMaster master(line, clock, LinkLine{}, MasterTiming{300ms, 50ms, 0});
        const Exchange x = master.transact(c.request);
        EXPECT_EQ(x.outcome, ExchangeOutcome::BadReply) << c.label << ": " << x.describe();
        EXPECT_LE(x.reply.size(), 256u) << c.label;
        // The most heard at the line's rate (9600: 1042 us a byte), or, coming slower, each
        // byte a gap (50 ms) after the last: the response time, then that many gaps.
        const auto byTheMostHeard = Bench{}.lineTime(c.request.size()) + 10ms + c.every * c.mostHeard;
        const auto byTheDeadline = Bench{}.lineTime(c.request.size()) + 300ms + 50ms * c.mostHeard;
        ASSERT_EQ(line.writes().size(), 1u) << c.label;
        EXPECT_LE(clock.elapsed() - line.writes()[0].at, std::min<microseconds>(byTheMostHeard, byTheDeadline) + c.every)
            << c.label;
    }
}

} // namespace

namespace {

// --- Late replies: RTU has no transaction number ---

const ByteArray kUpperRead = Frame("01 03 00 3C 00 01");
const ByteArray kUpperReply = Frame("01 03 02 00 96");  // 150
const ByteArray kLowerRead = Frame("01 03 00 3D 00 01");
const ByteArray kLowerReply = Frame("01 03 02 FF EC");  // -20

struct LateBench : Bench {
    explicit LateBench(int retries = 0)
        : master(link, clock, line, MasterTiming{300ms, 50ms, retries}, [this](const FrameEvent& e) { events.push_back(e); })
    {
    }
    ModbusMaster master;

    std::vector<ByteArray> late() const
    {
        std::vector<ByteArray> out;
        for (const auto& e : events)
            if (e.kind == FrameEvent::Kind::Late)
                out.push_back(e.bytes);
        return out;
    }
};

// A module 30 ms later than the 300 ms timeout: its reply to the upper limit has the
// shape of the reply to the lower limit's read. It is dropped as late, shown and
// counted, and never taken for the next request, whatever that is.
TEST(ModbusMasterLate, AReplyAfterItsTimeoutIsNeverTakenForTheNextRequest)
{
    LateBench b;
    b.replies = {{{330ms, kUpperReply}}, {{5ms, kLowerReply}}};
    const Exchange upper = b.master.transact(kUpperRead);
    EXPECT_EQ(upper.outcome, ExchangeOutcome::NoReply);
    const Exchange lower = b.master.transact(kLowerRead);
    ASSERT_EQ(lower.outcome, ExchangeOutcome::Answer) << lower.describe();
    EXPECT_EQ(lower.reply, kLowerReply);
    EXPECT_EQ(b.late(), std::vector<ByteArray>{kUpperReply});
    EXPECT_EQ(b.master.lateReplies(), 1);
    EXPECT_TRUE(b.dropped().empty());

    // The retry is no exception: the late reply to the first copy is not its answer.
    LateBench retried(1);
    retried.replies = {{{330ms, kUpperReply}}, {{330ms, kUpperReply}}};
    LateBench& r = retried;
    const Exchange twice = r.master.transact(kUpperRead);
    EXPECT_EQ(twice.outcome, ExchangeOutcome::NoReply);
    EXPECT_EQ(twice.attempts, 2);
    r.replies.push_back({{5ms, kLowerReply}});
    const Exchange next = r.master.transact(kLowerRead);
    ASSERT_EQ(next.outcome, ExchangeOutcome::Answer) << next.describe();
    EXPECT_EQ(next.reply, kLowerReply);
    EXPECT_EQ(r.master.lateReplies(), 2);
}

// How long the line must be quiet before the next request, from the last traffic (the
// reply's last byte, or the request's end when nothing came): 9600 baud, a 300 ms
// timeout, a read of one register (its reply 7 bytes: 7.29 ms, and 3.5 characters:
// 3.65 ms).
TEST(ModbusMasterLate, TheWaitBeforeTheNextRequest)
{
    const microseconds quiet = 3645us;
    const microseconds settle = 7291us + 3645us;
    ByteArray badCrc = kUpperReply;
    badCrc.back() ^= 0xFF;
    struct Case {
        const char* label;
        std::vector<std::pair<microseconds, ByteArray>> first; // the first exchange's reply
        ByteArray next;                                         // the next request
        bool behindDeviceServer;
        microseconds wait; // from the last traffic to the next write
    };
    const Case cases[] = {
        {"a clean exchange: 3.5 characters only", {{5ms, kUpperReply}}, kLowerRead, false, quiet},
        // The bad frame ended at the first gap, 50 ms on, after the settling.
        {"a bad frame", {{5ms, badCrc}}, kLowerRead, false, 50ms},
        {"no reply, the same station: one more response time", {}, kLowerRead, false, 600ms},
        {"no reply, another station: the timeout is quiet enough", {}, Frame("02 03 00 3D 00 01"), false, 300ms},
        // Behind a device server the bus may run at 1200 baud, 12 bits a character:
        // 7 x 10 ms and 3.5 x 10 ms.
        {"a bad frame behind a device server", {{5ms, badCrc}}, kLowerRead, true, 70ms + 35ms},
        {"a clean exchange behind a device server", {{5ms, kUpperReply}}, kLowerRead, true, quiet},
    };
    for (const Case& c : cases) {
        LateBench b;
        b.link.behindDeviceServer = c.behindDeviceServer;
        b.replies = {c.first, {{5ms, kLowerReply}}};
        b.master.transact(kUpperRead);
        b.master.transact(c.next);
        ASSERT_EQ(b.link.writes().size(), 2u) << c.label;
        const microseconds lastTraffic = b.link.writes()[0].at + b.lineTime(8) + (c.first.empty() ? 0ms : 5ms);
        EXPECT_NEAR(static_cast<double>((b.link.writes()[1].at - lastTraffic).count()),
                    static_cast<double>(c.wait.count()), 2.0)
            << c.label;
    }
}

// At the link's opening another program's request may have just timed out: what is
// waiting is dropped, and the first request waits a whole response time of quiet.
TEST(ModbusMasterLate, TheFirstRequestWaitsForAQuietLine)
{
    LateBench b;
    b.link.arriveIn(0us, kUpperReply); // waiting at the opening
    b.link.arriveIn(250ms, kUpperReply); // another program's late reply
    b.replies = {{{5ms, kLowerReply}}};
    const Exchange x = b.master.transact(kLowerRead);
    ASSERT_EQ(x.outcome, ExchangeOutcome::Answer) << x.describe();
    EXPECT_EQ(x.reply, kLowerReply);
    EXPECT_EQ(b.dropped(), (std::vector<ByteArray>{kUpperReply, kUpperReply}));
    // The response time from the opening; the later frame then has the longest reply
    // and 3.5 characters of quiet after it, which end before.
    EXPECT_EQ(b.link.writes()[0].at, 300ms);

    // A gateway pairs replies itself: nothing to wait for.
    LateBench gateway;
    gateway.link.behindGateway = true;
    gateway.master.transact(kLowerRead);
    EXPECT_EQ(gateway.link.writes()[0].at, 0us);
}

// A frame that begins while the line settles, after a bad frame, is dropped and the
// quiet starts again after it; the next request's own reply is taken.
TEST(ModbusMasterLate, AReplyBeginningWhileTheLineSettlesIsDropped)
{
    // Behind a device server, where the line settles 105 ms after the bad frame (see
    // above), 55 ms longer than the first gap that ends it.
    LateBench b;
    b.link.behindDeviceServer = true;
    ByteArray badCrc = kUpperReply;
    badCrc.back() ^= 0xFF;
    b.replies = {{{5ms, badCrc}, {70ms, kUpperReply}}, {{5ms, kLowerReply}}};
    EXPECT_EQ(b.master.transact(kUpperRead).outcome, ExchangeOutcome::BadReply);
    const Exchange x = b.master.transact(kLowerRead);
    ASSERT_EQ(x.outcome, ExchangeOutcome::Answer) << x.describe();
    EXPECT_EQ(x.reply, kLowerReply);
    EXPECT_EQ(b.dropped(), std::vector<ByteArray>{kUpperReply});
    // It came whole at once, 70 ms after the request left: the quiet counts from then.
    EXPECT_NEAR(static_cast<double>((b.link.writes()[1].at - b.link.writes()[0].at).count()),
                static_cast<double>((b.lineTime(8) + 70ms + 105ms).count()), 2.0);
}

// An answer of 31 registers at 115200, on time in pieces up to 7.7 ms apart (the gap
// allows 44), whose data hold 01 84 03 03 01: an exception frame with a good CRC. It
// is the answer that is taken, whole, at the first attempt (found by fuzzing:
// fuzz/corpus/master_framing/exception-frame-inside-an-answer).
TEST(ModbusMaster, AFrameInsideAnAnswerStillArrivingIsNotTheReply)
{
    const ByteArray request = *HexToBytes("01 04 02 00 00 1F B0 7A", " ");
    const ByteArray answer = *HexToBytes(
        "01 04 3E 01 01 03 00 1E 00 02 01 01 01 30 2B 01 00 01 06 00 00 1E 00 02 01 01 01 30 2B 01 00 01 06 00 1E "
        "00 04 00 01 84 03 03 01 01 01 00 00 01 00 F4 00 00 02 01 05 00 1E 00 01 06 00 1E 00 04 00 9C 99",
        " ");
    // From the write.
    const std::vector<std::pair<microseconds, std::string>> pieces = {
        {954us, "01"},
        {1198us, "04"},
        {1454us, "3E 01 01 03"},
        {9134us, "00 1E 00 02 01 01 01"},
        {9390us, "30 2B 01 00 01 06 00 00 1E 00 02 01 01 01 30 2B 01 00 01 06 00 1E 00 04 00 01 84 03 03 01 01"},
        {9395us, "01 00"},
        {9907us, "00"},
        {28370us, "01 00"},
        {28626us, "F4 00"},
        {28883us, "00 02 01"},
        {28913us, "05"},
        {30194us, "00 1E 00"},
        {30194us, "01 06"},
        {30195us, "00 1E 00 04"},
        {50960us, "00 9C 99 08"},
    };
    FakeClock clock;
    FakeLink link(clock);
    link.onWrite = [&](const ByteArray&) {
        for (const auto& [at, hex] : pieces)
            link.arriveIn(at, *HexToBytes(hex, " "));
    };
    ModbusMaster master(link, clock, LinkLine{115200, LineParity::None, 1}, MasterTiming{2ms, 44ms, 0});
    const Exchange x = master.transact(request);
    EXPECT_EQ(x.outcome, ExchangeOutcome::Answer) << x.describe();
    EXPECT_EQ(x.attempts, 1);
    EXPECT_EQ(x.reply, answer);
}

} // namespace
