/*
 * Provides the benchmark helpers. A throwaway XDG_CONFIG_HOME folder is created for the process
 * and removed again when its owner is destroyed. The tool's main window is built on the real
 * platform services, with message boxes counted rather than shown, and the serial library and
 * timers can be swapped for the caller's own. Ports are opened by setting the window's own combo
 * boxes and clicking its button, as a user would. The remaining functions measure memory from
 * /proc, CPU time with getrusage, durations with the steady clock, nearest-rank percentiles and
 * the load average.
 */
#include "BenchSupport.h"

#include "platform/SettingsStore.h"
#include "platform/qt/Fonts.h"
#include "serial/cComm.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/resource.h>

namespace bench {

TemporaryConfigHome::TemporaryConfigHome()
{
    char pattern[] = "/tmp/velt4410-bench-XXXXXX";
    // mkdtemp replaces the X's in place. If it fails, path_ stays empty, ok() reports false and
    // the environment is left untouched.
    if (mkdtemp(pattern) == nullptr)
        return;
    path_ = pattern;
    // The 1 overwrites any XDG_CONFIG_HOME the process already had.
    setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
}

TemporaryConfigHome::~TemporaryConfigHome()
{
    // An empty path means no folder was made, so there is nothing to remove.
    if (!path_.empty())
        QDir(QString::fromStdString(path_)).removeRecursively();
}

void PrepareApplication()
{
    QApplication::setApplicationName(QString::fromUtf8(settings_keys::kAppName));
    InstallFontSubstitutions();
}

// A null serial library or timer factory falls back to the real one. Because real is declared
// before platform, it is already built when platform copies from it.
ToolWindow::ToolWindow(SerialLibrary* serial, TimerFactory* timers)
    : platform{serial ? *serial : real.serial, timers ? *timers : real.timers, real.ticks, real.settings,
               messages, real.shell, real.events},
      window(platform)
{
    window.show(); // the first showing loads the window, as in the tool
}

std::string ToolWindow::openPort(int port, const QString& rate)
{
    auto* ports = control<QComboBox>("ComboPort");
    auto* rates = control<QComboBox>("Combt");
    const int portAt = ports->findText(QStringLiteral("COM%1").arg(port));
    const int rateAt = rates->findText(rate);
    // findText gives -1 when the list lacks the entry, which is checked before any selection is
    // changed.
    if (portAt < 0)
        return "the port list does not offer COM" + std::to_string(port);
    if (rateAt < 0)
        return "the rate list does not offer " + rate.toStdString();
    ports->setCurrentIndex(portAt);
    rates->setCurrentIndex(rateAt);
    control<QComboBox>("StopBit")->setCurrentIndex(0);
    control<QComboBox>("Parity")->setCurrentIndex(0);
    control<QPushButton>("cmdOpenPort")->click();
    // Any message boxes the open attempt raised are joined into the error text.
    if (!window.comm().PortOpen())
        return "the port did not open (" + messages.shown.join(QStringLiteral(" / ")).toStdString() + ")";
    return {};
}

void RunEventLoopFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double ProcStatusMb(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string wanted = std::string(field) + ":";
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(wanted, 0) == 0) {
            std::istringstream value(line.substr(wanted.size()));
            double kb = -1;
            // If the number does not parse, kb stays -1 and the result is negative, about -0.001.
            value >> kb;
            return kb / 1024.0;
        }
    }
    return -1;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    // Nearest rank: of 100 values, p99 is the 99th smallest.
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::string LoadLine()
{
    std::ifstream file("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    // If /proc/loadavg cannot be read, the zeros remain and are printed as they are.
    file >> one >> five >> fifteen;
    std::ostringstream line;
    line << "loadavg " << one << ' ' << five << ' ' << fifteen;
    return line.str();
}

} // namespace bench
