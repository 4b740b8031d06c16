/*
 * Reads each port's modules in timed rounds and gathers how long the answered reads took into a
 * histogram whose memory stays bounded. Watch hands every port to a PortRunner, and each port's
 * job runs WatchPort. WatchPort opens the bus, reads every parameter each round through a
 * ModuleSession, reports each round and each new failure through the events, and paces the rounds
 * by the clock. The latencies of answered reads all go to one SharedLatencies behind a mutex,
 * which is moved into the result after the runner returns. Each port's counts come back as its own
 * WatchTally.
 */
#include "Watch.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

using std::chrono::microseconds;

// Below this many microseconds each value has a bucket of its own; above it each
// power of two is cut into this many buckets.
constexpr std::uint64_t kExactBelow = 1024;

// Negative latencies count as 0, and values under 1024 us each get their own bucket. A larger
// value is shifted right until it lies in [1024, 2048), which keeps 10 significant bits. For
// example, 3000 us shifts once to 1500, giving bucket 1024 * 2 + 476 = 2524.
std::uint32_t BucketOf(microseconds latency)
{
    const std::uint64_t us = static_cast<std::uint64_t>(std::max<std::int64_t>(latency.count(), 0));
    if (us < kExactBelow)
        return static_cast<std::uint32_t>(us);
    int octave = 0; // us >> octave lies in [1024, 2048)
    while ((us >> octave) >= 2 * kExactBelow)
        ++octave;
    return static_cast<std::uint32_t>(kExactBelow * (octave + 1) + ((us >> octave) - kExactBelow));
}

// The middle of a bucket's values.
microseconds ValueOf(std::uint32_t bucket)
{
    if (bucket < kExactBelow)
        return microseconds(bucket);
    const int octave = static_cast<int>(bucket / kExactBelow) - 1;
    // This reverses BucketOf. Bucket 2524 gives octave 1 and low (1024 + 476) << 1 = 3000, so the
    // bucket holds 3000 and 3001. Half its width, 1, is added, and the result is 3001. At octave 0
    // the half width is 0, so the value is exact.
    const std::uint64_t low = (kExactBelow + bucket % kExactBelow) << octave;
    return microseconds(static_cast<std::int64_t>(low + ((std::uint64_t{1} << octave) >> 1)));
}

} // namespace

void LatencyTally::add(microseconds latency)
{
    // The map gains an entry only for buckets that occur, so memory grows with the spread of
    // latencies, not with their number.
    ++buckets_[BucketOf(latency)];
    ++count_;
}

void LatencyTally::merge(const LatencyTally& other)
{
    // Both tallies bucket the same way, so merging gives what adding every read to one tally would
    // give.
    for (const auto& [bucket, reads] : other.buckets_)
        buckets_[bucket] += reads;
    count_ += other.count_;
}

microseconds LatencyTally::percentile(double fraction) const
{
    if (count_ == 0)
        return microseconds(0);
    // The rank is the nearest rank, clamped to 1..count. With 10 reads, 0.9 gives rank 9, 0 gives
    // rank 1 (the smallest), and anything above 1 gives 10. The map's keys ascend, so the first
    // bucket whose running total reaches the rank holds that read.
    const auto rank = std::max<std::int64_t>(
        1, std::min<std::int64_t>(count_, static_cast<std::int64_t>(std::ceil(fraction * static_cast<double>(count_)))));
    std::int64_t seen = 0;
    for (const auto& [bucket, reads] : buckets_) {
        seen += reads;
        if (seen >= rank)
            return ValueOf(bucket);
    }
    return ValueOf(buckets_.rbegin()->first);
}

