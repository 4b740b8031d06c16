// The assistant's window while it works and while it rests, on the machine's own links
// to simulated modules behind device servers (one simulator, four buses of eight):
//
// 1. Apply: a fleet of 32 modules opened on the Commission page, planned and applied
//    with its record. Meanwhile a 5 ms timer on the window's thread notes how late
//    each of its ticks comes: the event loop's stalls, whose 99th percentile is to stay
//    under 20 ms.
// 2. Rest: a module chosen in the scan's table (its parameters read, the page shown),
//    then nothing for a while: the process's CPU time over it (goal: at most 0.5 % of
//    a core) and its memory (goal: at most 80 MB).
//
//   bench_assistant [rest-seconds]     (default 60; offscreen unless QT_QPA_PLATFORM says)
//
// The figures are reported, not judged: they depend on the machine and its load.

#include "SimProcess.h"
#include "assistant/AssistantWindow.h"
#include "assistant/CommissionPanel.h"
#include "assistant/ConnectionPanel.h"
#include "assistant/ParametersPanel.h"
#include "assistant/ScanPanel.h"
#include "assistant/WindowConsole.h"
#include "platform/qt/QtLink.h"
#include "platform/qt/QtSettingsStore.h"
#include "platform/qt/SystemClock.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kBuses = 4;
constexpr int kModulesPerBus = 8;
constexpr int kTickMs = 5;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// VmRSS or VmHWM of this process, in MB.
double MemoryMb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + key.size()) / 1024.0;
    return 0;
}

// How late a steady timer's ticks come on the window's thread, in ms.
class StallMeter {
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double sinceMs = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
            clock_.restart();
            lateMs_.push_back(std::max(0.0, sinceMs - kTickMs));
        });
    }
    void start()
    {
        lateMs_.clear();
        clock_.start();
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double percentile(double share)
    {
        if (lateMs_.empty())
            return 0;
        std::vector<double> sorted = lateMs_;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(share * static_cast<double>(sorted.size())))];
    }
    std::size_t ticks() const { return lateMs_.size(); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    std::vector<double> lateMs_;
};

