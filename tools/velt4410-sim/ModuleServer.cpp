/*
 * Serves the modules from a single loop. Run sets a deadline from the silence that ends the
 * arriving request and from each module's auto-send time, and Wait polls the stop pipe, the line
 * and the command descriptor until then. TakeIn gathers the master's bytes into frame_ and gives
 * each a simulated arrival time. Once the line has been silent long enough, AnswerFrame asks the
 * bus for a reply and sends it in the bursts the fault injector shapes. SendPaced releases one
 * byte per character time; while it runs, sending_ drops the master's bytes, and afterwards it
 * sets quietFrom_ so that auto-sends wait for a quiet line.
 */
#include "ModuleServer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace sim {

namespace {

// A master that streams without pause is not sending Modbus; what it sent is dropped.
constexpr std::size_t kMostBufferedBytes = 1024;

// Clamped at zero, so a deadline already past makes ppoll return at once. For example, 1.5 s left
// becomes {1, 500000000}.
timespec Timeout(std::chrono::steady_clock::duration left)
{
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::max(left, std::chrono::steady_clock::duration::zero()))
                                 .count();
    return timespec{static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
}

std::string LineText(const ObservedLine& line)
{
    // Odd is tested first because a pseudo-terminal shows PARODD. Without parityEnabled, even and
    // none look the same, so the text says "none/even".
    const char* parity = line.oddParity                       ? " odd"
                         : !line.parityEnabled                ? " none/even"
                         : *line.parityEnabled                ? " even"
                                                              : " none";
    return std::to_string(line.baud) + parity + (line.twoStopBits ? " 2 stop bits" : " 1 stop bit");
}

} // namespace

ModuleServer::ModuleServer(SimulatedBus& bus, FaultInjector& faults, ModuleLine& line, int stopFd, bool verbose,
                           std::optional<int> vanishAfter)
    : bus_(bus), faults_(faults), echo_(faults.Options().echoMs), line_(line), stopFd_(stopFd), verbose_(verbose), vanishAfter_(vanishAfter),
      nextAutoSend_(bus.Modules().size())
{
}

