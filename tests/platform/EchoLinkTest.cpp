// The adapter's echo removed from a link (EchoLink), against the fake link on a
// virtual clock: what a user of the link reads after each request, what the link
// found of the echo, and what it decided in auto.

#include "FakeLink.h"
#include "platform/EchoLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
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

ByteArray Join(const ByteArray& a, const ByteArray& b)
{
    ByteArray joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

ByteArray Part(const ByteArray& frame, std::size_t from, std::size_t to)
{
    return ByteArray(frame.begin() + static_cast<std::ptrdiff_t>(from), frame.begin() + static_cast<std::ptrdiff_t>(to));
}

const ByteArray kRead = Frame("01 03 00 28 00 01");
const ByteArray kReadReply = Frame("01 03 02 00 F7"); // 24.7
const ByteArray kWrite = Frame("01 06 00 3C 00 7B");
const ByteArray kException = Frame("01 86 02");
const ByteArray kOtherStation = Frame("05 03 02 12 34");
// Station 0, which detection uses: a floating bus's stray 00 equals its station byte.
const ByteArray kReadAt0 = Frame("00 03 00 28 00 01");
const ByteArray kReadAt0Reply = Frame("00 03 02 00 F7");
const ByteArray kWriteAt0 = Frame("00 06 00 3C 00 7B");
const ByteArray kBadCrcReply = Join(Part(kReadReply, 0, 6), {static_cast<std::uint8_t>(kReadReply[6] ^ 0x5A)});

using Arrivals = std::vector<std::pair<microseconds, ByteArray>>; // from the moment of the send

// An adapter on the fake line, behind the echo layer.
struct Adapter {
    FakeClock clock;
    FakeLink* line = nullptr; // owned by the echo layer
    std::unique_ptr<EchoLink> link;

    explicit Adapter(EchoMode mode)
    {
        auto fake = std::make_unique<FakeLink>(clock);
        line = fake.get();
        link = std::make_unique<EchoLink>(std::move(fake), mode, clock);
    }

    void send(const ByteArray& request, const Arrivals& arrivals = {})
    {
        ASSERT_TRUE(link->write(request));
        for (const auto& [after, bytes] : arrivals)
            line->arriveIn(after, bytes);
    }

    // Everything a user gets within `within`, read as the master reads: with waits.
    ByteArray readFor(microseconds within)
    {
        const auto until = clock.steadyNow() + within;
        ByteArray got;
        while (clock.steadyNow() < until) {
            const auto wait = std::chrono::duration_cast<microseconds>(until - clock.steadyNow());
            if (link->read(got, wait) != LinkRead::Bytes)
                break;
        }
        return got;
    }

    // What the window gets polling without waiting every 50 ms, and when the first
    // bytes came out.
    struct Polled {
        ByteArray got;
        std::optional<microseconds> firstAt;
    };
    Polled poll(int polls)
    {
        Polled polled;
        for (int i = 0; i < polls; ++i) {
            clock.advance(50ms);
            link->read(polled.got, 0us);
            if (!polled.got.empty() && !polled.firstAt)
                polled.firstAt = clock.elapsed();
        }
        return polled;
    }
};

struct Case {
    const char* label;
    EchoMode mode;
    ByteArray request;
    Arrivals arrivals;
    ByteArray expectRead;
    EchoFinding expectFinding;
    std::optional<bool> expectEchoes;
    std::vector<ByteArray> expectDropped = {}; // stray bytes that came with the echo
};

TEST(EchoLink, WhatIsReadAfterARequestAndWhatWasFound)
{
    const Case cases[] = {
        // on: the echo, however it comes, is dropped; the reply is left.
        {"on, immediate echo then the reply", EchoMode::On, kRead, {{0ms, kRead}, {12ms, kReadReply}}, kReadReply,
         EchoFinding::Removed, true},
        {"on, late echo and the reply in one burst", EchoMode::On, kRead, {{16ms, Join(kRead, kReadReply)}},
         kReadReply, EchoFinding::Removed, true},
        {"on, echo in pieces", EchoMode::On, kRead,
         {{1ms, Part(kRead, 0, 3)}, {17ms, Part(kRead, 3, 8)}, {30ms, kReadReply}}, kReadReply, EchoFinding::Removed,
         true},
        {"on, a write's echo and its answer", EchoMode::On, kWrite, {{0ms, kWrite}, {20ms, kWrite}}, kWrite,
         EchoFinding::Removed, true},
        {"on, echo and no module", EchoMode::On, kWrite, {{16ms, kWrite}}, {}, EchoFinding::Removed, true},
        // on: what came back was not the request.
        {"on, another station's frame", EchoMode::On, kRead, {{0ms, kOtherStation}}, kOtherStation,
         EchoFinding::Differed, true},
        {"on, the echo garbled half-way", EchoMode::On, kRead,
         {{0ms, Join(Part(kRead, 0, 4), Part(kOtherStation, 0, 4))}},
         Join(Part(kRead, 0, 4), Part(kOtherStation, 0, 4)), EchoFinding::Differed, true},
        {"on, part of the echo, then nothing", EchoMode::On, kRead, {{0ms, Part(kRead, 0, 5)}}, Part(kRead, 0, 5),
         EchoFinding::Differed, true},
        {"on, an adapter that does not echo", EchoMode::On, kRead, {{10ms, kReadReply}}, kReadReply,
         EchoFinding::Differed, true},
        {"on, nothing at all", EchoMode::On, kRead, {}, {}, EchoFinding::Due, true},
        // off: nothing is touched.
        {"off, an echo passes", EchoMode::Off, kRead, {{0ms, kRead}, {12ms, kReadReply}}, Join(kRead, kReadReply),
         EchoFinding::None, false},
        // auto, a read: its reply can never equal it, so the first bytes decide.
        {"auto read, echo", EchoMode::Auto, kRead, {{0ms, kRead}, {12ms, kReadReply}}, kReadReply,
         EchoFinding::Removed, true},
        {"auto read, late echo with no module", EchoMode::Auto, kRead, {{16ms, kRead}}, {}, EchoFinding::Removed,
         true},
        {"auto read, a plain reply", EchoMode::Auto, kRead, {{10ms, kReadReply}}, kReadReply, EchoFinding::None,
         false},
        {"auto read, nothing", EchoMode::Auto, kRead, {}, {}, EchoFinding::None, std::nullopt},
        {"auto read, a stray byte before the echo", EchoMode::Auto, kRead,
         {{0ms, {0x00}}, {1ms, kRead}, {12ms, kReadReply}}, kReadReply, EchoFinding::Removed, true, {{0x00}}},
        {"auto read, a stray byte before a plain reply", EchoMode::Auto, kRead, {{0ms, {0x00}}, {10ms, kReadReply}},
         Join({0x00}, kReadReply), EchoFinding::None, false},
        // auto, a read: "no echo" only from the module's answer, checked.
        {"auto read at station 0, a stray 00 before the echo", EchoMode::Auto, kReadAt0,
         {{0ms, {0x00}}, {1ms, kReadAt0}, {12ms, kReadAt0Reply}}, kReadAt0Reply, EchoFinding::Removed, true,
         {{0x00}}},
        {"auto read at station 0, a stray 00 before a plain reply", EchoMode::Auto, kReadAt0,
         {{0ms, {0x00}}, {10ms, kReadAt0Reply}}, Join({0x00}, kReadAt0Reply), EchoFinding::None, false},
        {"auto read at station 0, a stray 00 alone", EchoMode::Auto, kReadAt0, {{0ms, {0x00}}}, {0x00},
         EchoFinding::None, std::nullopt},
        {"auto read, a reply with a bad CRC decides nothing", EchoMode::Auto, kRead, {{10ms, kBadCrcReply}},
         kBadCrcReply, EchoFinding::None, std::nullopt},
        {"auto read, another station's reply decides nothing", EchoMode::Auto, kRead, {{10ms, kOtherStation}},
         kOtherStation, EchoFinding::None, std::nullopt},
        // on: a stray byte before the echo is noise, not another station talking.
        {"on, a stray 00 before the echo at station 0", EchoMode::On, kReadAt0,
         {{0ms, {0x00}}, {1ms, kReadAt0}, {12ms, kReadAt0Reply}}, kReadAt0Reply, EchoFinding::Removed, true,
         {{0x00}}},
        // auto, a write before anything was decided: its answer equals it.
        {"auto write, two copies in one burst, behind a latency timer", EchoMode::Auto, kWrite,
         {{16ms, Join(kWrite, kWrite)}}, kWrite, EchoFinding::Removed, true},
        {"auto write, two copies a character apart", EchoMode::Auto, kWrite, {{0ms, kWrite}, {1ms, kWrite}}, kWrite,
         EchoFinding::Removed, true},
        {"auto write, one copy alone", EchoMode::Auto, kWrite, {{16ms, kWrite}}, kWrite, EchoFinding::SoleCopy,
         std::nullopt},
        // The first copy was passed on alone; the answer after it tells the echo.
        {"auto write, two copies further apart than the hold", EchoMode::Auto, kWrite,
         {{0ms, kWrite}, {20ms, kWrite}}, Join(kWrite, kWrite), EchoFinding::SoleCopy, true},
        {"auto write, a copy and an exception", EchoMode::Auto, kWrite, {{0ms, kWrite}, {20ms, kException}},
         Join(kWrite, kException), EchoFinding::SoleCopy, true},
        {"auto write, a copy and an exception in one burst", EchoMode::Auto, kWrite,
         {{16ms, Join(kWrite, kException)}}, kException, EchoFinding::Removed, true},
        {"auto write, an exception alone", EchoMode::Auto, kWrite, {{10ms, kException}}, kException,
         EchoFinding::None, std::nullopt},
        {"auto write, a stray byte before two copies", EchoMode::Auto, kWrite,
         {{0ms, {0x00}}, {1ms, Join(kWrite, kWrite)}}, kWrite, EchoFinding::Removed, true, {{0x00}}},
        {"auto write at station 0, a stray 00 before a lone copy", EchoMode::Auto, kWriteAt0,
         {{0ms, {0x00}}, {1ms, kWriteAt0}}, Join({0x00}, kWriteAt0), EchoFinding::SoleCopy, std::nullopt},
    };
    for (const Case& c : cases) {
        Adapter a(c.mode);
        a.send(c.request, c.arrivals);
        EXPECT_EQ(BytesToHex(a.readFor(300ms)), BytesToHex(c.expectRead)) << c.label;
        EXPECT_EQ(a.link->echoFinding(), c.expectFinding) << c.label;
        EXPECT_EQ(a.link->echoes(), c.expectEchoes) << c.label;
        EXPECT_EQ(a.link->takeDropped(), c.expectDropped) << c.label;
    }
}

// Decided once per port: the next exchanges are treated by the decision, a write's
// single copy included.
TEST(EchoLink, AutoKeepsItsDecisionForLaterExchanges)
{
    Adapter echoing(EchoMode::Auto);
    echoing.send(kRead, {{0ms, kRead}, {12ms, kReadReply}});
    ASSERT_EQ(echoing.readFor(300ms), kReadReply);
    echoing.send(kWrite, {{16ms, kWrite}}); // echo, no module
    EXPECT_TRUE(echoing.readFor(300ms).empty());
    EXPECT_EQ(echoing.link->echoFinding(), EchoFinding::Removed);
    echoing.send(kRead, {}); // now the echo is due
    EXPECT_TRUE(echoing.readFor(300ms).empty());
    EXPECT_EQ(echoing.link->echoFinding(), EchoFinding::Due);

    Adapter plain(EchoMode::Auto);
    plain.send(kRead, {{10ms, kReadReply}});
    ASSERT_EQ(plain.readFor(300ms), kReadReply);
    plain.send(kWrite, {{10ms, kWrite}}); // the module's confirmation
    EXPECT_EQ(plain.readFor(300ms), kWrite);
    EXPECT_EQ(plain.link->echoFinding(), EchoFinding::None);
    EXPECT_EQ(plain.link->echoes(), false);
}

// A write's lone copy is held a few character times at the line's rate, counted from
// the arrival of its last byte, to see whether a second copy follows it.
TEST(EchoLink, ALoneCopyIsPassedOnAFewCharacterTimesAfterItsLastByte)
{
    const std::int32_t rates[] = {1200, 9600, 115200};
    for (const std::int32_t baud : rates) {
        Adapter a(EchoMode::Auto);
        LineSettings line;
        line.baudRate = baud;
        ASSERT_TRUE(a.link->applyLine(line));
        a.send(kWrite, {{16ms, kWrite}});
        ByteArray got;
        ASSERT_EQ(a.link->read(got, 300ms), LinkRead::Bytes) << baud;
        EXPECT_EQ(got, kWrite) << baud;
        const auto heldFor = a.clock.elapsed() - 16ms;
        EXPECT_GT(heldFor, line.characterTime()) << baud;
        EXPECT_LE(heldFor, line.characterTime() * 5) << baud;
    }
}

// The window reads without waiting, every 50 ms, and ends a reply after 100 ms of
// silence. Bytes held as a possible echo come out at the next poll.
TEST(EchoLink, PolledWithoutWaitingHeldBytesComeOutAtTheNextPoll)
{
    Adapter a(EchoMode::Auto);
    a.send(kWrite, {{16ms, kWrite}}); // a copy alone: taken as the reply, as before
    const Adapter::Polled alone = a.poll(10);
    EXPECT_EQ(alone.got, kWrite);
    EXPECT_EQ(a.link->echoFinding(), EchoFinding::SoleCopy);
    // Read at the 50 ms poll and held for a few character times: the next poll hands it over.
    EXPECT_EQ(alone.firstAt, 100ms);

    // The echo and the module's answer read by two polls in a row are told apart.
    Adapter answered(EchoMode::Auto);
    answered.send(kWrite, {{16ms, kWrite}, {60ms, kWrite}});
    EXPECT_EQ(answered.poll(4).got, kWrite);
    EXPECT_EQ(answered.link->echoFinding(), EchoFinding::Removed);

    Adapter echoing(EchoMode::On);
    echoing.send(kRead, {{0ms, kRead}, {60ms, kReadReply}});
    EXPECT_EQ(echoing.poll(4).got, kReadReply);
}

// A device that goes away is said at once, whatever is being looked for.
TEST(EchoLink, ADeviceThatGoesAwayIsPassedOn)
{
    Adapter a(EchoMode::On);
    a.send(kRead, {{0ms, Part(kRead, 0, 3)}});
    a.line->goneIn(5ms);
    ByteArray got;
    EXPECT_EQ(a.link->read(got, 300ms), LinkRead::Gone);
    EXPECT_TRUE(a.link->gone());
}

} // namespace