namespace {

// The watch's one latency tally, added to by every port's thread.
class SharedLatencies {
public:
    void add(microseconds latency)
    {
        // Every port's job adds here, so each add holds the mutex.
        const std::lock_guard<std::mutex> lock(mutex_);
        tally_.add(latency);
    }
    // This moves the tally out without the mutex; Watch calls it only after runner.run has
    // returned.
    LatencyTally take() { return std::move(tally_); }

private:
    std::mutex mutex_;
    LatencyTally tally_;
};

// Rounds on one port until the count, the cancellation, or a device that is gone.
WatchTally WatchPort(const SessionEnv& env, const BusOptions& options, const WatchSettings& settings,
                     WatchEvents& events, PortJob& job, SharedLatencies& latencies)
{
    WatchTally tally;
    const std::string& port = job.port();
    auto bus = job.open(options);
    if (!bus) {
        events.portFailed(port, *job.failure);
        return tally;
    }
    ModuleSession session(*bus->master, options.address, settings.wideAd, &job.cancellation());
    // The interval is rounded to the nearest whole microsecond, so 0.25 s becomes 250000 us.
    const microseconds interval(static_cast<std::int64_t>(std::llround(settings.intervalSeconds * 1e6)));
    std::optional<std::string> failing; // the failure told last, while reads keep failing so
    auto nextRound = env.clock.steadyNow();
    // With no count, rounds go on until cancellation or a lost device. The count is checked before
    // each round, so a count of 0 reads nothing.
    while (!tally.gone && !job.interrupted() && (!settings.count || tally.rounds < *settings.count)) {
        WatchRound round{job.index(), port, env.clock.wallNow(), {}};
        bool cutShort = false; // by the cancellation: the round is neither told nor counted
        for (const Parameter* p : settings.parameters) {
            ReadOutcome read = session.read(*p);
            // A read stopped by the cancellation ends the round before it counts toward reads,
            // rounds or failures.
            if (read.failure && read.failure->kind == FailureKind::Interrupted) {
                cutShort = true;
                break;
            }
            ++tally.reads;
            if (read.failure) {
                ++tally.failures;
                // Once a Port failure is seen, gone stays set. The rest of this round's parameters
                // are still read, and the loop ends after the round.
                tally.gone = tally.gone || read.failure->kind == FailureKind::Port;
                if (!tally.firstFailure)
                    tally.firstFailure = read.failure;
                // A failure is reported only when its message differs from the failure just before
                // it on this port. An answered read resets failing, so the same failure after a
                // success is reported again.
                if (failing != read.failure->message)
                    events.readFailed(port, *read.failure);
                failing = read.failure->message;
                tally.lastFailure = read.failure;
            } else {
                failing.reset();
                latencies.add(read.exchange.elapsed);
            }
            round.reads.push_back(std::move(read));
        }
        if (cutShort)
            break;
        ++tally.rounds;
        events.round(round);
        // The master keeps a running count of late replies, and the event fires only when that
        // count has grown.
        const std::int64_t late = bus->master->lateReplies();
        if (late > tally.lateReplies) {
            tally.lateReplies = late;
            events.lateReplies(port, late);
        }

        // Rounds start an interval apart; a round that overran starts the next at once.
        nextRound += interval;
        // The wait sleeps in slices of at most 100 ms, so a cancellation ends it within one slice.
        while (!job.interrupted() && env.clock.steadyNow() < nextRound) {
            const auto left = std::chrono::duration_cast<microseconds>(nextRound - env.clock.steadyNow());
            env.clock.sleepFor(std::min<microseconds>(left, std::chrono::milliseconds(100)));
        }
        // After an overrun the schedule restarts from now instead of catching up. With a 1 s
        // interval and a 1.3 s round, the next round starts at once and the one after it 1 s
        // later.
        if (env.clock.steadyNow() > nextRound)
            nextRound = env.clock.steadyNow();
    }
    // The count is read again here so that late replies after the last round, or during a round
    // cut short, are counted.
    tally.lateReplies = bus->master->lateReplies();
    return tally;
}

} // namespace

WatchResult Watch(const SessionEnv& env, const BusOptions& options, const WatchSettings& settings,
                  WatchEvents& events)
{
    const auto started = env.clock.steadyNow();
    PortRunner runner(env, PortsOf(options));
    WatchResult result;
    SharedLatencies latencies;
    result.ports = runner.run<WatchTally>(
        [&](PortJob& job) { return WatchPort(env, options, settings, events, job, latencies); });
    result.latencies = latencies.take();
    // Elapsed spans every port's job, from before the runner is built until it returns.
    result.elapsed = std::chrono::duration_cast<microseconds>(env.clock.steadyNow() - started);
    return result;
}
