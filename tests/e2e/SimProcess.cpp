/*
 * Starts programs for end-to-end tests and speaks Modbus frames to them as a master. SimProcess
 * forks a program with its standard output on a pipe and its standard input on another, then reads
 * until a ready text appears; later reads go into pending_, from which NextLine and SetInput take
 * their text. RunProgram instead runs a program to its end, gathering standard output and standard
 * error apart under one deadline. FrameMaster exchanges frames through DeviceMaster (a serial
 * device or a new pseudo-terminal) or TcpMaster (a loopback connection): stale input is discarded,
 * the frame is written, and bytes are collected until a quiet gap. MasterFor picks TCP when the
 * simulator's device path is a tcp address.
 */
#include "SimProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll waits forever on a negative timeout; 0 makes a passed deadline return
// at once.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// In the child, between fork and exec: the output to the pipe, the environment, and
// no orphan left behind when the test process dies.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv, int outputFd, bool alsoStderr,
                            const SimProcess::Environment& environment, int inputFd = -1)
{
#ifdef __linux__
    // Linux only: the child gets SIGTERM when the thread that forked it dies.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    // inputFd is a dup of the close-on-exec read end; dup2 onto standard input clears that flag,
    // so only this copy reaches the program.
    if (inputFd >= 0) {
        dup2(inputFd, STDIN_FILENO);
        close(inputFd);
    }
    dup2(outputFd, STDOUT_FILENO);
    if (alsoStderr)
        dup2(outputFd, STDERR_FILENO);
    close(outputFd);
    for (const auto& [name, value] : environment)
        setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // execv does no PATH search, so argv[0] must be a full path; if exec fails, _exit(127) reports
    // it as exit code 127 without running the parent's exit handlers.
    execv(args[0], args.data());
    _exit(127);
}

int StatusToCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Shell convention: SIGTERM (15) gives 143, SIGKILL (9) gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

speed_t SpeedOf(int baud)
{
    switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    // Any rate not listed falls back to 9600, e.g. 14400 becomes B9600.
    default: return B9600;
    }
}

// The rate of a speed code SpeedOf knows; 0 for any other.
int BaudOf(speed_t speed)
{
    // Inverts SpeedOf by trying each listed rate; 9600 is in the list, so B9600 maps back to 9600.
    for (const int baud : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
        if (SpeedOf(baud) == speed)
            return baud;
    }
    return 0;
}

} // namespace

