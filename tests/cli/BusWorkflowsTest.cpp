// scan, watch and detect as a front end drives them, on a fake bus and a virtual clock:
// the events a window would show, each station and round as it comes, and a cancel in
// the middle after which nothing more is sent.

#include "FakeBus.h"
#include "workflow/Detect.h"
#include "workflow/Scan.h"
#include "workflow/Watch.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace fake_bus;
using std::chrono::seconds;

// A front end: keeps what it was told, and may press Cancel on any of it.
class FakeFrontEnd : public SessionEvents, public DetectEvents, public ScanEvents, public WatchEvents {
public:
    // The cancel this front end presses; Env hands it to the workflow, so a cancel set from
    // onEvent is seen by the run that is still going.
    CancelFlag cancel;
    std::function<void()> onEvent; // after each event is kept: the test may cancel there
    // Every event as one line of text, in the order it came; the tests compare the whole list with
    // what a window would show.
    std::vector<std::string> told;
    std::vector<WatchRound> rounds;
    // The done count of the last progress event; progress is kept without going through tell, so
    // onEvent never runs on a progress event.
    std::size_t lastProgress = 0;

    // Pushes straight onto told without calling onEvent: a cancel condition is only checked on the
    // other events.
    void progress(const std::string& label, std::size_t done, std::size_t total) override
    {
        lastProgress = done;
        told.push_back(label + " " + std::to_string(done) + "/" + std::to_string(total));
    }
    void lineTried(const std::string& port, const LinkLine& line, bool answered) override
    {
        tell(port + " " + LineText(line) + (answered ? " answered" : " silent"));
    }
    void found(const DetectFind& find) override { tell(find.port + " found"); }
    void stationAsked(const std::string& port, int address) override
    {
        tell(port + " asked " + std::to_string(address));
    }
    void stationFound(const std::string& port, const ScanStation& station) override
    {
        // A station found without an id shows "-" in its place.
        tell(port + " found " + std::to_string(station.address) + " id " +
             (station.id ? std::to_string(*station.id) : "-"));
    }
    void readFailed(const std::string& port, const Failure& failure) override
    {
        tell(port + " failing: " + failure.message);
    }
    // The round is kept before it is told, so a condition that reads rounds.size() at this event
    // already counts it: a condition of size 2 cancels while the second round is told.
    void round(const WatchRound& round) override
    {
        rounds.push_back(round);
        tell(round.port + " round " + std::to_string(rounds.size()));
    }

private:
    // Keeps the event first and then calls onEvent, so a cancel condition sees this event among
    // those told.
    void tell(const std::string& what)
    {
        told.push_back(what);
        if (onEvent)
            onEvent();
    }
};

// One port, two fake modules on one bus and a virtual clock, and a front end that keeps everything
// it is told.
class BusWorkflowsTest : public ::testing::Test {
protected:
    BusWorkflowsTest()
    {
        // The first module keeps its default address, which the scan finds at 1; the second is
        // moved to 3, so a scan of 1 to 4 meets two silent stations between and after them.
        modules[1].address = 3;
        options.ports = {"/dev/fake0"};
        // No retries: a station that does not answer is asked once, so the told lists and the
        // bus.heard counts have one entry per request.
        options.retries = 0;
    }

    // Each front end brings its own cancel flag and its own events; the bus, clock and console are
    // the fixture's.
    SessionEnv Env(FakeFrontEnd& frontEnd) { return SessionEnv{bus, clock, console, frontEnd.cancel, frontEnd}; }

    // The front end cancels once the condition holds, and notes what the bus had heard.
    void CancelWhen(FakeFrontEnd& frontEnd, const std::function<bool()>& condition)
    {
        // The lambda holds frontEnd by reference, so the front end must outlive the workflow run;
        // the requested() check makes it cancel once and record heardAtCancel once, even as later
        // events come.
        frontEnd.onEvent = [this, &frontEnd, condition] {
            if (!frontEnd.cancel.requested() && condition()) {
                frontEnd.cancel.cancel();
                // What the bus had heard at the moment of the cancel; a test compares it with the
                // final count to show that nothing was sent after.
                heardAtCancel = bus.heard.size();
            }
        };
    }

