// bench_latency: from the press of a read button to the decoded value, what the tool
// adds to the time its rules take.
//
// Method. The simulated module runs on a pseudo-terminal registered as COM1 (private
// settings store). The real main window runs in this process on the real Qt services
// (Qt serial port, Qt timers; only the modal message boxes are counted), shown, with
// COM1 opened at 9600 baud by its open button. Two wrappers that only forward and
// take the time sit between the window and the real services: one around the serial
// library (which poll read reply bytes), one around the timer factory (the moment each
// tick of the polling timer and of the reply delay Timer1 begins, before any of the
// window's handlers). The window's own events give the rest: OnSend, OnComm, and the
// temperature box TC's textChanged. Each of the reads waits a random 20-120 ms after
// the previous value (so that the press falls anywhere on the 50 ms polling grid),
// clears TC and presses Command8 ("读取", temperature 0.1) with click().
//
// What the rules dictate for one read at 9600 baud (10 bits a character):
//   request on the line   8 bytes x 10 / 9600 = 8.33 ms
//   module turnaround     3.5 characters of silence that end the request = 3.65 ms
//                         (the simulator's end of frame; --turnaround-ms 0 adds nothing)
//   reply on the line     7 bytes x 10 / 9600 = 7.29 ms
//   silence detection     the wait for the first poll after the reply's last byte, on
//                         the 50 ms polling grid, then OnComm on the first poll more
//                         than 100 ms (by the millisecond tick count) after the poll that
//                         read the last bytes: 2 or 3 polls later, as the rule decided
//   reply delay           Timer1, 300 ms from OnComm to the decoding
// A pseudo-terminal takes a write at once; the simulator spends the request's line
// time after it (it times a request as arriving at the line rate), so the line and
// the turnaround run from the end of the write: the reply's last byte is due
// 19.27 ms after it, plus whatever the simulator adds to its turnaround (waking up,
// scheduling). That addition is the module's, not the tool's: before the window runs,
// 50 direct exchanges with a plain serial master on the simulator's device measure
// write -> last reply byte, and their median is the module's reply time.
//
// The polling grid of a read is fitted to its own poll ticks (from two before the
// write to OnComm): slot k is at g + 50 k with g the earliest of tick_k - 50 k, so no
// tick is early and a steady offset is not counted as lateness.
//
// The tool's added time = (value - press) - dictated, with dictated = (first grid
// slot after the reply is due) - write end + 50 ms x (polls from the reading poll to
// OnComm, as the silence rule decided: 2 or 3) + 300 ms. That is exactly the sum of:
//   (a) press -> end of the write (OnSend): the handler, the frame, the write call;
//   (c) lateness of the poll tick that raised OnComm against its grid slot;
//   (b) OnComm's poll tick -> value shown, minus 300 ms: Timer1's lateness plus the
//       decoding and the box update;
//   (d) 50 ms for each slot the reading poll came after the first slot after the
//       reply was due.
// For (d) the run shows whose they are: when every poll in the slots passed over ran
// on time (under 5 ms late) and still found the reply incomplete, the module was late
// and the slot is dictated, not added; otherwise the tool missed a slot and (d)
// counts. Both figures are printed. A reply faster than the median may be read a slot
// before the expected one; that slot is then taken as the first.
//
// Goal: p99 of the added time at most 10 ms over 100 reads.
//
// Usage: bench_latency [--reads N]

#include "BenchSupport.h"
#include "SimProcess.h"

#include "codec/FrameCodec.h"
#include "platform/WindowTimer.h"
#include "serial/cComm.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::Clock;

constexpr double kBaud = 9600;
constexpr double kCharacterMs = 10 * 1000.0 / kBaud;       // 1.042 ms
constexpr double kRequestLineMs = 8 * kCharacterMs;         // 8.33 ms
constexpr double kTurnaroundMs = 3.5 * kCharacterMs;        // 3.65 ms
constexpr double kReplyLineMs = 7 * kCharacterMs;           // 7.29 ms
constexpr double kReplyDueMs = kRequestLineMs + kTurnaroundMs + kReplyLineMs; // 19.27 ms
constexpr double kPollMs = 50;
constexpr double kReplyDelayMs = 300;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The temperature request of Command8 for station 1.
const ByteArray kTemperatureRequest = AppendCRC({0x01, 0x03, 0x00, 0x28, 0x00, 0x01});

// The real serial library, with the time of every read that brought bytes.
class RecordingSerialLibrary : public SerialLibrary {
public:
    RecordingSerialLibrary(SerialLibrary& inner, std::function<void(std::int32_t)> onBytesRead)
        : inner_(inner), onBytesRead_(std::move(onBytesRead))
    {
    }