ServerEnd ModuleServer::Ending()
{
    if (lineFailed_)
        return ServerEnd::LineFailed;
    if (vanishDue_)
        return ServerEnd::Vanished;
    // Reads the stop pipe until read yields no byte. A vanish request wins over any stop requests
    // queued ahead of it.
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

ModuleServer::Clock::time_point ModuleServer::At(Milliseconds sinceStart) const
{
    return start_ + std::chrono::milliseconds(sinceStart);
}

LineConfig ModuleServer::MasterLine() const
{
    // The first module's active line is the fallback when the line cannot be observed, so the bus
    // needs at least one module.
    if (const std::optional<ObservedLine> master = line_.Observe())
        return ReceiverLine(*master);
    return bus_.Modules().front().ActiveComm().line;
}

ModuleServer::Wake ModuleServer::Wait(Clock::time_point deadline)
{
    for (;;) {
        // A negative descriptor is left out of the poll: the commands once they ended.
        pollfd fds[3] = {{stopFd_, POLLIN, 0}, {line_.ReadableFd(), POLLIN, 0}, {commandFd_, POLLIN, 0}};
        // An echo falling due wakes the loop without ending the wait.
        const std::optional<Milliseconds> echoDue = echo_.NextDue();
        // The echo time only shortens the poll. Reaching it loops again instead of returning
        // Deadline, because the last check compares against deadline alone.
        Clock::time_point wakeAt = echoDue ? std::min(deadline, At(*echoDue)) : deadline;
        const std::optional<Clock::time_point> lineDue = line_.NextDue();
        // A line due time already past is raised to now, so the poll returns at once.
        if (lineDue)
            wakeAt = std::min(wakeAt, std::max(*lineDue, Clock::now()));
        const timespec timeout = Timeout(wakeAt - Clock::now());
        // With nothing due, wakeAt stays at time_point::max and ppoll waits with no timeout until
        // a descriptor is ready.
        const int ready = ppoll(fds, 3, wakeAt == Clock::time_point::max() ? nullptr : &timeout, nullptr);
        if (ready < 0 && errno == EINTR)
            continue; // the handler has written to the stop pipe; the next poll sees it
        // Stop is checked before the line and the commands, so a stop request wins even when bytes
        // are waiting.
        if (fds[0].revents != 0)
            return Wake::Stop;
        if (ready > 0 && fds[2].revents != 0)
            TakeCommands();
        if (ready > 0 && fds[1].revents != 0) {
            ByteArray bytes;
            // A failing Receive leaves its reason in error_, and lineFailed_ makes Ending report
            // LineFailed.
            if (!line_.Receive(bytes, error_)) {
                lineFailed_ = true;
                return Wake::Stop;
            }
            TakeIn(bytes);
            SendDueEcho();
            return Wake::Line;
        }
        SendDueEcho();
        if (lineDue && Clock::now() >= *lineDue) {
            // For a line with its own timetable, these are bytes it held back and now puts on the
            // bus, taken in as if the master had just sent them.
            const ByteArray bytes = line_.TakeDue();
            if (!bytes.empty()) {
                TakeIn(bytes);
                return Wake::Line;
            }
        }
        if (Clock::now() >= deadline)
            return Wake::Deadline;
    }
}

bool ModuleServer::Pause(Clock::time_point deadline)
{
    for (;;) {
        // Line wakes only loop, since Wait has already taken the master's bytes into frame_. The
        // pause ends only at the deadline or on a stop.
        const Wake wake = Wait(deadline);
        if (wake == Wake::Stop)
            return false;
        if (wake == Wake::Deadline)
            return true;
    }
}

void ModuleServer::TakeCommands()
{
    char buffer[256];
    const ssize_t count = read(commandFd_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR)
        return;
    if (count <= 0) {
        // The input ended, or cannot be read (a simulator in a shell's background).
        commandFd_ = -1;
        return;
    }
    // A command may arrive over several reads, so text gathers in commandLine_ until a newline
    // comes.
    commandLine_.append(buffer, static_cast<std::size_t>(count));
    // Each whole line is cut off with its newline. A trailing partial line waits for the next
    // read.
    for (std::size_t end = commandLine_.find('\n'); end != std::string::npos; end = commandLine_.find('\n')) {
        const std::string line = commandLine_.substr(0, end);
        commandLine_.erase(0, end + 1);
        const std::optional<InputSignal> signal = ParseInputCommand(line);
        if (!signal) {
            std::fprintf(stderr, "velt4410-sim: not understood: \"%s\" (input 100C, input 12mA)\n", line.c_str());
            continue;
        }
        bus_.SetInput(*signal, Now());
        Log("in", {}, line);
        // Prints the text after the first space, so "input 100C" gives "INPUT 100C".
        // ParseInputCommand already required the "input " prefix.
        std::printf("INPUT %s\n", line.substr(line.find(' ') + 1).c_str());
        std::fflush(stdout);
    }
    // A line longer than 1024 bytes without a newline is thrown away.
    if (commandLine_.size() > kMostBufferedBytes)
        commandLine_.clear();
}

void ModuleServer::TakeIn(const ByteArray& bytes)
{
    if (bytes.empty())
        return;
    // The adapter hears what it sends as it was sent; the modules hear it across the line.
    echo_.Heard(frame_.empty() ? faults_.EchoOfRequestStart(bytes) : bytes, Now());
    // The echo was recorded before the bit flips, so the adapter's echo shows the bytes as sent,
    // while the frame gets the flipped bytes.
    const ByteArray arrived = faults_.FlipBits(bytes);
    if (sending_) {
        // An RS-485 transceiver does not listen while it drives the line.
        Log("<-", arrived, " (lost: the line was busy with the module's frame)");
        return;
    }
    const Clock::time_point now = Clock::now();
    const std::chrono::nanoseconds characterTime = CharacterTime(MasterLine());
    for (const std::uint8_t byte : arrived) {
        // Each byte arrives one character time after the later of now and the previous byte. At
        // 9600 baud, 8N1, one character takes 1041666 ns, so an 8-byte request handed over at once
        // ends 8.33 ms later.
        lastArrival_ = (frame_.empty() ? now : std::max(now, lastArrival_)) + characterTime;
        frame_.push_back(byte);
    }
    if (frame_.size() > kMostBufferedBytes)
        frame_.clear();
}

ServerEnd ModuleServer::Run()
{
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point deadline = Clock::time_point::max();
        // At 9600 baud, 8N1, the silence is 3.5 × 1041666 ns = 3.65 ms, which is above the 2 ms
        // floor.
        if (!frame_.empty())
            deadline = lastArrival_ + FrameSilence(MasterLine());
        for (std::size_t i = 0; i < nextAutoSend_.size(); ++i) {
            std::optional<Clock::time_point>& next = nextAutoSend_[i];
            if (const std::optional<Milliseconds> period = bus_.Modules()[i].AutoSendPeriod()) {
                // A module that has just been given a period first sends one period from now.
                if (!next)
                    next = now + std::chrono::milliseconds(*period);
                // Never while a request is arriving, nor before the line has been quiet.
                if (frame_.empty())
                    deadline = std::min(deadline, std::max(*next, quietFrom_));
            } else {
                // A module without a period loses its schedule, so turning auto-send on again
                // starts a fresh period.
                next.reset();
            }
        }

        if (Wait(deadline) == Wake::Stop)
            return Ending();
        if (!frame_.empty()) {
            // Wait may return early, for a byte or a command, so the silence is checked again
            // before the frame is answered.
            if (Clock::now() >= lastArrival_ + FrameSilence(MasterLine())) {
                // Moved out and cleared, so bytes the master sends during the pauses before the
                // reply start a new frame.
                const ByteArray request = std::move(frame_);
                frame_.clear();
                if (!AnswerFrame(request))
                    return Ending();
            }
        } else if (Clock::now() >= quietFrom_ && !AutoSend(Clock::now())) {
            return Ending();
        }
    }
}

