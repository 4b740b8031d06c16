/*
 * Backs each port's job with its run: a PortJob holds only a reference to its PortRunner and an
 * index, and reaches the run's ports, cancellation, end flag and step counter through it. runJobs
 * gives every port its own PortJob on a parallel task, so the shared step counter and end flag are
 * atomics. The progress display is closed only after the parallel run returns. DescriptorShortage
 * sizes a run before it starts.
 */
#include "PortJobs.h"

#include "platform/os/DescriptorLimit.h"

namespace {

// A port's connection or device, and what its thread and its waits take: measured at
// 2 on Linux (tools/bench/run-scale-benchmark.sh: 26 at 8 ports, 50 at 20), with room.
// The process's own files (standard streams, the record file, Qt's) are the rest.
constexpr std::size_t kDescriptorsPerPort = 4;
// Added once, however many ports there are: 20 ports need 20 × 4 + 64 = 144 descriptors.
constexpr std::size_t kDescriptorsOfTheProcess = 64;

} // namespace

const std::string& PortJob::port() const
{
    return run_.ports_[index_];
}

bool PortJob::interrupted() const
{
    return run_.interrupted();
}

const Cancellation& PortJob::cancellation() const
{
    return run_.env_.cancellation;
}

bool PortRunner::interrupted() const
{
    return env_.cancellation.requested();
}

void PortJob::endRun()
{
    run_.ended_ = true;
}

bool PortJob::runEnded() const
{
    return run_.ended_;
}

void PortJob::stepDone()
{
    ++steps_;
    run_.count(1);
}

void PortJob::passOverTheRest()
{
    // Guarded so that a port which already counted its full share adds nothing instead of wrapping
    // around: with 10 steps per port and 3 done, 7 are counted; with 12 done, none.
    const std::size_t rest = run_.stepsPerPort_ > steps_ ? run_.stepsPerPort_ - steps_ : 0;
    steps_ += rest;
    run_.count(rest);
}

std::optional<Bus> PortJob::open(const BusOptions& options)
{
    return open(options, LineOf(options));
}

std::optional<Bus> PortJob::open(const BusOptions& options, const LinkLine& line)
{
    // A failed opening becomes the job's failure and fills this port's share of the bar, so the
    // run's total still reaches its end.
    auto opened = OpenBus(run_.env_, options, port(), line);
    if (auto* problem = std::get_if<Failure>(&opened)) {
        failure = *problem;
        passOverTheRest();
        return std::nullopt;
    }
    return std::move(std::get<Bus>(opened));
}

void PortRunner::countSteps(std::string label, std::size_t stepsPerPort)
{
    label_ = std::move(label);
    stepsPerPort_ = stepsPerPort;
}

void PortRunner::count(std::size_t steps)
{
    // The sum the atomic add returns is the one reported, so each of several concurrent jobs
    // reports a count that includes its own step; the bar's end is steps per port times ports, 10
    // × 3 = 30 for three ports.
    const std::size_t done = done_ += steps;
    if (!label_.empty())
        env_.events.progress(label_, done, stepsPerPort_ * ports_.size());
}

void PortRunner::runJobs(const std::function<void(PortJob&)>& job)
{
    std::vector<std::function<void()>> jobs;
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        // i is copied into each task so every job gets its own port; the job and the runner are
        // taken by reference.
        jobs.push_back([&, i] {
            PortJob portJob(*this, i);
            job(portJob);
        });
    }
    env_.console.runInParallel(jobs);
    env_.events.endProgress();
}

std::optional<Failure> DescriptorShortage(std::size_t ports)
{
    const std::optional<std::size_t> limit = RaiseDescriptorLimit();
    const std::size_t needed = ports * kDescriptorsPerPort + kDescriptorsOfTheProcess;
    // An unknown limit is not treated as a shortage.
    if (!limit || *limit >= needed)
        return std::nullopt;
    return Failure{FailureKind::Refused,
                   std::to_string(ports) + " ports at once take about " + std::to_string(needed) +
                       " descriptors, and this system lets the tool have " + std::to_string(*limit) +
                       ": raise the hard limit (ulimit -Hn, limits.conf) or split the ports over several runs"};
}