    std::int32_t sio_open(std::int32_t port) override { return inner_.sio_open(port); }
    std::int32_t sio_close(std::int32_t port) override { return inner_.sio_close(port); }
    std::int32_t sio_ioctl(std::int32_t port, std::int32_t baudCode, std::int32_t lineMode) override
    {
        return inner_.sio_ioctl(port, baudCode, lineMode);
    }
    std::int32_t sio_flowctrl(std::int32_t port, std::int32_t flowMode) override
    {
        return inner_.sio_flowctrl(port, flowMode);
    }
    std::int32_t sio_DTR(std::int32_t port, std::int32_t level) override { return inner_.sio_DTR(port, level); }
    std::int32_t sio_RTS(std::int32_t port, std::int32_t level) override { return inner_.sio_RTS(port, level); }
    std::int32_t sio_getbaud(std::int32_t port) override { return inner_.sio_getbaud(port); }
    std::int32_t sio_GetWriteTimeouts(std::int32_t port, std::int32_t& milliseconds) override
    {
        return inner_.sio_GetWriteTimeouts(port, milliseconds);
    }
    std::int32_t sio_SetWriteTimeouts(std::int32_t port, std::int32_t milliseconds) override
    {
        return inner_.sio_SetWriteTimeouts(port, milliseconds);
    }
    std::int32_t sio_write(std::int32_t port, const std::uint8_t* data, std::int32_t count) override
    {
        const Clock::time_point start = Clock::now();
        const std::int32_t written = inner_.sio_write(port, data, count);
        lastWriteMs_ = bench::Ms(start, Clock::now());
        return written;
    }
    std::int32_t sio_read(std::int32_t port, std::uint8_t* buffer, std::int32_t maxCount) override
    {
        const std::int32_t n = inner_.sio_read(port, buffer, maxCount);
        if (n > 0)
            onBytesRead_(n);
        return n;
    }
    std::string devicePath(std::int32_t port) override { return inner_.devicePath(port); }

    // How long the last sio_write took.
    double lastWriteMs() const { return lastWriteMs_; }

private:
    SerialLibrary& inner_;
    std::function<void(std::int32_t)> onBytesRead_;
    double lastWriteMs_ = kNaN;
};

// The real timer factory; every timer it makes reports the start of each tick, before
// the handlers of its holders (this subscription is the timer's first).
class RecordingTimerFactory : public TimerFactory {
public:
    RecordingTimerFactory(TimerFactory& inner, std::function<void(const WindowTimer*)> onTick)
        : inner_(inner), onTick_(std::move(onTick))
    {
    }

    std::unique_ptr<WindowTimer> createTimer() override
    {
        auto timer = inner_.createTimer();
        const WindowTimer* which = timer.get();
        created_.push_back(which);
        subscriptions_.push_back(timer->Tick.subscribe([this, which] { onTick_(which); }));
        return timer;
    }

    // Every timer made so far, in order; the holders own them.
    const std::vector<const WindowTimer*>& created() const { return created_; }

private:
    TimerFactory& inner_;
    std::function<void(const WindowTimer*)> onTick_;
    std::vector<const WindowTimer*> created_;
    std::vector<Subscription> subscriptions_;
};

// Times of one read, in ms from the start of the run.
struct ReadTimes {
    double press = kNaN;
    double sent = kNaN;        // OnSend: the write has ended
    double writeCall = kNaN;   // of press -> sent, the sio_write call
    std::size_t firstPoll = 0; // index of the first poll tick after the press
    int readingPoll = -1;      // the last poll whose read brought bytes
    int bytesRead = 0;
    int commPoll = -1;         // the poll that raised OnComm
    double timer1 = kNaN;      // start of Timer1's tick
    double value = kNaN;       // TC shows the value
    QString text;
};

// The figures of one read.
struct ReadFigures {
    double added = kNaN;
    double pressToSent = kNaN;   // (a)
    double commLateness = kNaN;  // (c)
    double afterComm = kNaN;     // (b)
    double timer1Lateness = kNaN;
    double decodeAndShow = kNaN;
    double total = kNaN;
    double readingPollLateness = kNaN;
    double addedWithModuleLate = kNaN; // (d) counted in full
    int slotShift = 0;           // reading poll against the first slot after the reply was
                                 // due; below 0: the reply was faster (not counted)
    int moduleLateSlots = 0;     // of slotShift, the slots in which the module was late
    double slotMargin = kNaN;    // from the reply's due end to the expected slot
    int silencePolls = 0;        // polls from the reading poll to OnComm
};