    // Declared before the bus, as are the modules, so both are built when the bus is constructed
    // from them.
    FakeClock clock;
    std::vector<FakeModule> modules{FakeModule{}, FakeModule{}};
    FakeBus bus{clock, modules};
    OneAtATime console;
    FakeFrontEnd front;
    BusOptions options;
    // Empty until a cancel is pressed; a test asserts it is set before comparing counts.
    std::optional<std::size_t> heardAtCancel;
};

TEST_F(BusWorkflowsTest, AScanTellsEachStationAskedAndFoundAsItGoes)
{
    // Addresses 1 to 4: progress comes before each ask, and a found event follows an ask only
    // where a module answers, at 1 and 3.
    const ScanResult result = Scan(Env(front), options, ScanSettings{1, 4}, front);

    const std::vector<std::string> expected = {
        "scan 1/4",           "/dev/fake0 asked 1", "/dev/fake0 found 1 id 0", "scan 2/4", "/dev/fake0 asked 2",
        "scan 3/4",           "/dev/fake0 asked 3", "/dev/fake0 found 3 id 0", "scan 4/4", "/dev/fake0 asked 4",
    };
    EXPECT_EQ(front.told, expected);
    ASSERT_EQ(result.ports.size(), 1u);
    EXPECT_FALSE(result.ports[0].failure);
    ASSERT_EQ(result.ports[0].result.size(), 2u);
    // The second station found is the module moved to 3.
    EXPECT_EQ(result.ports[0].result[1].address, 3);
    EXPECT_FALSE(result.failure);
}

TEST_F(BusWorkflowsTest, ARangeUpsideDownIsRefusedBeforeAnythingIsAsked)
{
    // The first address is above the last, so there is no address to ask.
    const ScanResult result = Scan(Env(front), options, ScanSettings{10, 5}, front);

    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->kind, FailureKind::Refused);
    EXPECT_EQ(result.failure->message, "the first address, 10, is above the last, 5: no address to ask");
    EXPECT_TRUE(result.ports.empty());
    // Refused before the port is opened: nothing heard, nothing opened.
    EXPECT_TRUE(bus.heard.empty());
    EXPECT_EQ(bus.opens.size(), 0u);
}