bool ModuleServer::AutoSend(Clock::time_point now)
{
    for (std::size_t i = 0; i < nextAutoSend_.size(); ++i) {
        std::optional<Clock::time_point>& next = nextAutoSend_[i];
        if (!next || now < *next)
            continue;
        SimulatedModule& module = bus_.Modules()[i];
        const ByteArray sent = module.AutoSendFrame(Now());
        Log("->", sent, " (auto-send)");
        if (!SendPaced(sent, module.ActiveComm().line))
            return false;
        if (const std::optional<Milliseconds> period = module.AutoSendPeriod())
            next = std::max(*next + std::chrono::milliseconds(*period), Clock::now());
        return true; // one frame at a time: the next waits for a quiet line again
    }
    return true;
}

bool ModuleServer::AnswerFrame(const ByteArray& frame)
{
    const std::optional<ObservedLine> master = line_.Observe();
    // A master at settings the bus does not hear gets nothing. When the line cannot be observed,
    // the frame is dropped without a log line.
    if (!master || !bus_.Hears(*master)) {
        if (master)
            Log("<-", frame, " (not understood: the master is at " + LineText(*master) + ")");
        return true;
    }
    // Checked after the line test, so only requests a module would hear count toward the vanish.
    if (vanishAfter_ && answered_ >= *vanishAfter_) {
        Log("<-", frame, " (vanishing)");
        vanishDue_ = true;
        return false;
    }
    const std::optional<BusReply> reply = bus_.HandleRequest(frame, *master, Now());
    if (!reply) {
        Log("<-", frame, " (no answer)");
        return true;
    }
    Log("<-", frame, reply->senders > 1 ? " (" + std::to_string(reply->senders) + " modules answer at once)" : "");
    // A request the injector silences yields no bursts and is logged as dropped.
    const std::vector<Burst> bursts = faults_.Silences(frame) ? std::vector<Burst>{} : faults_.Shape(reply->bytes);
    if (bursts.empty())
        Log("->", reply->bytes, " (dropped)");
    for (const Burst& burst : bursts) {
        // Behind the echo of the request, which the adapter hands over first.
        Clock::time_point due = Clock::now() + std::chrono::milliseconds(burst.pauseBeforeMs);
        // Each burst also waits until the adapter's last echo is due.
        if (const std::optional<Milliseconds> echoDue = echo_.LastDue())
            due = std::max(due, At(*echoDue));
        if (!Pause(due))
            return false;
        Log("->", burst.bytes);
        if (!SendPaced(burst.bytes, reply->line))
            return false;
    }
    bus_.ReplySent(Now()); // a restart or reset now takes effect
    // Counts only replies that actually went out, so vanishAfter counts answers sent.
    if (!bursts.empty())
        ++answered_;
    return true;
}

bool ModuleServer::SendPaced(const ByteArray& bytes, const LineConfig& line)
{
    // Each byte is handed over when its stop bit would have arrived, on a schedule
    // fixed at the start so that timer slack does not add up.
    sending_ = true;
    const Clock::time_point start = Clock::now();
    const std::chrono::nanoseconds characterTime = CharacterTime(line);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Byte i is due at start plus i+1 character times. At 9600 baud, 8N1, the third byte
        // leaves at 3.125 ms.
        const auto due = start + characterTime * static_cast<std::int64_t>(i + 1);
        if (!Pause(std::chrono::time_point_cast<Clock::duration>(due))) {
            sending_ = false;
            return false;
        }
        // Decided as the byte leaves: the master may change its line in a long reply.
        ByteArray arriving{bytes[i]};
        const std::optional<ObservedLine> master = line_.Observe();
        if (master && !LineMatches(line, *master)) {
            // Can come out empty when the master's UART sees a framing error. In that case nothing
            // is sent for this byte.
            arriving = ReadAtOtherSettings(arriving, line, ReceiverLine(*master));
            Log("->", arriving,
                " (garbled: " + HexText({bytes[i]}) + " read at " + std::to_string(master->baud) + ")");
        }
        if (!arriving.empty())
            line_.Send(arriving);
    }
    sending_ = false;
    // The next auto-send frame may start no earlier than one frame silence after the last byte,
    // with at least 2 ms.
    quietFrom_ = Clock::now() + FrameSilence(line);
    return true;
}

void ModuleServer::SendDueEcho()
{
    const ByteArray echo = echo_.TakeDue(Now());
    if (echo.empty())
        return;
    Log("->", echo, " (the adapter's echo)");
    line_.Send(echo);
}

void ModuleServer::Log(const char* direction, const ByteArray& bytes, const std::string& note) const
{
    // Times are milliseconds since the server was constructed.
    if (verbose_)
        std::fprintf(stderr, "%8lld ms %s %s%s\n", static_cast<long long>(Now()), direction, HexText(bytes).c_str(),
                     note.c_str());
}

} // namespace sim