// polls: the start of every tick of the polling timer; pollBytes: what each read.
ReadFigures Analyse(const ReadTimes& read, const std::vector<double>& polls, const std::vector<int>& pollBytes,
                    double moduleReplyMs)
{
    ReadFigures f;
    if (std::isnan(read.value) || read.readingPoll < 0 || read.commPoll < read.readingPoll)
        return f;
    const int from = std::max(0, static_cast<int>(read.firstPoll) - 2);
    double grid = std::numeric_limits<double>::infinity();
    for (int k = from; k <= read.commPoll; ++k)
        grid = std::min(grid, polls[static_cast<std::size_t>(k)] - kPollMs * k);
    const auto slot = [&](int k) { return grid + kPollMs * k; };

    const double replyDue = read.sent + moduleReplyMs;
    int firstSlot = static_cast<int>(std::ceil((replyDue - grid) / kPollMs));
    // A reply faster than the median may be read a slot earlier; the slot it was read
    // at is then the first it could be read at.
    const int earlier = std::max(0, firstSlot - read.readingPoll);
    firstSlot -= earlier;

    f.pressToSent = read.sent - read.press;
    f.commLateness = polls[static_cast<std::size_t>(read.commPoll)] - slot(read.commPoll);
    f.readingPollLateness = polls[static_cast<std::size_t>(read.readingPoll)] - slot(read.readingPoll);
    f.afterComm = read.value - polls[static_cast<std::size_t>(read.commPoll)] - kReplyDelayMs;
    f.timer1Lateness = read.timer1 - polls[static_cast<std::size_t>(read.commPoll)] - kReplyDelayMs;
    f.decodeAndShow = read.value - read.timer1;
    f.slotShift = earlier > 0 ? -earlier : read.readingPoll - firstSlot;
    f.slotMargin = slot(firstSlot + earlier) - replyDue;
    if (f.slotShift > 0) {
        // The polls passed over: on time, and the reply not yet complete there?
        constexpr double kOnTimeMs = 5;
        bool moduleLate = true;
        int bytesBefore = 0;
        for (int k = from; k < read.readingPoll; ++k) {
            if (polls[static_cast<std::size_t>(k)] > read.sent)
                bytesBefore += pollBytes[static_cast<std::size_t>(k)];
            if (k >= firstSlot && polls[static_cast<std::size_t>(k)] - slot(k) > kOnTimeMs)
                moduleLate = false;
        }
        if (moduleLate && bytesBefore < read.bytesRead)
            f.moduleLateSlots = f.slotShift;
    }
    f.silencePolls = read.commPoll - read.readingPoll;
    f.total = read.value - read.press;
    const double dictated = slot(firstSlot) - read.sent + kPollMs * f.silencePolls + kReplyDelayMs;
    // Equal to (a) + (c) + (b) + (d): the dictated part starts at the end of the write,
    // so the press -> write time counts as the tool's.
    f.addedWithModuleLate = f.total - dictated;
    f.added = f.addedWithModuleLate - kPollMs * f.moduleLateSlots;
    return f;
}

// How closely the simulator keeps the dictated 19.27 ms from a write to the reply's
// last byte, measured with a plain serial master on its device.
std::vector<double> SimReplyTimes(const std::string& devicePath, int exchanges)
{
    std::vector<double> times;
    DeviceMaster master(devicePath, DeviceMaster::Line{});
    if (!master.IsOpen())
        return times;
    for (int i = 0; i < exchanges; ++i) {
        const auto reply =
            master.ExchangeRaw(kTemperatureRequest, std::chrono::milliseconds(500), std::chrono::milliseconds(30));
        if (reply.size() == 7)
            times.push_back(bench::Ms(master.LastWriteAt(), reply.back().at));
    }
    return times;
}

void PrintRow(const char* label, const std::vector<double>& values)
{
    std::printf("  %-44s p50 %7.2f  p99 %7.2f  max %7.2f ms\n", label, bench::Percentile(values, 50),
                bench::Percentile(values, 99), bench::Percentile(values, 100));
}

} // namespace

