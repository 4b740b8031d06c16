// Soak: velt4410-cli's master (the real serial backend, the real clock) against the
// simulated module with bit errors on its line, both ways, at 115200. It reads three
// values the simulator holds fixed (the temperature at 24.7 °C in tenths and in
// hundredths, the upper range limit) over and over, and counts:
//   - values accepted that differ from the simulator's: must be 0;
//   - the share of reads that succeed within the retries;
//   - reads per second.
// A request hit by an error is nearly always a bad CRC, which the module does not
// answer: the response timeout is cut to 100 ms (the simulator turns round in about
// 3 ms at this rate), so that lost requests do not dominate the run. It stays well
// above the turnaround on a loaded machine: a reply later than the timeout would be
// taken for the next request's, when both have its shape (RTU has no transaction
// number), and counted here as a wrong value.
//
//   bench_soak [--exchanges N] [--rate R]... [--retries N] [--seed N]
//
// Defaults: 100000 exchanges at each of 1e-4 and 1e-3, 1 retry (the CLI's default).
// A figure, not a test: it is not run by ctest.

#include "SimProcess.h"
#include "codec/FrameCodec.h"
#include "master/ModbusMaster.h"
#include "platform/SettingsStore.h"
#include "platform/os/TimerResolution.h"
#include "platform/qt/QtLink.h"
#include "platform/qt/SystemClock.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The opener reads [Line] and [Ports]; the soak uses neither.
class NoSettings : public SettingsStore {
public:
    QString GetSetting(const QString&, const QString&, const QString&, const QString& defaultValue) override
    {
        return defaultValue;
    }
    void SaveSetting(const QString&, const QString&, const QString&, const QString&) override {}
    void DeleteSetting(const QString&, const QString&, const QString&) override {}
};

struct Read {
    ByteArray request;
    ByteArray data; // the registers the simulator holds
};

// The simulator started with --input 24.7C holds these exactly.
const std::vector<Read> kReads = {
    {AppendCRC({0x01, 0x03, 0x00, 0x28, 0x00, 0x01}), {0x00, 0xF7}},             // temperature, 247 tenths
    {AppendCRC({0x01, 0x03, 0x02, 0xA8, 0x00, 0x02}), {0x00, 0x00, 0x09, 0xA6}}, // 2470 hundredths
    {AppendCRC({0x01, 0x03, 0x00, 0x3C, 0x00, 0x01}), {0x03, 0xE8}},             // upper limit, 100.0
};

struct Tally {
    long exchanges = 0;
    long answered = 0;
    long wrongValues = 0; // answers whose data differ from the simulator's
    long exceptions = 0;
    long attempts = 0;
    double seconds = 0;
};

Tally Soak(double rate, long exchanges, int retries, int seed)
{
    Tally tally;
    SimProcess sim({"--baud", "115200", "--input", "24.7C", "--bit-errors", std::to_string(rate), "--seed",
                    std::to_string(seed)});
    if (!sim.Ready()) {
        std::fprintf(stderr, "the simulator did not start: %s\n", sim.Error().c_str());
        return tally;
    }
    NoSettings settings;
    QtLinkOpener opener(settings);
    const LinkLine line{115200, LineParity::None, 1};
    LinkOpening opening = opener.open(sim.DevicePath(), line);
    if (!opening.link) {
        std::fprintf(stderr, "%s\n", opening.message.c_str());
        return tally;
    }
    SystemClock clock;
    MasterTiming timing;
    timing.response = std::chrono::milliseconds(100);
    timing.retries = retries;
    ModbusMaster master(*opening.link, clock, line, timing);

    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < exchanges; ++i) {
        const Read& read = kReads[static_cast<std::size_t>(i) % kReads.size()];
        const Exchange x = master.transact(read.request);
        ++tally.exchanges;
        tally.attempts += x.attempts;
        if (x.outcome == ExchangeOutcome::Exception)
            ++tally.exceptions;
        if (!x.ok())
            continue;
        ++tally.answered;
        const ByteArray data(x.reply.begin() + 3, x.reply.end() - 2);
        if (data != read.data) {
            ++tally.wrongValues;
            std::fprintf(stderr, "wrong value accepted: %s for %s\n", BytesToHex(x.reply).c_str(),
                         BytesToHex(read.request).c_str());
        }
    }
    tally.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return tally;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    long exchanges = 100000;
    int retries = 1;
    int seed = 1;
    std::vector<double> rates;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--exchanges")
            exchanges = std::atol(argv[i + 1]);
        else if (option == "--rate")
            rates.push_back(std::atof(argv[i + 1]));
        else if (option == "--retries")
            retries = std::atoi(argv[i + 1]);
        else if (option == "--seed")
            seed = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: %s [--exchanges N] [--rate R]... [--retries N] [--seed N]\n", argv[0]);
            return 2;
        }
    }
    if (rates.empty())
        rates = {1e-4, 1e-3};

    const FineTimerResolution timerResolution;
    std::printf("bit error rate  exchanges  wrong values  exceptions  succeeded  attempts/read  reads/s\n");
    int status = 0;
    for (const double rate : rates) {
        const Tally t = Soak(rate, exchanges, retries, seed);
        if (t.exchanges == 0)
            return 1;
        std::printf("%-14g  %9ld  %12ld  %10ld  %8.3f%%  %13.3f  %7.1f\n", rate, t.exchanges, t.wrongValues,
                    t.exceptions, 100.0 * static_cast<double>(t.answered) / static_cast<double>(t.exchanges),
                    static_cast<double>(t.attempts) / static_cast<double>(t.exchanges),
                    static_cast<double>(t.exchanges) / t.seconds);
        std::fflush(stdout);
        if (t.wrongValues != 0)
            status = 1;
    }
    return status;
}
