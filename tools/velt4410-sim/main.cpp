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
#include "Version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <sys/stat.h>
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

// The line the modules are reached through, and what a master opens to reach it: a
// device path, or a device server's or gateway's URL.
std::unique_ptr<sim::ModuleLine> OpenLine(const sim::SimOptions& options, std::string& where, std::string& error)
{
    if (options.modbusTcpPort) {
        std::unique_ptr<sim::GatewayLine> gateway =
            sim::GatewayLine::Listen(*options.modbusTcpPort, options.module.comm.line, error);
        if (gateway)
            where = gateway->Url();
        return gateway;
    }
    if (options.tcpPort) {
        std::unique_ptr<sim::TcpLine> tcp = sim::TcpLine::Listen(*options.tcpPort, options.module.comm.line, error);
        if (tcp)
            where = tcp->Url();
        return tcp;
    }
    std::unique_ptr<sim::PtyLine> pty = sim::PtyLine::Open(options.module.comm.line, error);
    if (pty)
        where = pty->DevicePath();
    return pty;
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