int main(int argc, char** argv)
{
    int reads = 100;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--reads") == 0)
            reads = std::max(1, std::atoi(argv[++i]));
    }

    bench::TemporaryConfigHome configHome;
    if (!configHome.ok()) {
        std::fprintf(stderr, "bench_latency: no temporary folder for the settings store\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    SimProcess sim({"--com", std::to_string(bench::kSimComPort)});
    if (!sim.Ready()) {
        std::fprintf(stderr, "bench_latency: the simulator did not start: %s\n", sim.Error().c_str());
        return 2;
    }
    const std::vector<double> simTimes = SimReplyTimes(sim.DevicePath(), 50);
    if (simTimes.size() != 50) {
        std::fprintf(stderr, "bench_latency: the simulator answered %zu of 50 direct requests\n", simTimes.size());
        return 2;
    }
    const double moduleReplyMs = bench::Percentile(simTimes, 50);

    QApplication app(argc, argv);
    bench::PrepareApplication();

    const Clock::time_point origin = Clock::now();
    const auto now = [origin] { return bench::Ms(origin, Clock::now()); };

    std::vector<ReadTimes> times(static_cast<std::size_t>(reads));
    std::size_t current = 0;
    bool awaiting = false;
    std::vector<double> polls;
    std::vector<int> pollBytes;
    const WindowTimer* pollTimer = nullptr;
    const WindowTimer* replyTimer = nullptr;
    std::size_t wrongFrames = 0;

    QtPlatform machine;
    const Platform services = machine.platform();
    RecordingSerialLibrary serial(services.serial, [&](std::int32_t n) {
        if (awaiting && !polls.empty()) {
            times[current].readingPoll = static_cast<int>(polls.size() - 1);
            pollBytes.back() += n;
            times[current].bytesRead += n;
        }
    });
    RecordingTimerFactory timers(services.timers, [&](const WindowTimer* which) {
        if (which == pollTimer) {
            polls.push_back(now());
            pollBytes.push_back(0);
        } else if (which == replyTimer && awaiting && std::isnan(times[current].timer1)) {
            times[current].timer1 = now();
        }
    });

    bench::ToolWindow tool(&serial, &timers);
    // The window makes two timers: the one it lends oComm for polling, and Timer1.
    replyTimer = &tool.window.replyTimer();
    for (const WindowTimer* timer : timers.created()) {
        if (timer != replyTimer && timer->interval() == cComm::kPollIntervalMs)
            pollTimer = timer;
    }
    auto* temperatureBox = tool.control<QLineEdit>("TC");
    auto* readButton = tool.control<QPushButton>("Command8");
    if (!pollTimer || !temperatureBox || !readButton) {
        std::fprintf(stderr, "bench_latency: the window has no polling timer, TC or Command8\n");
        return 2;
    }
    const std::string failure = tool.openPort(bench::kSimComPort, QStringLiteral("9600"));
    if (!failure.empty()) {
        std::fprintf(stderr, "bench_latency: %s\n", failure.c_str());
        return 2;
    }
    tool.control<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1")); // the simulator's station address
    bench::RunEventLoopFor(std::chrono::milliseconds(500)); // the first paint and whatever settles

    const Subscription sentSubscription = tool.window.comm().OnSend.subscribe([&](const ByteArray& frame) {
        if (!awaiting || !std::isnan(times[current].sent))
            return;
        times[current].sent = now();
        times[current].writeCall = serial.lastWriteMs();
        wrongFrames += frame == kTemperatureRequest ? 0 : 1;
    });
    const Subscription commSubscription = tool.window.comm().OnComm.subscribe([&] {
        if (awaiting && times[current].commPoll < 0)
            times[current].commPoll = static_cast<int>(polls.size() - 1);
    });

    QEventLoop loop;
    std::mt19937 random(4410);
    std::uniform_int_distribution<int> pauseMs(20, 120);
    std::function<void()> pressNext;
    const auto finishRead = [&] {
        awaiting = false;
        if (++current == times.size())
            loop.quit();
        else
            QTimer::singleShot(pauseMs(random), Qt::PreciseTimer, &loop, pressNext);
    };
    pressNext = [&] {
        ReadTimes& read = times[current];
        temperatureBox->clear();
        read.firstPoll = polls.size();
        awaiting = true;
        read.press = now();
        readButton->click();
        // A read that brings no value within 3 s counts as failed and the next one starts.
        QTimer::singleShot(3000, &loop, [&, index = current] {
            if (awaiting && current == index)
                finishRead();
        });
    };
    QObject::connect(temperatureBox, &QLineEdit::textChanged, &loop, [&](const QString& text) {
        if (!awaiting || text.isEmpty())
            return;
        times[current].value = now();
        times[current].text = text;
        finishRead();
    });
    QTimer::singleShot(pauseMs(random), Qt::PreciseTimer, &loop, pressNext);
    loop.exec();

    std::vector<double> added, addedWithModuleLate, pressToSent, writeCall, commLateness, afterComm, timer1Lateness, decodeAndShow, total,
        readingPollLateness;
    int failed = 0, notNumbers = 0, oddReplies = 0;
    int silence[2] = {0, 0}, otherSilence = 0;
    int slotEarly = 0, slotOnTime = 0, slotLate = 0;
    std::string shiftedSlots;
    for (const ReadTimes& read : times) {
        const ReadFigures f = Analyse(read, polls, pollBytes, moduleReplyMs);
        if (std::isnan(f.added)) {
            ++failed;
            continue;
        }
        bool number = false;
        read.text.toDouble(&number);
        notNumbers += number ? 0 : 1;
        oddReplies += read.bytesRead == 7 ? 0 : 1;
        added.push_back(f.added);
        pressToSent.push_back(f.pressToSent);
        writeCall.push_back(read.writeCall);
        commLateness.push_back(f.commLateness);
        afterComm.push_back(f.afterComm);
        timer1Lateness.push_back(f.timer1Lateness);
        decodeAndShow.push_back(f.decodeAndShow);
        total.push_back(f.total);
        readingPollLateness.push_back(f.readingPollLateness);
        if (f.silencePolls == 2 || f.silencePolls == 3)
            ++silence[f.silencePolls - 2];
        else
            ++otherSilence;
        (f.slotShift < 0 ? slotEarly : f.slotShift == 0 ? slotOnTime : slotLate)++;
        if (f.slotShift > 0) {
            char line[160];
            std::snprintf(line, sizeof line, "\n    read %zu: +%d slot(s), due %.2f ms before the expected slot: %s",
                          static_cast<std::size_t>(&read - times.data()) + 1, f.slotShift, f.slotMargin,
                          f.moduleLateSlots > 0 ? "the module was late (polls on time, reply incomplete)"
                                                : "the tool missed the slot (counted)");
            shiftedSlots += line;
        }
        addedWithModuleLate.push_back(f.addedWithModuleLate);
    }

    std::printf("bench_latency (in-process window, QPA %s, %d reads of Command8 at 9600 baud, COM1 = %s)\n",
                qgetenv("QT_QPA_PLATFORM").constData(), reads, sim.DevicePath().c_str());
    std::printf("  dictated: request %.2f + turnaround %.2f + reply %.2f = %.2f ms after the write, the wait for\n"
                "  the next 50 ms poll, OnComm 2 or 3 polls (100/150 ms) after the reading poll, Timer1 300 ms\n",
                kRequestLineMs, kTurnaroundMs, kReplyLineMs, kReplyDueMs);
    PrintRow("module (sim, direct): write -> last reply byte", simTimes);
    std::printf("  the reply is due %.2f ms after the write (the median direct exchange)\n", moduleReplyMs);
    PrintRow("total: press -> value shown", total);
    PrintRow("ADDED by the tool (goal p99 <= 10 ms)", added);
    PrintRow("(a) press -> end of write (OnSend)", pressToSent);
    PrintRow("    of which the sio_write call", writeCall);
    PrintRow("(c) OnComm poll tick lateness vs 50 ms grid", commLateness);
    PrintRow("(b) OnComm tick -> value shown - 300 ms", afterComm);
    PrintRow("    of which Timer1 tick lateness", timer1Lateness);
    PrintRow("    of which decode and show", decodeAndShow);
    PrintRow("(info) reading poll tick lateness", readingPollLateness);
    PrintRow("(info) added, module-late slots counted too", addedWithModuleLate);
    std::printf("  reading poll: first slot after the reply's due end %d, a later slot %d (+50 ms each), "
                "an earlier slot (reply faster than due) %d\n",
                slotOnTime, slotLate, slotEarly);
    if (!shiftedSlots.empty())
        std::printf("  (d) later slots:%s\n", shiftedSlots.c_str());
    std::printf("  OnComm: 2 polls after the reading poll %d, 3 polls %d, other %d\n", silence[0], silence[1],
                otherSilence);
    std::printf("  failed reads %d, values that are not numbers %d, replies not 7 bytes %d, wrong requests %zu, "
                "message boxes %lld\n",
                failed, notNumbers, oddReplies, wrongFrames, static_cast<long long>(tool.messages.shown.size()));
    const double p99 = bench::Percentile(added, 99);
    std::printf("  RESULT added p50 %.2f ms, p99 %.2f ms: %s\n", bench::Percentile(added, 50), p99,
                failed == 0 && p99 <= 10.0 ? "OK" : "MISSED");
    return 0;
}