SimProcess::SimProcess(const std::vector<std::string>& options, const Environment& environment,
                       std::chrono::milliseconds readyTimeout)
{
    std::vector<std::string> argv{VELT_SIM_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    // The first line, READY <device>, is the only thing the simulator prints.
    Start(argv, environment, readyTimeout, "\n", false);
    const std::string prefix = "READY ";
    if (error_.empty() && printed_.rfind(prefix, 0) == 0) {
        // The device path is the text between "READY " and the first newline; anything already
        // read past that newline goes to pending_ so NextLine does not lose it.
        devicePath_ = printed_.substr(prefix.size(), printed_.find('\n') - prefix.size());
        pending_ = printed_.substr(printed_.find('\n') + 1);
        ready_ = true;
    } else if (error_.empty()) {
        error_ = "unexpected first line: " + printed_;
    }
}

SimProcess::SimProcess(const ProgramStart& program, std::chrono::milliseconds readyTimeout)
{
    Start(program.argv, {}, readyTimeout, program.readyText, program.withStandardError);
    // For a generic program, ready only means its ready text showed up in time.
    ready_ = error_.empty();
}

void SimProcess::Start(const std::vector<std::string>& argv, const Environment& environment,
                       std::chrono::milliseconds readyTimeout, const std::string& readyText, bool withStandardError)
{
    int output[2];
    int input[2];
    if (pipe(output) != 0) {
        error_ = "pipe failed";
        return;
    }
    // Close-on-exec keeps the parent's write end out of the exec'd program, which would otherwise
    // hold its own standard input open.
    if (pipe2(input, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        error_ = "pipe failed";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(output[0]);
        ExecChild(argv, output[1], withStandardError, environment, dup(input[0]));
    }
    // The parent drops the write end of the output pipe so a read returns 0 once the child and its
    // inheritors have closed theirs; input_ is kept even on fork failure so the destructor closes
    // it.
    close(output[1]);
    close(input[0]);
    input_ = input[1];
    if (pid_ < 0) {
        close(output[0]);
        error_ = "fork failed";
        return;
    }

    const Clock::time_point deadline = Clock::now() + readyTimeout;
    // readyText may appear anywhere in what has been read; with "\n" that is the end of the first
    // line. On timeout or early end, error_ is set but output_ is still kept.
    while (printed_.find(readyText) == std::string::npos) {
        pollfd fd{output[0], POLLIN, 0};
        const int ready = poll(&fd, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            error_ = "not ready in time: " + printed_;
            break;
        }
        char buffer[256];
        const ssize_t count = read(output[0], buffer, sizeof buffer);
        if (count <= 0) {
            error_ = "the program ended before it was ready: " + printed_;
            break;
        }
        printed_.append(buffer, static_cast<std::size_t>(count));
    }
    output_ = output[0];
    // Set close-on-exec only now, so later children do not inherit this read end.
    fcntl(output_, F_SETFD, FD_CLOEXEC);
}

SimProcess::~SimProcess()
{
    Stop();
    for (const int fd : {input_, output_}) {
        if (fd >= 0)
            close(fd);
    }
}

bool SimProcess::SetInput(const std::string& text, std::chrono::milliseconds timeout)
{
    // The program must echo "INPUT TEXT\n"; everything in pending_ up to and including that echo
    // is dropped, lines before it included.
    const std::string command = "input " + text + "\n";
    if (input_ < 0 || write(input_, command.data(), command.size()) != static_cast<ssize_t>(command.size()))
        return false;
    const std::string answer = "INPUT " + text + "\n";
    if (!ReadUntil(answer, timeout))
        return false;
    pending_.erase(0, pending_.find(answer) + answer.size());
    return true;
}

std::optional<std::string> SimProcess::NextLine(std::chrono::milliseconds timeout)
{
    // On timeout a partial line stays in pending_ for the next call.
    if (!ReadUntil("\n", timeout))
        return std::nullopt;
    const std::size_t end = pending_.find('\n');
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    return line;
}

bool SimProcess::ReadUntil(const std::string& text, std::chrono::milliseconds timeout)
{
    if (output_ < 0)
        return false;
    // One deadline covers the whole loop, not each read; text goes to pending_, never printed_.
    const Clock::time_point deadline = Clock::now() + timeout;
    while (pending_.find(text) == std::string::npos) {
        pollfd fd{output_, POLLIN, 0};
        const int ready = poll(&fd, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[256];
        const ssize_t count = read(output_, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

std::optional<std::uint16_t> SimProcess::TcpPort() const
{
    const std::string prefix = "tcp://127.0.0.1:";
    if (devicePath_.rfind(prefix, 0) != 0)
        return std::nullopt;
    return static_cast<std::uint16_t>(std::stoi(devicePath_.substr(prefix.size())));
}

int SimProcess::Stop(int signal)
{
    // A second call, or a call after WaitForExit reaped the child, returns -1 without signalling.
    if (pid_ <= 0)
        return -1;
    kill(pid_, signal);
    int status = 0;
    // Blocks until the child is reaped, retrying when a signal interrupts waitpid.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return StatusToCode(status);
}

std::optional<int> SimProcess::WaitForExit(std::chrono::milliseconds timeout)
{
    // Nothing to wait for gives -1, not nullopt.
    if (pid_ <= 0)
        return -1;
    // No descriptor tells of a child's end, so look every few milliseconds.
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs.
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            pid_ = -1;
            return StatusToCode(status);
        }
        if (ended < 0 && errno != EINTR)
            return std::nullopt;
        if (Clock::now() >= deadline)
            return std::nullopt;
        // poll with no descriptors is a 5 ms sleep.
        poll(nullptr, 0, 5);
    }
}

ProgramResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout)
{
    ProgramResult result;
    int output[2];
    int errors[2];
    if (argv.empty() || pipe(output) != 0)
        return result;
    if (pipe(errors) != 0) {
        close(output[0]);
        close(output[1]);
        return result;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(output[0]);
        close(errors[0]);
        // Standard error goes to its own pipe here, so ExecChild is called with alsoStderr false
        // to leave it there.
        dup2(errors[1], STDERR_FILENO);
        close(errors[1]);
        ExecChild(argv, output[1], false, {});
    }
    close(output[1]);
    close(errors[1]);
    if (pid < 0) {
        close(output[0]);
        close(errors[0]);
        return result;
    }

    const Clock::time_point deadline = Clock::now() + timeout;
    bool timedOut = false;
    // Both pipes are polled together so a child filling one while the other is unread cannot
    // stall.
    pollfd fds[2] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
    std::string* into[2] = {&result.output, &result.errors};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const int ready = poll(fds, 2, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        // The timeout spans the whole run; the child is killed, still reaped below, and reported
        // as -1.
        if (ready == 0) {
            timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
            // End of file or an error closes that pipe; the loop ends once both are closed.
            if (count <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1; // poll passes over a negative descriptor
                continue;
            }
            into[i]->append(buffer, static_cast<std::size_t>(count));
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0)
            close(fd.fd);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = timedOut ? -1 : StatusToCode(status);
    return result;
}

FrameMaster::~FrameMaster()
{
    if (fd_ >= 0)
        close(fd_);
}

void FrameMaster::DiscardInput()
{
    // Relies on a non-blocking descriptor: read returns -1 with EAGAIN once nothing is queued,
    // ending the loop.
    std::uint8_t buffer[256];
    while (read(fd_, buffer, sizeof buffer) > 0) {
    }
}

DeviceMaster::DeviceMaster(const std::string& devicePath, const Line& line) : devicePath_(devicePath)
{
    // O_NOCTTY keeps the device from becoming the controlling terminal; O_NONBLOCK lets
    // DiscardInput empty it without waiting.
    fd_ = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0)
        SetLine(line);
}

std::unique_ptr<DeviceMaster> DeviceMaster::OnNewPseudoTerminal(const Line& line)
{
    std::unique_ptr<DeviceMaster> master(new DeviceMaster);
    const int fd = posix_openpt(O_RDWR | O_NOCTTY);
    // On failure the returned master has no open descriptor, which callers can detect through its
    // descriptor.
    if (fd < 0)
        return master;
    const char* name = grantpt(fd) == 0 && unlockpt(fd) == 0 ? ptsname(fd) : nullptr;
    const int device = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (device < 0) {
        close(fd);
        return master;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    master->fd_ = fd;
    // The device end stays open here so the master end does not read a hang-up while no other
    // program has the device open.
    master->heldDevice_ = device;
    master->devicePath_ = name;
    master->SetLine(line); // on a master end, the device end's settings
    return master;
}

DeviceMaster::~DeviceMaster()
{
    if (heldDevice_ >= 0)
        close(heldDevice_);
}

// tcflush drops whatever the line has queued for reading.
void DeviceMaster::DiscardInput() { tcflush(fd_, TCIFLUSH); }

TcpMaster::TcpMaster(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On the loopback address a connection is taken or refused at once.
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // errno is kept so a test can report why the connection was refused.
        connectError_ = errno;
        if (fd >= 0)
            close(fd);
        return;
    }
    // Non-blocking only after connect, so DiscardInput's read loop ends when the socket is empty.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fd_ = fd;
}

bool TcpMaster::Write(const ByteArray& bytes)
{
    // A connection the server has reset gives an error, not SIGPIPE.
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::unique_ptr<FrameMaster> MasterFor(const SimProcess& sim, const DeviceMaster::Line& line)
{
    if (const std::optional<std::uint16_t> port = sim.TcpPort())
        return std::make_unique<TcpMaster>(*port);
    return std::make_unique<DeviceMaster>(sim.DevicePath(), line);
}

void DeviceMaster::SetLine(const Line& line)
{
    termios settings{};
    tcgetattr(fd_, &settings);
    // Raw mode: no echo, no line editing, no newline translation. The lines below then set 8 data
    // bits, parity and stop bits; e.g. Parity::Odd sets PARENB and PARODD, Parity::Even only
    // PARENB.
    cfmakeraw(&settings);
    cfsetispeed(&settings, SpeedOf(line.baud));
    cfsetospeed(&settings, SpeedOf(line.baud));
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    // CLOCAL ignores modem control lines; CREAD enables the receiver.
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    if (line.parity != Parity::None)
        settings.c_cflag |= PARENB;
    if (line.parity == Parity::Odd)
        settings.c_cflag |= PARODD;
    if (line.twoStopBits)
        settings.c_cflag |= CSTOPB;
    tcsetattr(fd_, TCSANOW, &settings);
}

DeviceMaster::Line DeviceMaster::CurrentLine() const
{
    termios settings{};
    Line line;
    if (tcgetattr(fd_, &settings) != 0)
        return line;
    // The output speed stands for both; a rate BaudOf does not know reads back as 0.
    line.baud = BaudOf(cfgetospeed(&settings));
    if (settings.c_cflag & PARENB)
        line.parity = (settings.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    line.twoStopBits = (settings.c_cflag & CSTOPB) != 0;
    return line;
}

ByteArray FrameMaster::Exchange(const ByteArray& message, std::chrono::milliseconds firstByte,
                                 std::chrono::milliseconds quiet)
{
    // The CRC is appended before sending, and the byte timings are dropped from the reply.
    return BytesOf(ExchangeRaw(AppendCRC(message), firstByte, quiet));
}

std::vector<FrameMaster::TimedByte> FrameMaster::ExchangeRaw(const ByteArray& frame,
                                                             std::chrono::milliseconds firstByte,
                                                             std::chrono::milliseconds quiet)
{
    DiscardInput(); // nothing left over from an earlier exchange
    // Stamped before the write, so reply timings can be measured from the moment the request
    // started.
    lastWrite_ = Clock::now();
    // A failed or short write yields an empty reply.
    if (!Write(frame))
        return {};
    return Collect(firstByte, quiet);
}

bool FrameMaster::Write(const ByteArray& bytes)
{
    return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::vector<FrameMaster::TimedByte> FrameMaster::Collect(std::chrono::milliseconds firstByte,
                                                         std::chrono::milliseconds quiet)
{
    std::vector<TimedByte> received;
    // The first byte may take up to firstByte; after each read the deadline becomes now + quiet.
    // E.g. firstByte 1000, quiet 50, bytes at 20 and 25 ms: collection ends near 75 ms. Bytes from
    // one read share one timestamp.
    Clock::time_point deadline = Clock::now() + firstByte;
    for (;;) {
        pollfd fd{fd_, POLLIN, 0};
        const int ready = poll(&fd, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return received;
        std::uint8_t buffer[256];
        const ssize_t count = read(fd_, buffer, sizeof buffer);
        if (count <= 0)
            return received; // the other end hung up or closed: nothing more will come
        const Clock::time_point now = Clock::now();
        for (ssize_t i = 0; i < count; ++i)
            received.push_back(TimedByte{buffer[i], now});
        deadline = now + quiet;
    }
}

bool FrameMaster::HungUp() const
{
    // A pseudo-terminal hangs up; a connection reset hangs up, a closed one reads its end.
    pollfd fd{fd_, POLLIN | POLLRDHUP, 0};
    return poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLRDHUP)) != 0;
}

ByteArray BytesOf(const std::vector<FrameMaster::TimedByte>& timed)
{
    ByteArray bytes;
    for (const FrameMaster::TimedByte& item : timed)
        bytes.push_back(item.byte);
    return bytes;
}
