/*
 * Runs one job per port in parallel and lets each job report progress, failure and the end of the
 * run to a shared runner. A PortJob holds only its runner and its index. The port list, the step
 * counts and the ended flag live in PortRunner, where the counter and the flag are atomic because
 * jobs on different threads update them. passOverTheRest tops a port up to its share of steps, so
 * the bar's total is reached even when a port stops early or never opens.
 */
#include "PortJobs.h"

#include "platform/os/DescriptorLimit.h"

namespace {

// A port's connection or device, and what its thread and its waits take: measured at
// 2 on Linux (tools/bench/run-scale-benchmark.sh: 26 at 8 ports, 50 at 20), with room.
// The process's own files (standard streams, the record file, Qt's) are the rest.
constexpr std::size_t kDescriptorsPerPort = 4;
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

bool PortRunner::interrupted() const
{
    return env_.console.interrupted();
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
    // Adds only what is left of this port's share: with 10 steps per port and 3 done, 7 are added,
    // and a port past its share adds none.
    const std::size_t rest = run_.stepsPerPort_ > steps_ ? run_.stepsPerPort_ - steps_ : 0;
    steps_ += rest;
    run_.count(rest);
}

void PortJob::show(const std::string& text)
{
    run_.env_.output.portProgress(index_, run_.ports_.size(), text);
}

std::optional<Bus> PortJob::open(const CommonOptions& options)
{
    return open(options, LineOf(options));
}

std::optional<Bus> PortJob::open(const CommonOptions& options, const LinkLine& line)
{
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
    // The atomic add returns the new total, so steps counted at once from different threads each
    // show a distinct count. No bar is drawn until countSteps has given a label.
    const std::size_t done = done_ += steps;
    if (!label_.empty())
        env_.output.progress(label_, done, stepsPerPort_ * ports_.size());
}

void PortRunner::runJobs(const std::function<void(PortJob&)>& job)
{
    std::vector<std::function<void()>> jobs;
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        // The index is copied into each lambda, so each job builds its own PortJob for its own
        // port.
        jobs.push_back([&, i] {
            PortJob portJob(*this, i);
            job(portJob);
        });
    }
    env_.console.runInParallel(jobs);
    env_.output.endProgress();
}

ExitCode RunOnFirstPort(CliEnv& env, const CommonOptions& options, const std::function<ExitCode(PortJob&, Bus&)>& job)
{
    PortRunner runner(env, {PortsOf(options).front()});
    const auto ran = runner.run<ExitCode>([&](PortJob& portJob) {
        auto bus = portJob.open(options);
        // A port that does not open makes the job return Ok, and the failure kept on the job
        // decides the exit code below.
        return bus ? job(portJob, *bus) : ExitCode::Ok;
    });
    if (const auto& failure = ran.front().failure) {
        env.output.error(failure->message);
        return failure->code;
    }
    return ran.front().result;
}

bool DescriptorsSuffice(CliEnv& env, std::size_t ports)
{
    const std::optional<std::size_t> limit = RaiseDescriptorLimit();
    // For example, 20 ports need 20*4+64 = 144 descriptors; when the limit cannot be learned, the
    // run goes ahead.
    const std::size_t needed = ports * kDescriptorsPerPort + kDescriptorsOfTheProcess;
    if (!limit || *limit >= needed)
        return true;
    env.output.error(std::to_string(ports) + " ports at once take about " + std::to_string(needed) +
                     " descriptors, and this system lets the tool have " + std::to_string(*limit) +
                     ": raise the hard limit (ulimit -Hn, limits.conf) or split the ports over several runs");
    return false;
}
