// velt4410-sim: simulated VELT4410 modules on a pseudo-terminal, behind a serial
// device server on TCP, or behind a Modbus TCP gateway (see --help).

#include "ComRegistration.h"
#include "GatewayLine.h"
#include "ModuleServer.h"
#include "PtyLine.h"
#include "SimOptions.h"
#include "TcpLine.h"
// The machine's port map, for --com: the simulator registers its device where the
// tool looks for ports. It takes no module rules from the tool (see RegisterMap.h).
#include "platform/qt/ComPortMap.h"
#include "platform/qt/QtSettingsStore.h"
// The limit on descriptors, raised for many buses.
#include "platform/os/DescriptorLimit.h"
#include "Version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

int stopPipe[2] = {-1, -1};

void Request(char request)
{
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t written = write(stopPipe[1], &request, 1);
    errno = savedErrno;
}

void RequestStop(int) { Request(sim::kStopRequest); }
void RequestVanish(int) { Request(sim::kVanishRequest); }

bool CatchStopSignals()
{
    if (pipe(stopPipe) != 0)
        return false;
    for (const int fd : stopPipe) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    action.sa_handler = RequestVanish;
    if (sigaction(SIGUSR1, &action, nullptr) != 0)
        return false;
    std::signal(SIGPIPE, SIG_IGN);
    // Run in a shell's background, it gets an error for reading its terminal rather
    // than being stopped, and leaves its standard input alone from then on.
    std::signal(SIGTTIN, SIG_IGN);
    return true;
}

