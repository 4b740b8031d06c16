#pragma once
// What both benchmarks share: a private settings store, the real main window on
// the machine's own services, opened on the simulated module, and a few measuring
// helpers. POSIX only (/proc, the simulator's pseudo-terminal).

#include "console/frmMain.h"
#include "platform/MessageBoxes.h"
#include "platform/qt/QtPlatform.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// The simulator registers itself as this COM number. A stored entry takes its
// number before the machine's own devices do, so the number is free whatever the
// machine has.
constexpr int kSimComPort = 1;

// Points XDG_CONFIG_HOME at a fresh folder for the life of the object, so the
// settings store the tool and the simulator share is not the user's. Made before
// the application object and the simulator, which read the variable.
class TemporaryConfigHome {
public:
    TemporaryConfigHome();
    ~TemporaryConfigHome();
    TemporaryConfigHome(const TemporaryConfigHome&) = delete;
    TemporaryConfigHome& operator=(const TemporaryConfigHome&) = delete;

    bool ok() const { return !path_.empty(); }

private:
    std::string path_;
};

// Offscreen unless the caller chose a platform, the application name the tool's
// settings use, and the tool's font substitutions: the start of the tool's main().
void PrepareApplication();

// A modal box would wait for a click that never comes; a benchmark counts them
// instead (none is expected).
class CountingMessageBoxes : public MessageBoxes {
public:
    void show(const QString& text, MessageIcon, const QString& = QString()) override { shown.append(text); }
    QStringList shown;
};

// The tool's window on the machine's services, shown (which loads it), with the
// message boxes counted. The serial library and the timer factory can be replaced by
// recording wrappers around the real ones.
struct ToolWindow {
    explicit ToolWindow(SerialLibrary* serial = nullptr, TimerFactory* timers = nullptr);

    // Selects "COM<port>" and the rate, 1 stop bit, no parity, and presses the open
    // button; empty when the port is open, else what went wrong.
    std::string openPort(int port, const QString& rate);

    template <typename T>
    T* control(const char* name)
    {
        return window.findChild<T*>(QString::fromLatin1(name));
    }

    QtPlatform machine;
    Platform real = machine.platform();
    CountingMessageBoxes messages;
    Platform platform;
    frmMain window;
};

// Runs the event loop for this long.
void RunEventLoopFor(std::chrono::milliseconds duration);

// A "kB" field of /proc/self/status (VmRSS, VmHWM) in MB; negative if unreadable.
double ProcStatusMb(const char* field);

// User plus system CPU time of this process, in seconds.
double CpuSeconds();

// Milliseconds from one time point to another.
double Ms(Clock::time_point from, Clock::time_point to);

// Nearest-rank percentile (p in 0..100) of the values; NaN for none.
double Percentile(std::vector<double> values, double p);

// The one-line machine load, "loadavg 1.95 2.09 2.21".
std::string LoadLine();

} // namespace bench
