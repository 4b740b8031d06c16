// The per-port job runner on a fake bus: results in the order the ports were given
// whatever order the jobs end in, a port that does not open as that port's failure,
// one bar over every port's steps, a run one port ends for all, and Ctrl-C asked
// through the job.

#include "FakeBus.h"
#include "session/PortJobs.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace fake_bus;

// Jobs in the reverse of the ports' order: a runner that kept results as jobs end
// would give them backwards.
class Backwards : public FakeConsole {
public:
    void runInParallel(const std::vector<std::function<void()>>& jobs) override
    {
        for (auto job = jobs.rbegin(); job != jobs.rend(); ++job)
            (*job)();
    }
};

// A bus on which one port is missing; it keeps the rates ports are opened at. An
// adapter may be pulled a while after it was opened.
class BusWithAGap : public FakeBus {
public:
    using FakeBus::FakeBus;
    std::vector<std::int32_t> rates;
    std::optional<microseconds> pulledAfterOpen;

    LinkOpening open(const std::string& port, const LinkLine& line) override
    {
        rates.push_back(line.baud);
        if (port == "/dev/missing")
            return {nullptr, LinkOpenError::NoSuchPort, port + ": no such device"};
        LinkOpening opening = FakeBus::open(port, line);
        if (pulledAfterOpen)
            static_cast<FakeLink&>(*opening.link).goneIn(*pulledAfterOpen);
        return opening;
    }
};

class PortJobsTest : public ::testing::Test {
protected:
    FakeClock clock;
    std::vector<FakeModule> modules = TwoModules();

    static std::vector<FakeModule> TwoModules()
    {
        std::vector<FakeModule> two(2);
        two[1].port = "/dev/fake1";
        return two;
    }
    BusWithAGap bus{clock, modules};
    Backwards console;
    std::ostringstream out;
    std::ostringstream err;
    Output output{out, err, false, true}; // progress shown, as on a terminal
    CliEnv env{bus, clock, console, output};
    CommonOptions options;
};

TEST_F(PortJobsTest, ResultsComeInThePortsOrderAndAPortThatDoesNotOpenIsItsFailure)
{
    std::vector<std::string> ranIn;
    PortRunner runner(env.session(), {"/dev/fake0", "/dev/missing", "/dev/fake1"});
    const auto results = runner.run<std::string>([&](PortJob& job) -> std::string {
        ranIn.push_back(job.port());
        auto bus = job.open(options);
        if (!bus)
            return "unopened";
        const Exchange x = bus->master->transact(AppendCRC({1, 0x03, 0x00, 0x00, 0x00, 0x01}));
        return job.port() + " " + x.describe();
    });

    EXPECT_EQ(ranIn, (std::vector<std::string>{"/dev/fake1", "/dev/missing", "/dev/fake0"}));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].port, "/dev/fake0");
    EXPECT_EQ(results[0].result.rfind("/dev/fake0 ", 0), 0u) << results[0].result;
    EXPECT_FALSE(results[0].failure);
    EXPECT_EQ(results[1].port, "/dev/missing");
    EXPECT_EQ(results[1].result, "unopened");
    ASSERT_TRUE(results[1].failure);
    EXPECT_EQ(results[1].failure->kind, FailureKind::Port);
    EXPECT_EQ(results[1].failure->message, "/dev/missing: no such device");
    EXPECT_EQ(results[2].result.rfind("/dev/fake1 ", 0), 0u) << results[2].result;
}

TEST_F(PortJobsTest, OneBarCountsEveryPortsStepsThosePassedOverToo)
{
    PortRunner runner(env.session(), {"/dev/fake0", "/dev/missing", "/dev/fake1"});
    runner.countSteps("scan", 4);
    runner.run<int>([&](PortJob& job) {
        if (!job.open(options))
            return 0; // its 4 steps passed over
        job.stepDone();
        if (job.port() == "/dev/fake1")
            job.passOverTheRest(); // its last 3 steps
        else
            for (int step = 0; step < 3; ++step)
                job.stepDone();
        return 0;
    });
    const std::string bars = err.str();
    EXPECT_NE(bars.find("scan [##########....................] 4/12"), std::string::npos) << bars;
    // The run's end closes the bar with a line break.
    EXPECT_EQ(bars.substr(bars.rfind('\r')), "\rscan [##############################] 12/12\n");
}

