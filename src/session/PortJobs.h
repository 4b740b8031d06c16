#pragma once
// The one skeleton of every piece of work that talks to modules: a job per port (read,
// scan, watch, detect, a fleet: every port at once; one module's work: its port), each
// on a thread of its own, since each port is a bus of its own; one count of steps for
// the run's progress; the one place a job asks whether the work was cancelled; and
// each port's result kept in the order the ports were given, for the front end to say
// once every job has ended. Plain C++ over the Console's threads.
//
// Cancelled: a job stops after the exchange it is in (a module session refuses the
// next one), and the front end says what was done.

#include "Bus.h"
#include "Failure.h"
#include "SessionEnv.h"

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

    // The work was cancelled: the job stops after the exchange it is in.
    bool interrupted() const;
    // The same question, for a module session to ask before each exchange.
    const Cancellation& cancellation() const;
    // The run is over for every port (detect: another port found the module).
    void endRun();
    bool runEnded() const;

    // The run's progress ("scan": 12 of 247): this port did a step, or passes over
    // the steps it has left (it did not open, or it has nothing more to try).
    void stepDone();
    void passOverTheRest();

    // The port at the options' line (or the one given) with its master, opened once
    // for the job. Nothing when it does not open: that is then the port's failure,
    // and its steps are passed over.
    std::optional<Bus> open(const BusOptions& options);
    std::optional<Bus> open(const BusOptions& options, const LinkLine& line);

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
    PortRunner(const SessionEnv& env, std::vector<std::string> ports) : env_(env), ports_(std::move(ports)) {}

    // The work was cancelled: the jobs stopped after the exchange each was in.
    bool interrupted() const;
    const SessionEnv& env() const { return env_; }

    // Progress over the run, each port taking this many steps; none unless asked.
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

    SessionEnv env_;
    std::vector<std::string> ports_;
    std::string label_;
    std::size_t stepsPerPort_ = 0;
    std::atomic<std::size_t> done_{0};
    std::atomic<bool> ended_{false};
};

// Nothing when this process may hold what a run on that many ports opens at once
// (raising its own limit on descriptors as far as the system allows); else why not,
// with what it would take. Before a run over many ports (read, scan, watch, detect, a
// fleet), so that a fleet too large for the machine fails whole and at once.
std::optional<Failure> DescriptorShortage(std::size_t ports);
