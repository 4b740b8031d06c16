#pragma once
// The test fake of a link backend (platform/Link.h), on a virtual steady clock. The
// test plays the bus: it hears every write and schedules the bytes that arrive, at
// exact times. A read returns every byte that has arrived by then, moving the clock
// only as far as the first byte it waited for (or the end of its wait). Line settings
// are taken and remembered.

#include "codec/FrameCodec.h"
#include "platform/Clock.h"
#include "platform/Link.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class FakeClock : public Clock {
public:
    std::chrono::steady_clock::time_point steadyNow() override { return steady_; }
    std::chrono::system_clock::time_point wallNow() override
    {
        return wall_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(steady_ - start_);
    }
    void sleepFor(std::chrono::microseconds duration) override { steady_ += duration; }

    void advance(std::chrono::steady_clock::duration by) { steady_ += by; }
    void advanceTo(std::chrono::steady_clock::time_point at) { steady_ = std::max(steady_, at); }
    // Time since the clock was made.
    std::chrono::microseconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(steady_ - start_);
    }

private:
    const std::chrono::steady_clock::time_point start_{std::chrono::hours(1)};
    std::chrono::steady_clock::time_point steady_ = start_;
    // 2026-01-02T03:04:05Z, so that timestamps in tests are known.
    const std::chrono::system_clock::time_point wall_{std::chrono::seconds(1767323045)};
};

class FakeLink : public Link {
public:
    explicit FakeLink(FakeClock& clock, std::string where = "/dev/fake0") : clock_(clock), where_(std::move(where)) {}

    // Bytes that arrive this long from now.
    void arriveIn(std::chrono::microseconds after, const ByteArray& bytes);
    // From this long from now, the device is gone.
    void goneIn(std::chrono::microseconds after);

    // Hears every write, with the clock at the moment of the write.
    std::function<void(const ByteArray& written)> onWrite;

    struct Write {
        ByteArray bytes;
        std::chrono::microseconds at; // clock.elapsed() at the write
    };
    const std::vector<Write>& writes() const { return writes_; }

    LinkWrite send(const std::uint8_t* data, std::size_t count, std::chrono::milliseconds limit) override;
    LinkRead read(ByteArray& into, std::chrono::microseconds wait) override;
    void flush() override;
    bool gone() const override { return goneBy(clock_.steadyNow()); }
    void close() override {}
    bool applyLine(const LineSettings& line) override
    {
        line_ = line;
        return true;
    }
    bool setFlow(FlowControl) override { return true; }
    bool setModemLine(ModemLine, bool) override { return true; }
    std::int32_t baudRate() const override { return line_.baudRate; }
    std::string where() const override { return where_; }
    LinkTraits traits() const override
    {
        LinkTraits traits;
        traits.busRunsAtGivenLine = !behindDeviceServer && !behindGateway;
        traits.pairsReplies = behindGateway;
        traits.bytesTakeLineTime = !virtualPair;
        return traits;
    }

    // The link stands for a serial device server's connection, whose bus runs at a rate
    // of its own.
    bool behindDeviceServer = false;
    // The link stands for a Modbus TCP gateway's connection, which pairs each reply with
    // its request itself.
    bool behindGateway = false;
    // The link stands for a pseudo-terminal, where bytes take no line time.
    bool virtualPair = false;

    // Frames the link drops on its own (a gateway's stray replies), told at the next
    // read's end.
    std::vector<ByteArray> droppedByTheLink;
    std::vector<ByteArray> takeDropped() override
    {
        std::vector<ByteArray> dropped;
        dropped.swap(droppedByTheLink);
        return dropped;
    }

private:
    struct Arrival {
        std::chrono::steady_clock::time_point at;
        ByteArray bytes;
    };
    bool goneBy(std::chrono::steady_clock::time_point at) const { return gone_ && *gone_ <= at; }

    FakeClock& clock_;
    std::string where_;
    LineSettings line_;
    std::vector<Arrival> arrivals_; // in time order
    std::optional<std::chrono::steady_clock::time_point> gone_;
    std::vector<Write> writes_;
};
