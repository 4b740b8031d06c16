#pragma once
// A serial library for tests. The test says which port numbers open and which refuse
// their settings, and which bytes arrive at which virtual times; the fake records
// every write with the write time-out in force during it.

#include "VirtualClock.h"
#include "codec/FrameCodec.h"
#include "platform/SerialLibrary.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class FakeSerialLibrary : public SerialLibrary {
public:
    struct Write {
        std::int32_t port = 0;
        ByteArray bytes;
        std::uint64_t at = 0;               // virtual time of the write
        std::int32_t writeTimeoutMs = 0;    // the time-out in force during the write
        std::int32_t baud = 0;              // the rate in force during the write
    };
    struct PortState {
        bool open = false;
        std::int32_t baudCode = -1;
        std::int32_t lineMode = -1;
        std::int32_t flowMode = -1;
        std::int32_t dtr = -1;
        std::int32_t rts = -1;
        std::int32_t writeTimeoutMs = 500;
        std::vector<std::int32_t> writeTimeoutHistory; // every value set, in order
    };

    explicit FakeSerialLibrary(VirtualClock& clock) : clock_(clock) {}

    // Test set-up.
    void addPort(std::int32_t port) { openable_.insert(port); }
    void refuseSettings(std::int32_t port) { refusing_.insert(port); }
    void setBusy(std::int32_t port, bool busy) { if (busy) busy_.insert(port); else busy_.erase(port); }
    // The device goes away, as a pulled adapter does: the port no longer opens, and if
    // it is open, every call on it gives kDeviceGone until it is closed. addPort brings
    // the device back.
    void pull(std::int32_t port);
    // The device goes away as the next frame is written to it: that write gives
    // kDeviceGone.
    void pullAtNextWrite(std::int32_t port) { pullAtNextWrite_.insert(port); }
    // Bytes that arrive on the port at a virtual time (elapsed ms); bytes that arrive
    // while the port is closed are lost, as on a real line.
    void arriveAt(std::int32_t port, std::uint64_t at, const ByteArray& bytes);
    void arriveIn(std::int32_t port, std::int64_t delayMs, const ByteArray& bytes);
    // Called after every write: a test's stand-in for the module.
    std::function<void(std::int32_t port, const ByteArray& bytes)> onWrite;

    // What happened.
    const std::vector<Write>& writes() const { return writes_; }
    void clearWrites() { writes_.clear(); }
    const PortState& state(std::int32_t port) { return ports_[port]; }
    std::int32_t openCalls() const { return openCalls_; }
    std::int32_t rateOf(std::int32_t port);

    std::int32_t sio_open(std::int32_t port) override;
    std::int32_t sio_close(std::int32_t port) override;
    std::int32_t sio_ioctl(std::int32_t port, std::int32_t baudCode, std::int32_t lineMode) override;
    std::int32_t sio_flowctrl(std::int32_t port, std::int32_t flowMode) override;
    std::int32_t sio_DTR(std::int32_t port, std::int32_t level) override;
    std::int32_t sio_RTS(std::int32_t port, std::int32_t level) override;
    std::int32_t sio_getbaud(std::int32_t port) override;
    std::int32_t sio_GetWriteTimeouts(std::int32_t port, std::int32_t& milliseconds) override;
    std::int32_t sio_SetWriteTimeouts(std::int32_t port, std::int32_t milliseconds) override;
    std::int32_t sio_write(std::int32_t port, const std::uint8_t* data, std::int32_t count) override;
    std::int32_t sio_read(std::int32_t port, std::uint8_t* buffer, std::int32_t maxCount) override;
    std::string devicePath(std::int32_t port) override;
    // The port's adapter is found to echo, as the link layer would find it.
    void findEcho(std::int32_t port) { echoFound_.insert(port); }
    bool echoNewlyFound(std::int32_t port) override { return echoFound_.erase(port) > 0; }
    // All that came back after the port's last write was one copy of it, as the link
    // layer finds it while the echo is not known; until the next write.
    void findSoleCopy(std::int32_t port) { soleCopy_.insert(port); }
    bool soleCopyCame(std::int32_t port) override { return soleCopy_.count(port) > 0; }

private:
    std::set<std::int32_t> echoFound_; // found, not yet told
    std::set<std::int32_t> soleCopy_;  // since the last write
    struct Arrival {
        std::uint64_t at;
        ByteArray bytes;
    };
    bool isOpen(std::int32_t port) const;
    // kDeviceGone for an open port whose device was pulled, else kNotOpen.
    std::int32_t refusal(std::int32_t port) const;

    VirtualClock& clock_;
    std::set<std::int32_t> openable_;
    std::set<std::int32_t> refusing_;
    std::set<std::int32_t> busy_;
    std::set<std::int32_t> gone_; // open, but pulled
    std::set<std::int32_t> pullAtNextWrite_;
    std::map<std::int32_t, PortState> ports_;
    std::map<std::int32_t, std::vector<Arrival>> arrivals_;
    std::vector<Write> writes_;
    std::int32_t openCalls_ = 0;
};