// A symbolic link to the device for as long as the simulator runs.
class DeviceLink {
public:
    DeviceLink(std::string path, std::string target) : path_(std::move(path)), target_(std::move(target)) {}
    ~DeviceLink()
    {
        // Only the link this run made: another run may have replaced it.
        if (PointsToTarget())
            unlink(path_.c_str());
    }
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    bool Create(std::string& error)
    {
        // A link left by a run that was killed is replaced; anything else is not touched.
        struct stat existing {};
        if (lstat(path_.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode))
            unlink(path_.c_str());
        if (symlink(target_.c_str(), path_.c_str()) != 0) {
            error = "cannot create link " + path_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

private:
    bool PointsToTarget() const
    {
        char buffer[PATH_MAX];
        const ssize_t length = readlink(path_.c_str(), buffer, sizeof buffer);
        return length >= 0 && std::string(buffer, static_cast<std::size_t>(length)) == target_;
    }

    std::string path_;
    std::string target_;
};

int Fail(const std::string& message)
{
    std::fprintf(stderr, "velt4410-sim: %s\n", message.c_str());
    return 1;
}

// The first number the auto-detector scans that the tool's port map leaves free.
int PrintFreeComNumber()
{
    QtSettingsStore store;
    ComPortMap ports(store);
    for (int n = 1; n <= com_ports::kDefaultPortCount; ++n) {
        if (ports.devicePath(n).empty()) {
            std::printf("%d\n", n);
            return 0;
        }
    }
    return Fail("COM1 to COM16 are all taken");
}

// A device server's or gateway's line on a port (0: a free one), and its URL.
std::unique_ptr<sim::ModuleLine> ListenOnTcp(bool gateway, std::uint16_t port, const sim::LineConfig& serialSide,
                                             std::string& where, std::string& error)
{
    if (gateway) {
        std::unique_ptr<sim::GatewayLine> line = sim::GatewayLine::Listen(port, serialSide, error);
        if (line)
            where = line->Url();
        return line;
    }
    std::unique_ptr<sim::TcpLine> line = sim::TcpLine::Listen(port, serialSide, error);
    if (line)
        where = line->Url();
    return line;
}

// The line the modules are reached through, and what a master opens to reach it: a
// device path, or a device server's or gateway's URL.
std::unique_ptr<sim::ModuleLine> OpenLine(const sim::SimOptions& options, std::string& where, std::string& error)
{
    if (options.modbusTcpPort)
        return ListenOnTcp(true, *options.modbusTcpPort, options.module.comm.line, where, error);
    if (options.tcpPort)
        return ListenOnTcp(false, *options.tcpPort, options.module.comm.line, where, error);
    std::unique_ptr<sim::PtyLine> pty = sim::PtyLine::Open(options.module.comm.line, error);
    if (pty)
        where = pty->DevicePath();
    return pty;
}

// One bus of many: its line, its modules and its faults, served on a thread of its own.
struct ServedBus {
    ServedBus(std::unique_ptr<sim::ModuleLine> busLine, const std::vector<sim::ModuleConfig>& modules,
              const sim::SimOptions& options, int stopFd)
        : line(std::move(busLine)), bus(modules, 0), faults(options.faults, modules.front().seed),
          server(bus, faults, *line, stopFd, options.verbose, options.vanishAfter)
    {
    }

    std::unique_ptr<sim::ModuleLine> line;
    sim::SimulatedBus bus;
    sim::FaultInjector faults;
    sim::ModuleServer server;
    sim::ServerEnd end = sim::ServerEnd::Stopped;
};

// Many buses, one on each port, from one process. Each is served on a thread of its
// own: the serving loop paces its line's bytes by waiting, so each bus keeps its own
// timing whatever the others do. A stop or vanish request ends them all at once (the
// write end of their shared stop pipe closes); a bus that vanishes by --vanish-after
// goes alone.
int ServeBuses(const sim::SimOptions& options, const sim::BusPorts& ports, bool gateway)
{
    const auto count = static_cast<std::size_t>(ports.count);
    // A listener and a client for each bus, a few spare for connections waiting and
    // the process's own.
    const std::size_t needed = 2 * count + 16;
    const std::optional<std::size_t> limit = RaiseDescriptorLimit();
    if (limit && *limit < needed) {
        return Fail(std::to_string(count) + " buses take about " + std::to_string(needed) +
                    " descriptors, and this process may have " + std::to_string(*limit) +
                    ": raise the limit (ulimit -n) or serve fewer buses");
    }
    int stopAll[2];
    int ended[2];
    if (pipe2(stopAll, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(ended, O_CLOEXEC) != 0)
        return Fail(std::string("pipe: ") + std::strerror(errno));

    const std::vector<std::vector<sim::ModuleConfig>> fleet =
        sim::ModulesOnBuses(options.module, options.addresses, count);
    std::vector<std::unique_ptr<ServedBus>> buses;
    std::string ready;
    for (std::size_t i = 0; i < count; ++i) {
        const auto port = static_cast<std::uint16_t>(ports.first == 0 ? 0 : ports.first + i);
        std::string where;
        std::string error;
        std::unique_ptr<sim::ModuleLine> line = ListenOnTcp(gateway, port, options.module.comm.line, where, error);
        if (!line)
            return Fail(error);
        buses.push_back(std::make_unique<ServedBus>(std::move(line), fleet[i], options, stopAll[0]));
        ready += "READY " + where + "\n";
    }
    std::fputs(ready.c_str(), stdout);
    std::fflush(stdout);

    std::vector<std::thread> threads;
    for (const std::unique_ptr<ServedBus>& served : buses) {
        threads.emplace_back([&served, &ended] {
            served->end = served->server.Run();
            if (served->end == sim::ServerEnd::Vanished)
                served->line->HangUp();
            const char done = 'e';
            [[maybe_unused]] const ssize_t written = write(ended[1], &done, 1);
        });
    }
    bool vanish = false;
    for (std::size_t running = count; running > 0;) {
        pollfd fds[2] = {{stopPipe[0], POLLIN, 0}, {ended[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue; // a signal: its request is in the stop pipe
        char request = 0;
        if (fds[0].revents != 0 && read(stopPipe[0], &request, 1) == 1) {
            vanish = request == sim::kVanishRequest;
            break;
        }
        if (fds[1].revents != 0 && read(ended[0], &request, 1) == 1)
            --running;
    }
    close(stopAll[1]);
    for (std::thread& thread : threads)
        thread.join();
    int status = 0;
    for (const std::unique_ptr<ServedBus>& served : buses) {
        if (vanish)
            served->line->HangUp();
        if (served->end == sim::ServerEnd::LineFailed)
            status = Fail(served->server.Error());
    }
    if (vanish && options.verbose)
        std::fputs("velt4410-sim: vanished\n", stderr);
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    const sim::ParsedOptions parsed = sim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "velt4410-sim: %s\nTry 'velt4410-sim --help'.\n", parsed.error.c_str());
        return 2;
    }
    const sim::SimOptions& options = *parsed.options;
    if (options.help) {
        std::fputs(sim::HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("velt4410-sim %s\n", kProjectVersion);
        return 0;
    }
    if (options.printFreeCom)
        return PrintFreeComNumber();
    if (options.comNumber && *options.comNumber > com_ports::kHighestPort) {
        std::fprintf(stderr, "velt4410-sim: --com takes 1 to %d, the tool's port numbers\n", com_ports::kHighestPort);
        return 2;
    }
    if (!CatchStopSignals())
        return Fail(std::string("cannot catch signals: ") + std::strerror(errno));

    if (const std::optional<sim::BusPorts>& buses = options.tcpBuses ? options.tcpBuses : options.modbusTcpBuses)
        return ServeBuses(options, *buses, options.modbusTcpBuses.has_value());

    std::string error;
    std::string where;
    const std::unique_ptr<sim::ModuleLine> line = OpenLine(options, where, error);
    if (!line)
        return Fail(error);

    std::unique_ptr<DeviceLink> link;
    if (options.linkPath) {
        link = std::make_unique<DeviceLink>(*options.linkPath, where);
        if (!link->Create(error))
            return Fail(error);
    }
    QtSettingsStore store;
    std::unique_ptr<sim::ComRegistration> registration;
    if (options.comNumber) {
        registration =
            std::make_unique<sim::ComRegistration>(store, *options.comNumber, QString::fromStdString(where));
    }

    sim::SimulatedBus bus(sim::ModulesOnBus(options.module, options.addresses), 0);
    sim::FaultInjector faults(options.faults, options.module.seed);
    sim::ModuleServer server(bus, faults, *line, stopPipe[0], options.verbose, options.vanishAfter);
    server.TakeCommandsFrom(STDIN_FILENO);

    std::printf("READY %s\n", where.c_str());
    std::fflush(stdout);
    const sim::ServerEnd end = server.Run();
    if (end == sim::ServerEnd::LineFailed)
        return Fail(server.Error());
    if (end == sim::ServerEnd::Vanished) {
        // As a pulled adapter: the device hangs up first, then its names go.
        line->HangUp();
        registration.reset();
        link.reset();
        if (options.verbose)
            std::fputs("velt4410-sim: vanished\n", stderr);
    }
    return 0;
}