// Runs the event loop until `signal` of `sender` comes, or `seconds` pass; false then.
template <typename Sender, typename Signal>
bool WaitFor(Sender* sender, Signal signal, int seconds)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    bool timedOut = false;
    QTimer::singleShot(seconds * 1000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    return !timedOut;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string work = "/tmp/velt4410-bench-assistant-" + std::to_string(::getpid());
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(work + "/config")); // not the user's settings
    QApplication app(argc, argv);
    const int restSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    std::string addresses;
    for (int a = 1; a <= kModulesPerBus; ++a)
        addresses += (a > 1 ? "," : "") + std::to_string(a);
    SimProcess sim({"--tcp-count", std::to_string(kBuses), "--address", addresses});
    if (!sim.Ready()) {
        std::fprintf(stderr, "the simulator did not start: %s\n", sim.Error().c_str());
        return 1;
    }
    std::vector<std::string> buses{sim.DevicePath()};
    while (static_cast<int>(buses.size()) < kBuses) {
        const auto line = sim.NextLine();
        if (!line || line->rfind("READY ", 0) != 0) {
            std::fprintf(stderr, "the simulator named fewer buses than asked\n");
            return 1;
        }
        buses.push_back(line->substr(6));
    }
    QDir().mkpath(QString::fromStdString(work));
    {
        std::ofstream profile(work + "/transmitter.ini");
        profile << "sensor = 4~20mA\nupper = 250.0\nlower = -50\noffset = -0.4\nsampling-rate = 90HZ\n";
        std::ofstream fleet(work + "/fleet.ini");
        for (int b = 0; b < kBuses; ++b)
            for (int a = 1; a <= kModulesPerBus; ++a)
                fleet << "[bus" << b + 1 << "/module" << a << "]\nport = " << buses[b] << "\naddress = " << a
                      << "\nprofile = transmitter.ini\n";
    }

    QtSettingsStore settings;
    QtLinkOpener links(settings);
    SystemClock clock;
    WindowConsole console;
    AssistantWindow window(WorkEnv{links, clock, console}, {}, links.options());
    window.show();
    StallMeter stalls;

    // 1. The fleet: planned (every module read), then applied, the timer ticking.
    CommissionPanel& commission = *window.commission();
    commission.recordBox()->setText(QString::fromStdString(work + "/fleet.jsonl"));
    const double memoryBefore = MemoryMb("VmRSS");
    stalls.start();
    QElapsedTimer wall;
    wall.start();
    if (!commission.openFile(QString::fromStdString(work + "/fleet.ini")) ||
        !WaitFor(&commission, &CommissionPanel::planned, 120)) {
        std::fprintf(stderr, "the fleet was not planned: %s\n", qUtf8Printable(commission.statusLabel()->text()));
        return 1;
    }
    const double planSeconds = static_cast<double>(wall.restart()) / 1000.0;
    if (!commission.apply() || !WaitFor(&commission, &CommissionPanel::applied, 300)) {
        std::fprintf(stderr, "the fleet was not applied: %s\n", qUtf8Printable(commission.statusLabel()->text()));
        return 1;
    }
    const double applySeconds = static_cast<double>(wall.elapsed()) / 1000.0;
    stalls.stop();
    std::printf("apply: %d modules on %d buses, planned in %.2f s, applied in %.2f s (%s)\n", kBuses * kModulesPerBus,
                kBuses, planSeconds, applySeconds,
                qUtf8Printable(commission.statusLabel()->text().replace(QLatin1Char('\n'), QStringLiteral("; "))));
    std::printf("  the window's event loop, %zu ticks of %d ms: late by %.2f ms at p50, %.2f ms at p99, %.2f ms at most "
                "(goal: p99 under 20 ms)\n",
                stalls.ticks(), kTickMs, stalls.percentile(0.5), stalls.percentile(0.99), stalls.percentile(1.0));

    // 2. A module shown, then rest.
    window.connection()->portBox()->setEditText(QString::fromStdString(buses.front()));
    ScanPanel& scan = *window.scan();
    scan.fromBox()->setValue(1);
    scan.toBox()->setValue(kModulesPerBus);
    if (!scan.startScan() || !WaitFor(&scan, &ScanPanel::scanFinished, 60) || scan.modules().rowCount() == 0) {
        std::fprintf(stderr, "the scan found nothing: %s\n", qUtf8Printable(scan.statusLabel()->text()));
        return 1;
    }
    scan.table()->selectionModel()->setCurrentIndex(scan.modules().index(0, 0), QItemSelectionModel::SelectCurrent);
    WaitFor(window.parameters(), &ParametersPanel::read, 30);
    QEventLoop settle; // what the choice started ends
    QTimer::singleShot(2000, &settle, &QEventLoop::quit);
    settle.exec();
    const double cpuBefore = CpuSeconds();
    wall.restart();
    QEventLoop rest;
    QTimer::singleShot(restSeconds * 1000, &rest, &QEventLoop::quit);
    rest.exec();
    const double restCpu = CpuSeconds() - cpuBefore;
    const double restWall = static_cast<double>(wall.elapsed()) / 1000.0;
    std::printf("rest: a module shown (%d found), %.0f s: %.3f s of CPU, %.2f %% of a core (goal: at most 0.5 %%)\n",
                scan.modules().rowCount(), restWall, restCpu, 100.0 * restCpu / restWall);
    std::printf("memory: %.1f MB before the fleet, %.1f MB now, %.1f MB at the peak (goal: at most 80 MB)\n", memoryBefore,
                MemoryMb("VmRSS"), MemoryMb("VmHWM"));
    sim.Stop();
    QDir(QString::fromStdString(work)).removeRecursively();
    return 0;
}