TEST_F(BusWorkflowsTest, ACancelInTheMiddleOfAScanSendsNothingMore)
{
    struct Case {
        const char* label;
        std::vector<FakeModule> modules;
        std::function<bool()> cancelWhen;
        std::vector<int> found;
        std::optional<std::string> failure;
    };
    // The first case has one module at the default address and cancels once any request is heard;
    // the second has no module and cancels after five requests, so the failure names the range 1
    // to 5 that was actually asked.
    const std::vector<Case> cases = {
        {"at the first station found", {FakeModule{}}, [&] { return !bus.heard.empty(); }, {1}, std::nullopt},
        {"with no station found: what was asked is said",
         {},
         [&] { return bus.heard.size() == 5; },
         {},
         "no station answered from 1 to 5 at 9600 8N1 (the scan was interrupted)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case sets its own modules and starts with an empty bus and no cancel count.
        modules = c.modules;
        bus.heard.clear();
        heardAtCancel.reset();
        FakeFrontEnd cancelling; // a cancel is once for all
        CancelWhen(cancelling, c.cancelWhen);

        // A full range of 1 to 247, so the cancel comes long before the end.
        const ScanResult result = Scan(Env(cancelling), options, ScanSettings{1, 247}, cancelling);

        // The condition must have held during the run; otherwise the next comparison would mean
        // nothing.
        ASSERT_TRUE(heardAtCancel);
        EXPECT_EQ(bus.heard.size(), *heardAtCancel);
        std::vector<int> found;
        for (const ScanStation& station : result.ports[0].result)
            found.push_back(station.address);
        EXPECT_EQ(found, c.found);
        // Compares the failure message, or its absence, as an optional string.
        EXPECT_EQ(result.failure ? std::optional<std::string>(result.failure->message) : std::nullopt, c.failure);
        // The rest of the scan is passed over: the progress ends whole.
        EXPECT_EQ(cancelling.lastProgress, 247u);
    }
}

TEST_F(BusWorkflowsTest, AWatchTellsEachRoundAnIntervalApartOnTheClock)
{
    WatchSettings settings;
    settings.parameters = {FindParameter("upper"), FindParameter("lower")};
    settings.intervalSeconds = 2;
    settings.count = 3;
    // Taken from the fake clock before the run; with an interval of 2 s, round i is told 2 * i s
    // after it, so the first round comes at once and the third at 4 s.
    const auto started = clock.wallNow();

    const WatchResult result = Watch(Env(front), options, settings, front);

    ASSERT_EQ(front.rounds.size(), 3u);
    for (std::size_t i = 0; i < front.rounds.size(); ++i) {
        EXPECT_EQ(front.rounds[i].time - started, seconds(2 * i)) << "round " << i + 1;
        ASSERT_EQ(front.rounds[i].reads.size(), 2u);
        EXPECT_EQ(front.rounds[i].reads[1].parameter->name, "lower");
        EXPECT_FALSE(front.rounds[i].reads[1].failure);
    }
    const WatchTally& tally = result.ports[0].result;
    EXPECT_EQ(tally.rounds, 3);
    // Three rounds of two parameters: 6 reads, and each read adds one latency.
    EXPECT_EQ(tally.reads, 6);
    EXPECT_EQ(result.latencies.count(), 6);
}

TEST_F(BusWorkflowsTest, AWatchTellsAReadFailingOnceWhileItFailsTheSameWay)
{
    // The first module answers nothing, so every read of it fails the same way.
    modules[0].silent = true;
    WatchSettings settings;
    settings.parameters = {FindParameter("upper")};
    // No interval: the three rounds come one after another.
    settings.intervalSeconds = 0;
    settings.count = 3;

    const WatchResult result = Watch(Env(front), options, settings, front);

    const std::vector<std::string> expected = {
        "/dev/fake0 failing: upper: no reply", "/dev/fake0 round 1", "/dev/fake0 round 2", "/dev/fake0 round 3"};
    // The failure is told once, at the first round; the two later rounds fail the same way and
    // tell only the round.
    EXPECT_EQ(front.told, expected);
    const WatchTally& tally = result.ports[0].result;
    // Each failed read is still counted, and the first is kept with its kind.
    EXPECT_EQ(tally.failures, 3);
    ASSERT_TRUE(tally.firstFailure);
    EXPECT_EQ(tally.firstFailure->kind, FailureKind::NoReply);
    EXPECT_FALSE(tally.gone);
}

// Cancelled while the second round is told: no third round, and nothing sent after.
TEST_F(BusWorkflowsTest, ACancelInTheMiddleOfAWatchSendsNothingMore)
{
    WatchSettings settings;
    settings.parameters = {FindParameter("upper"), FindParameter("lower")};
    settings.intervalSeconds = 1;
    // No round count is set; the cancel, pressed while the second round is told, is what ends this
    // run.
    CancelWhen(front, [&] { return front.rounds.size() == 2; });

    const WatchResult result = Watch(Env(front), options, settings, front);

    ASSERT_TRUE(heardAtCancel);
    EXPECT_EQ(bus.heard.size(), *heardAtCancel);
    // Two rounds of two parameters each: 4 requests.
    EXPECT_EQ(bus.heard.size(), 4u);
    EXPECT_EQ(front.rounds.size(), 2u);
    EXPECT_EQ(result.ports[0].result.rounds, 2);
}

// Behind a serial device server the module is asked for its own line once it answered
// the probe; cancelled in between, it is not asked, and its line is not known.
TEST_F(BusWorkflowsTest, ADetectCancelledOnceTheModuleAnsweredAsksItNothingMore)
{
    modules = {FakeModule{}};
    modules[0].behindDeviceServer = true;
    modules[0].address = 0; // the fake answers its own station only; detect asks station 0
    const DetectSettings settings{{"/dev/fake0"}};

    // An uncancelled run first: the module answers the probe and is then asked for its line, so
    // the bus hears more than one request and the find has a baud.
    const DetectResult told = Detect(Env(front), options, settings, front);
    ASSERT_TRUE(told.find);
    EXPECT_EQ(told.find->line.baud, 9600);
    EXPECT_GT(bus.heard.size(), 1u);
    EXPECT_EQ(front.told.back(), "/dev/fake0 found");

    // Only the second run's requests are counted from here.
    bus.heard.clear();
    FakeFrontEnd cancelling;
    // Cancels as soon as the probe is heard, before the module is asked for its line.
    CancelWhen(cancelling, [&] { return !bus.heard.empty(); });
    const DetectResult cancelled = Detect(Env(cancelling), options, settings, cancelling);
    EXPECT_EQ(bus.heard.size(), 1u);
    ASSERT_TRUE(cancelled.find);
    EXPECT_TRUE(cancelled.find->line.baud.is_null());
    // The probe's answer still gives the id, while the line stays unknown.
    EXPECT_EQ(cancelled.find->id, std::optional<std::uint16_t>(0));
}

// A watch's latencies in memory that does not grow with its length, and percentiles
// within 0.1 % of the exact ones.
TEST(LatencyTally, PercentilesStayCloseAndMemoryStaysBounded)
{
    using std::chrono::microseconds;
    // Each case adds latencies in microseconds and checks the count and one percentile.
    const struct {
        const char* label;
        std::vector<std::int64_t> latencies; // us
        double fraction;
        // The nearest-rank value the percentile is compared with.
        std::int64_t exact; // the nearest rank's
    } cases[] = {
        {"none", {}, 0.5, 0},
        {"below 1.024 ms, exact", {300, 100, 200}, 0.5, 200},
        {"p99 of a hundred", [] {
             std::vector<std::int64_t> v;
             for (int i = 1; i <= 100; ++i)
                 v.push_back(19000 + 10 * i);
             return v;
         }(), 0.99, 19990},
        {"the slowest", {20000, 20500, 300000}, 1.0, 300000},
        {"seconds", {2500000, 4000000}, 0.5, 2500000},
    };
    for (const auto& c : cases) {
        LatencyTally tally;
        for (const std::int64_t us : c.latencies)
            tally.add(microseconds(us));
        EXPECT_EQ(tally.count(), static_cast<std::int64_t>(c.latencies.size())) << c.label;
        const double got = static_cast<double>(tally.percentile(c.fraction).count());
        // The allowed error is 0.1 % of the exact value; for "none" that is 0, so an empty tally
        // must give exactly 0.
        EXPECT_NEAR(got, static_cast<double>(c.exact), static_cast<double>(c.exact) / 1000) << c.label;
    }

    // A shift at --interval 0: millions of reads, a few thousand different latencies.
    LatencyTally shift;
    for (std::int64_t i = 0; i < 2'000'000; ++i)
        shift.add(microseconds(15000 + (i * 7919) % 20000));
    EXPECT_EQ(shift.count(), 2'000'000);
    // Memory counted in buckets, at most 2048 however many latencies are added.
    EXPECT_LE(shift.buckets(), 1024u * 2) << "two powers of two of buckets at most";
    LatencyTally two;
    // Merging the same tally twice doubles every count; the median stays where it was.
    two.merge(shift);
    two.merge(shift);
    EXPECT_EQ(two.count(), 4'000'000);
    EXPECT_EQ(two.percentile(0.5), shift.percentile(0.5));
}

} // namespace