TEST_F(PortJobsTest, WithoutStepsNoBarIsDrawn)
{
    PortRunner runner(env.session(), {"/dev/fake0"});
    runner.run<int>([&](PortJob& job) {
        job.stepDone();
        job.passOverTheRest();
        return 0;
    });
    EXPECT_EQ(err.str(), "");
}

TEST_F(PortJobsTest, APortThatEndsTheRunEndsItForEveryPortAndCtrlCIsAskedThroughTheJob)
{
    PortRunner runner(env.session(), {"/dev/fake0", "/dev/fake1"});
    const auto seen = runner.run<bool>([&](PortJob& job) {
        const bool endedBefore = job.runEnded();
        job.endRun();
        return endedBefore;
    });
    // Backwards: the second port's job ran first and ended the run for the first.
    EXPECT_FALSE(seen[1].result);
    EXPECT_TRUE(seen[0].result);

    for (const bool pressed : {false, true}) {
        console.ctrlC = pressed;
        PortRunner again(env.session(), {"/dev/fake0"});
        EXPECT_EQ(again.run<bool>([](PortJob& job) { return job.interrupted(); })[0].result, pressed);
    }
}

// The subcommands over the runner: what each port said, in the ports' order.
TEST_F(PortJobsTest, ReadAndScanSayEachPortInTheOrderGiven)
{
    Output tables{out, err, false, false};
    CliEnv env{bus, clock, console, tables};
    options.ports = {"/dev/fake0", "/dev/missing", "/dev/fake1"};
    ASSERT_EQ(RunRead(env, options, {"upper"}, true), ExitCode::Port);
    const std::string table = out.str();
    const auto fake0 = table.find("/dev/fake0");
    const auto fake1 = table.find("/dev/fake1");
    ASSERT_NE(fake0, std::string::npos) << table;
    ASSERT_NE(fake1, std::string::npos) << table;
    EXPECT_LT(fake0, fake1) << table;
    EXPECT_EQ(table.find("/dev/missing"), std::string::npos) << table;
    EXPECT_NE(err.str().find("/dev/missing: no such device"), std::string::npos) << err.str();

    out.str("");
    ASSERT_EQ(RunScan(env, options, ScanOptions{1, 2}), ExitCode::Port);
    EXPECT_EQ(out.str(), "port        address  id\n"
                         "/dev/fake0  1        0\n"
                         "/dev/fake1  1        0\n")
        << out.str();
}

// detect: every rate a PC can set, once, the likeliest first, on a port opened once
// (no other program can take it between two rates); a port that does not open is
// said only once every port is done.
TEST_F(PortJobsTest, DetectTriesEveryRateAPcCanSetOnceTheLikeliestFirst)
{
    modules.clear();
    options.ports = {"/dev/fake0", "/dev/missing"};
    EXPECT_EQ(RunDetect(env, options), ExitCode::NoReply);
    const std::vector<std::int32_t> likeliestFirst{9600, 19200, 115200, 38400, 57600, 4800, 2400, 1200, 600, 300};
    std::vector<std::int32_t> asked;
    for (const Heard& request : bus.heard)
        asked.push_back(request.baud);
    EXPECT_EQ(asked, likeliestFirst);
    EXPECT_EQ(bus.rates, (std::vector<std::int32_t>{9600, 9600})) << "each port opened once, the missing one first";
    EXPECT_NE(err.str().find("\n/dev/missing: no such device\n"
                             "no module answered on /dev/fake0 to /dev/missing at any rate tried\n"),
              std::string::npos)
        << err.str();
}

// An adapter pulled during detection is a port that went away, not a port on which no
// module answered at any rate.
TEST_F(PortJobsTest, DetectSaysAnAdapterPulledMidwayIsGone)
{
    modules.clear();
    options.ports = {"/dev/fake0"};
    bus.pulledAfterOpen = microseconds(200000); // during the second rate's probe
    EXPECT_EQ(RunDetect(env, options), ExitCode::Port);
    EXPECT_NE(err.str().find("/dev/fake0: the device is gone"), std::string::npos) << err.str();
    EXPECT_EQ(bus.rates.size(), 1u);
}

} // namespace
