// bench_idle: what the tool costs while it sits with the port open and nothing to do,
// and how much memory it holds.
//
// Method: the simulated module starts on a pseudo-terminal registered as COM1 (in a
// private settings store). In this process the real main window runs on the real
// Qt services (QtPlatform: Qt serial port, Qt timers, the settings store; only the
// modal message boxes are counted instead of shown), on the QPA platform of the
// environment (offscreen unless QT_QPA_PLATFORM says otherwise): the window is shown,
// which loads it, COM1 and 9600 baud are selected and the open button is pressed, as
// an operator does. The program then lets the event loop run untouched for the idle
// period (20 s by default; the 50 ms polling timer ticks throughout) and divides the
// process's CPU time over that period (getrusage RUSAGE_SELF, user + system, every
// thread) by the wall time: the share of one core. VmRSS from /proc/self/status is
// read after the load, after the open, and after the idle period; VmHWM is the peak.
// The simulator is another process and counts for neither figure.
//
// Goals: at most 0.5 % of one core idle; at most 60 MB resident after start.
//
// Usage: bench_idle [--seconds N]

#include "BenchSupport.h"
#include "SimProcess.h"
#include "serial/cComm.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    int idleSeconds = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            idleSeconds = std::max(1, std::atoi(argv[++i]));
    }

    bench::TemporaryConfigHome configHome;
    if (!configHome.ok()) {
        std::fprintf(stderr, "bench_idle: no temporary folder for the settings store\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Started before the window lists its ports, so that COM1 is in the list.
    SimProcess sim({"--com", std::to_string(bench::kSimComPort)});
    if (!sim.Ready()) {
        std::fprintf(stderr, "bench_idle: the simulator did not start: %s\n", sim.Error().c_str());
        return 2;
    }

    QApplication app(argc, argv);
    bench::PrepareApplication();

    bench::ToolWindow tool;
    bench::RunEventLoopFor(std::chrono::milliseconds(500)); // the first paint and whatever settles
    const double rssLoaded = bench::ProcStatusMb("VmRSS");

    const std::string failure = tool.openPort(bench::kSimComPort, QStringLiteral("9600"));
    if (!failure.empty()) {
        std::fprintf(stderr, "bench_idle: %s\n", failure.c_str());
        return 2;
    }
    bench::RunEventLoopFor(std::chrono::milliseconds(500));
    const double rssOpen = bench::ProcStatusMb("VmRSS");

    const double cpuBefore = bench::CpuSeconds();
    const auto wallBefore = bench::Clock::now();
    bench::RunEventLoopFor(std::chrono::seconds(idleSeconds));
    const double cpu = bench::CpuSeconds() - cpuBefore;
    const double wall = bench::Ms(wallBefore, bench::Clock::now()) / 1000.0;
    const double rssIdle = bench::ProcStatusMb("VmRSS");
    const double rssPeak = bench::ProcStatusMb("VmHWM");
    const bool stillOpen = tool.window.comm().PortOpen();

    const double cpuPercent = 100.0 * cpu / wall;
    std::printf("bench_idle (in-process window, QPA %s, port COM1 open at 9600 on %s)\n",
                qgetenv("QT_QPA_PLATFORM").constData(), sim.DevicePath().c_str());
    std::printf("  idle CPU     %.3f %% of one core  (%.3f s CPU over %.1f s; goal <= 0.5 %%)  %s\n", cpuPercent, cpu,
                wall, cpuPercent <= 0.5 ? "OK" : "MISSED");
    std::printf("  VmRSS        after load %.1f MB, after open %.1f MB, after idle %.1f MB, peak %.1f MB"
                "  (goal <= 60 MB)  %s\n",
                rssLoaded, rssOpen, rssIdle, rssPeak, rssIdle <= 60.0 ? "OK" : "MISSED");
    if (!stillOpen || !tool.messages.shown.isEmpty())
        std::printf("  WARNING: port open at the end: %s; message boxes: %lld\n", stillOpen ? "yes" : "no",
                    static_cast<long long>(tool.messages.shown.size()));
    return 0;
}
