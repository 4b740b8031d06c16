#include "ModuleServer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace sim {

namespace {

// A master that streams without pause is not sending Modbus; what it sent is dropped.
constexpr std::size_t kMostBufferedBytes = 1024;

timespec Timeout(std::chrono::steady_clock::duration left)
{
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::max(left, std::chrono::steady_clock::duration::zero()))
                                 .count();
    return timespec{static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
}

} // namespace

ModuleServer::ModuleServer(SimulatedModule& module, FaultInjector& faults, PtyLine& line, int stopFd, bool verbose,
                           std::optional<int> vanishAfter)
    : module_(module), faults_(faults), line_(line), stopFd_(stopFd), verbose_(verbose), vanishAfter_(vanishAfter)
{
}

ServerEnd ModuleServer::Ending()
{
    if (vanishDue_)
        return ServerEnd::Vanished;
    char request = 0;
    while (read(stopFd_, &request, 1) == 1) {
        if (request == kVanishRequest)
            return ServerEnd::Vanished;
    }
    return ServerEnd::Stopped;
}

Milliseconds ModuleServer::Now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
}

ModuleServer::Wake ModuleServer::WaitFor(int fd, Clock::time_point deadline) const
{
    for (;;) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {fd, POLLIN, 0}};
        const timespec timeout = Timeout(deadline - Clock::now());
        const int ready = ppoll(fds, fd >= 0 ? 2 : 1, deadline == Clock::time_point::max() ? nullptr : &timeout,
                                nullptr);
        if (ready < 0 && errno == EINTR)
            continue; // the handler has written to the stop pipe; the next poll sees it
        if (fds[0].revents != 0)
            return Wake::Stop;
        if (ready > 0 && fd >= 0 && fds[1].revents != 0)
            return Wake::Readable;
        if (Clock::now() >= deadline)
            return Wake::Deadline;
    }
}

ServerEnd ModuleServer::Run()
{
    ByteArray frame;
    // When the last byte of the frame has arrived, as on a real line: the pty hands
    // over a whole request at once, the line would take a character time per byte.
    Clock::time_point lastArrival;
    std::optional<Clock::time_point> nextAutoSend;

    for (;;) {
        const LineConfig line = module_.ActiveComm().line;
        Clock::time_point deadline = Clock::time_point::max();
        if (!frame.empty())
            deadline = lastArrival + FrameSilence(line);
        if (const std::optional<Milliseconds> period = module_.AutoSendPeriod()) {
            if (!nextAutoSend)
                nextAutoSend = Clock::now() + std::chrono::milliseconds(*period);
            deadline = std::min(deadline, *nextAutoSend);
        } else {
            nextAutoSend.reset();
        }

        const Wake wake = WaitFor(line_.ModuleFd(), deadline);
        if (wake == Wake::Stop)
            return Ending();
        const Clock::time_point now = Clock::now();
        if (wake == Wake::Readable) {
            std::uint8_t buffer[512];
            const ssize_t count = read(line_.ModuleFd(), buffer, sizeof buffer);
            for (ssize_t i = 0; i < count; ++i) {
                lastArrival = (frame.empty() ? now : std::max(now, lastArrival)) + CharacterTime(line);
                frame.push_back(buffer[i]);
            }
            if (frame.size() > kMostBufferedBytes)
                frame.clear();
        }
        if (!frame.empty() && now >= lastArrival + FrameSilence(line)) {
            const ByteArray request = std::move(frame);
            frame.clear();
            if (!AnswerFrame(request))
                return Ending();
        }
        if (nextAutoSend && Clock::now() >= *nextAutoSend) {
            const ByteArray sent = module_.AutoSendFrame(Now());
            Log("->", sent, " (auto-send)");
            if (!SendPaced(sent, module_.ActiveComm().line))
                return Ending();
            if (const std::optional<Milliseconds> period = module_.AutoSendPeriod())
                nextAutoSend = std::max(*nextAutoSend + std::chrono::milliseconds(*period), Clock::now());
        }
    }
}

bool ModuleServer::AnswerFrame(const ByteArray& frame)
{
    const LineConfig line = module_.ActiveComm().line;
    const std::optional<ObservedLine> master = line_.Observe();
    if (!master || !LineMatches(line, *master)) {
        if (verbose_ && master) {
            const std::string note = " (not understood: the master is at " + std::to_string(master->baud) +
                                     (master->oddParity ? " odd" : " none/even") +
                                     (master->twoStopBits ? " 2 stop bits)" : " 1 stop bit)");
            Log("<-", frame, note.c_str());
        }
        return true;
    }
    if (vanishAfter_ && answered_ >= *vanishAfter_) {
        Log("<-", frame, " (vanishing)");
        vanishDue_ = true;
        return false;
    }
    const std::optional<ByteArray> reply = module_.HandleRequest(frame, Now());
    if (!reply) {
        Log("<-", frame, " (no answer)");
        return true;
    }
    Log("<-", frame);
    const std::vector<Burst> bursts = faults_.Shape(*reply);
    if (bursts.empty())
        Log("->", *reply, " (dropped)");
    for (const Burst& burst : bursts) {
        if (WaitFor(-1, Clock::now() + std::chrono::milliseconds(burst.pauseBeforeMs)) == Wake::Stop)
            return false;
        Log("->", burst.bytes);
        if (!SendPaced(burst.bytes, line))
            return false;
    }
    module_.ReplySent(Now()); // a restart or reset now takes effect
    if (!bursts.empty())
        ++answered_;
    return true;
}

bool ModuleServer::SendPaced(const ByteArray& bytes, const LineConfig& line)
{
    // Each byte is handed over when its stop bit would have arrived, on a schedule
    // fixed at the start so that timer slack does not add up.
    const Clock::time_point start = Clock::now();
    const std::chrono::nanoseconds characterTime = CharacterTime(line);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto due = start + characterTime * static_cast<std::int64_t>(i + 1);
        if (WaitFor(-1, std::chrono::time_point_cast<Clock::duration>(due)) == Wake::Stop)
            return false;
        // Decided as the byte leaves: the master may change its line in a long reply.
        ByteArray arriving{bytes[i]};
        const std::optional<ObservedLine> master = line_.Observe();
        if (master && !LineMatches(line, *master)) {
            arriving = ReadAtOtherSettings(arriving, line, ReceiverLine(*master));
            Log("->", arriving, (" (garbled: " + BytesToHex({bytes[i]}) + " read at " +
                                 std::to_string(master->baud) + ")").c_str());
        }
        // A device end whose buffer is full (nobody reading) loses the byte, as a line would.
        if (!arriving.empty()) {
            [[maybe_unused]] const ssize_t written = write(line_.ModuleFd(), arriving.data(), arriving.size());
        }
    }
    return true;
}

void ModuleServer::Log(const char* direction, const ByteArray& bytes, const char* note) const
{
    if (verbose_)
        std::fprintf(stderr, "%8lld ms %s %s%s\n", static_cast<long long>(Now()), direction, BytesToHex(bytes).c_str(),
                     note);
}

} // namespace sim
