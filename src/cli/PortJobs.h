#pragma once
// The one skeleton of the subcommands that work on every port at once (read, scan,
// watch, detect, apply --fleet): a job per port, each on a thread of its own, since
// each port is a bus of its own; one progress display for the run; the one place a
// job asks for Ctrl-C; and each port's result kept in the order the ports were given,
// for the subcommand to say once every job has ended. Plain C++ over the Console.

#include "Cli.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class PortRunner;

// A job's view of its port and of the run it is part of.
class PortJob {
public:
    PortJob(PortRunner& run, std::size_t index) : run_(run), index_(index) {}

    std::size_t index() const { return index_; }
    const std::string& port() const;

    // Ctrl-C was pressed: the job stops after the exchange it is in.
    bool interrupted() const;
    // The run is over for every port (detect: another port found the module).
    void endRun();
    bool runEnded() const;

    // The run's bar ("scan [####....] 12/247"): this port did a step, or passes over
    // the steps it has left (it did not open, or it has nothing more to try).
    void stepDone();
    void passOverTheRest();
    // This port's own progress line, one line a port (apply --fleet).
    void show(const std::string& text);

    // The port at the options' line with its master. Nothing when it does not open:
    // that is then the port's failure, and its steps are passed over.
    std::optional<Bus> open(const CommonOptions& options);

    // Why this port's work ended early: it did not open, or the device went away.
    std::optional<Failure> failure;

private:
    PortRunner& run_;
    std::size_t index_ = 0;
    std::size_t steps_ = 0; // the steps this port has counted on the bar
};

// What one port's job left: its result, and its failure when it ended early.
template <typename Result>
struct PortResult {
    std::string port;
    std::optional<Failure> failure;
    Result result{};
};

class PortRunner {
public:
    PortRunner(CliEnv& env, std::vector<std::string> ports) : env_(env), ports_(std::move(ports)) {}

    // A bar over the run, each port taking this many steps; none unless asked.
    void countSteps(std::string label, std::size_t stepsPerPort);

    // Runs the job on every port at once and returns when all have ended, the
    // progress display closed; the results in the ports' order.
    template <typename Result>
    std::vector<PortResult<Result>> run(const std::function<Result(PortJob&)>& job)
    {
        std::vector<PortResult<Result>> results(ports_.size());
        runJobs([&](PortJob& portJob) {
            PortResult<Result>& slot = results[portJob.index()];
            slot.port = portJob.port();
            slot.result = job(portJob);
            slot.failure = std::move(portJob.failure);
        });
        return results;
    }

private:
    friend class PortJob;

    void runJobs(const std::function<void(PortJob&)>& job);
    void count(std::size_t steps);

    CliEnv& env_;
    std::vector<std::string> ports_;
    std::string label_;
    std::size_t stepsPerPort_ = 0;
    std::atomic<std::size_t> done_{0};
    std::atomic<bool> ended_{false};
};
