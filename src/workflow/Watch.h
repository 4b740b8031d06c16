#pragma once
// Watching modules: their parameters read in rounds, an interval apart, on each port
// at once, until the count of rounds, the run is cancelled, or the device goes away;
// each round told as it comes, and a tally of every port's reads. Plain C++.

#include "module/Parameters.h"
#include "session/Bus.h"
#include "session/Failure.h"
#include "session/ModuleSession.h"
#include "session/PortJobs.h"
#include "session/SessionEnv.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct WatchSettings {
    std::vector<const Parameter*> parameters; // readable ones, read in this order each round
    double intervalSeconds = 1.0;             // from the start of one round to the next
    std::optional<std::int64_t> count;        // rounds on each port; none: until cancelled
    bool wideAd = true;
};

// One round on one port: each parameter's read, in the settings' order.
struct WatchRound {
    std::size_t portIndex = 0;
    std::string port;
    std::chrono::system_clock::time_point time; // when the round began
    std::vector<ReadOutcome> reads;
};

// What a watch tells as it goes, from the thread of the port concerned: a watch runs
// until it is cancelled, and the operator should not wait for its end to hear.
class WatchEvents {
public:
    virtual ~WatchEvents() = default;
    // The port did not open: its watch is over.
    virtual void portFailed(const std::string& /*port*/, const Failure& /*failure*/) {}
    // A read failed otherwise than the one before it on the port: a module that stops
    // answering is heard at once, and not once a round.
    virtual void readFailed(const std::string& /*port*/, const Failure& /*failure*/) {}
    // A round, every read done (a round the cancellation cut short is not told).
    virtual void round(const WatchRound& /*round*/) {}
    // Replies came after their request had timed out: the port's count so far.
    virtual void lateReplies(const std::string& /*port*/, std::int64_t /*total*/) {}
};

// The latencies of a port's answered reads, in memory that does not grow with the
// length of a watch (a shift at --interval 0 is millions of reads): counted by value,
// exactly below 1.024 ms and above it in steps of at most 1/1024 of the value (20 ms
// to within 20 us), so a percentile is within 0.1 % of the exact one.
class LatencyTally {
public:
    void add(std::chrono::microseconds latency);
    void merge(const LatencyTally& other);
    std::int64_t count() const { return count_; }
    std::size_t buckets() const { return buckets_.size(); } // what it keeps
    // The latency at or below which `fraction` (0 to 1) of the reads were answered, by
    // the nearest rank; 0 with no read.
    std::chrono::microseconds percentile(double fraction) const;

private:
    std::map<std::uint32_t, std::int64_t> buckets_; // bucket -> reads
    std::int64_t count_ = 0;
};

// 64 bits on every system: a soak at --interval 0 makes 2^31 reads in weeks, and a
// long is 32 bits on Windows.
struct WatchTally {
    std::int64_t rounds = 0;
    std::int64_t reads = 0;
    std::int64_t failures = 0;
    // Replies that came after their request had timed out, dropped: a module slower
    // than the timeout, whose reads then fail as "no reply".
    std::int64_t lateReplies = 0;
    std::optional<Failure> firstFailure;
    std::optional<Failure> lastFailure;
    bool gone = false; // the rounds ended because the device went away
};

struct WatchResult {
    // Each port's tally, and its failure when it did not open; in the ports' order.
    std::vector<PortResult<WatchTally>> ports;
    // Of every port's answered reads: one tally, not one a port, so that its memory
    // does not grow with the number of buses (each keeps filling its buckets for hours
    // as the odd slow reply comes).
    LatencyTally latencies;
    std::chrono::microseconds elapsed{0};
};

WatchResult Watch(const SessionEnv& env, const BusOptions& options, const WatchSettings& settings,
                  WatchEvents& events);
