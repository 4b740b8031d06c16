// The worker: a job runs on a thread of its own, what it tells reaches the window's
// thread in the order told, and Cancel stops it after the exchange in progress.

#include "FakeConsole.h"
#include "GatedBus.h"
#include "assistant/EventRelay.h"
#include "assistant/Worker.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using fake_bus::FakeBus;
using fake_bus::FakeModule;

// Three modules on one port, at 1, 2 and 5.
std::vector<FakeModule> ThreeModules()
{
    std::vector<FakeModule> modules(3);
    modules[1].address = 2;
    modules[2].address = 5;
    return modules;
}

BusOptions FakePort()
{
    BusOptions options;
    options.ports = {"/dev/fake0"};
    options.retries = 0; // one request an address
    return options;
}

// What the window's thread heard, and on which thread.
struct Heard {
    explicit Heard(EventRelay& relay)
    {
        QObject::connect(&relay, &EventRelay::asked, &relay, [this](const QString&, int address) {
            asked.push_back(address);
            onWindowThread = onWindowThread && QThread::currentThread() == qApp->thread();
        });
        QObject::connect(&relay, &EventRelay::found, &relay, [this](const QString&, const ScanStation& station) {
            found.push_back(station.address);
            onWindowThread = onWindowThread && QThread::currentThread() == qApp->thread();
        });
        QObject::connect(&relay, &EventRelay::progressed, &relay, [this](const QString&, qulonglong done, qulonglong) {
            progress.push_back(static_cast<int>(done));
        });
    }
    std::vector<int> asked;
    std::vector<int> found;
    std::vector<int> progress;
    bool onWindowThread = true;
};

struct ScanOnWorker {
    ~ScanOnWorker() { gated.openUp(); }

    FakeClock clock;
    std::vector<FakeModule> modules = ThreeModules();
    FakeBus bus{clock, modules};
    GatedBus gated{bus};
    FakeConsole console;
    EventRelay relay;
    Worker worker;
    ScanResult result;
    QThread* jobThread = nullptr;

    void start(LinkOpener& links, ScanSettings settings)
    {
        ASSERT_TRUE(worker.start([this, &links, settings](const Cancellation& cancel) {
            jobThread = QThread::currentThread();
            const SessionEnv env{links, clock, console, cancel, relay};
            result = Scan(env, FakePort(), settings, relay);
        }));
    }
};

TEST(AssistantWorker, AJobsEventsReachTheWindowThreadInTheOrderTold)
{
    ScanOnWorker run;
    Heard heard(run.relay);
    QSignalSpy finished(&run.worker, &Worker::finished);
    run.start(run.bus, ScanSettings{1, 6});
    EXPECT_TRUE(run.worker.busy());
    ASSERT_TRUE(finished.wait(10000));

    EXPECT_FALSE(run.worker.busy());
    EXPECT_NE(run.jobThread, qApp->thread());
    EXPECT_TRUE(heard.onWindowThread);
    EXPECT_EQ(heard.asked, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(heard.found, (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(heard.progress, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(run.result.ports.size(), 1u);
    EXPECT_EQ(run.result.ports[0].result.size(), 3u);
}

TEST(AssistantWorker, TakesOneJobAtATime)
{
    ScanOnWorker run;
    GatedBus& gated = run.gated;
    QSignalSpy finished(&run.worker, &Worker::finished);
    run.start(gated, ScanSettings{1, 1});
    EXPECT_FALSE(run.worker.start([](const Cancellation&) { ADD_FAILURE() << "a second job ran"; }));
    gated.gate.release();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.size(), 1);
}

TEST(AssistantWorker, CancelStopsTheJobAfterTheExchangeInProgress)
{
    ScanOnWorker run;
    GatedBus& gated = run.gated;
    Heard heard(run.relay);
    QSignalSpy finished(&run.worker, &Worker::finished);
    run.start(gated, ScanSettings{1, 247});

    gated.gate.release(3);
    QTRY_COMPARE_WITH_TIMEOUT(gated.waiting.load(), 4, 10000); // the fourth request is on its way
    run.worker.cancel();
    gated.gate.release(); // the fourth exchange ends; no fifth is sent
    ASSERT_TRUE(finished.wait(10000));

    EXPECT_EQ(run.bus.heard.size(), 4u);
    EXPECT_EQ(gated.waiting.load(), 4);
    EXPECT_EQ(heard.asked, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(heard.found, (std::vector<int>{1, 2}));
    EXPECT_TRUE(run.worker.cancelRequested());

    // The next job has a cancellation of its own.
    run.start(run.bus, ScanSettings{5, 5});
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(run.worker.cancelRequested());
    EXPECT_EQ(run.result.ports[0].result.size(), 1u);
}

// An idle job (a page's refresh) leaves the worker free: a job started meanwhile is not
// refused, asks the idle job to end, and runs once it has returned, never beside it.
TEST(AssistantWorker, AJobStartedDuringAnIdleJobEndsItAndRunsAfterIt)
{
    Worker worker;
    QSemaphore idleStarted;
    QSemaphore idleMayAsk;
    std::atomic<bool> idleSawCancel{false};
    std::atomic<bool> jobRanAfterIdle{false};
    std::atomic<bool> idleReturned{false};
    bool doneRan = false;
    ASSERT_TRUE(worker.startIdle(
        [&](const Cancellation& cancel) {
            idleStarted.release();
            idleMayAsk.acquire();
            idleSawCancel = cancel.requested();
            idleReturned = true;
        },
        [&] { doneRan = true; }));
    EXPECT_TRUE(worker.idleRunning());
    EXPECT_FALSE(worker.busy());
    EXPECT_FALSE(worker.startIdle([](const Cancellation&) {}, [] {})); // one at a time
    idleStarted.acquire();

    QSignalSpy finished(&worker, &Worker::finished);
    ASSERT_TRUE(worker.start([&](const Cancellation&) { jobRanAfterIdle = idleReturned.load(); }));
    EXPECT_FALSE(worker.startIdle([](const Cancellation&) {}, [] {})); // not while a job runs
    idleMayAsk.release();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(idleSawCancel);
    EXPECT_TRUE(jobRanAfterIdle);
    EXPECT_TRUE(doneRan);
    EXPECT_FALSE(worker.idleRunning());
    EXPECT_FALSE(worker.busy());
}

} // namespace
