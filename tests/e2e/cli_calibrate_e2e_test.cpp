// check and calibrate as a technician runs them, against the simulated module as a
// reference bench: a thermocouple input held, moved step by step, or noisy; the
// offset trimmed and read back; the calibration record read as its readers will.
// Settling times are kept short so that the runs take seconds.

#include "CliRun.h"
#include "SimProcess.h"
#include "RecordLines.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace {

using Json = nlohmann::json;

using cli_run::Explain;
using cli_run::RunCli;

std::string OffsetOnModule(const SimProcess& sim)
{
    // Reads the offset in a separate CLI run, so the value comes from the module and not from what
    // calibrate itself reported.
    const ProgramResult read = RunCli({"read", "offset", "--port", sim.DevicePath(), "--json"});
    const Json values = Json::parse(read.output, nullptr, false);
    // parse with exceptions off returns a discarded value on output that is not JSON, which is no
    // object; "?" then fails the caller's comparison with a readable value.
    return values.is_object() ? values["offset"]["text"].get<std::string>() : "?";
}

struct CalibrationBench : ::testing::Test {
    QTemporaryDir dir;
    // dir is declared first, so it exists when this initializer asks it for a path; folder and
    // file are removed when the test ends.
    std::string recordPath = dir.filePath("r.jsonl").toStdString();
};

TEST_F(CalibrationBench, ThermocoupleReadingHighIsTrimmedAndVerified)
{
    // Lag 0 makes the reading follow the input at once, so the 2 s settle is reached without
    // waiting on the sensor.
    SimProcess sim({"--sensor", "K", "--input", "25.8C", "--lag", "0"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    const ProgramResult run =
        RunCli({"calibrate", "--point", "25.0", "--tolerance", "0.2", "--settle", "2", "--no-prompt", "--record",
                recordPath, "--port", sim.DevicePath(), "--reference", "TC calibrator SN 1234", "--reference-due",
                "2027-03-01", "--by", "J. Smith", "--ambient", "22 °C 45 %RH"});
    // 25.8 read at the 25.0 point is an error of +0.8, outside 0.2, so the offset -0.8 is written
    // and the as-left mean is 25.0.
    ASSERT_EQ(run.exitCode, 0) << Explain(run);
    EXPECT_EQ(OffsetOnModule(sim), "-0.8");

    const std::vector<Json> records = RecordLines(recordPath);
    // The intent line goes out before the trim, so a run cut short still leaves what was about to
    // change; both lines share one run value.
    ASSERT_EQ(records.size(), 2u) << "the intent before the trim, then the run";
    EXPECT_EQ(records[0]["entry"], "intent");
    EXPECT_EQ(records[0]["offset"], Json({{"before", "0"}, {"writing", "-0.8"}}));
    const Json& record = records.back();
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["run"], records[0]["run"]);
    EXPECT_EQ(record["kind"], "calibration");
    EXPECT_EQ(record["command"], "calibrate");
    EXPECT_EQ(record["sensor"], "K");
    EXPECT_EQ(record["unit"], "°C");
    EXPECT_TRUE(record["id"].is_number());
    EXPECT_EQ(record["reference"], "TC calibrator SN 1234");
    EXPECT_EQ(record["reference-due"], "2027-03-01");
    EXPECT_EQ(record["by"], "J. Smith");
    EXPECT_EQ(record["ambient"], "22 °C 45 %RH");
    EXPECT_EQ(record["tolerance"]["given"], "0.2");
    EXPECT_EQ(record["offset"]["before"], "0");
    EXPECT_EQ(record["offset"]["after"], "-0.8");
    EXPECT_EQ(record["settings"]["offset"], "-0.8");
    EXPECT_TRUE(record["trimmed"].get<bool>());
    // The run passes on its as-left reading, though its as-found decision below is fail.
    EXPECT_EQ(record["result"], "pass");

    const Json& point = record["points"][0];
    EXPECT_EQ(point["reference"], 25.0);
    EXPECT_DOUBLE_EQ(point["as-found"]["mean"].get<double>(), 25.8);
    EXPECT_DOUBLE_EQ(point["as-found"]["error"].get<double>(), 0.8);
    EXPECT_EQ(point["as-found"]["decision"], "fail");
    EXPECT_TRUE(point["as-found"]["settled"].get<bool>());
    EXPECT_GE(point["as-found"]["settle-seconds"].get<double>(), 2.0);
    // With --settle 2 at least two readings are expected in the chart.
    EXPECT_GE(point["as-found"]["readings"].size(), 2u);
    EXPECT_DOUBLE_EQ(point["as-left"]["mean"].get<double>(), 25.0);
    EXPECT_EQ(point["as-left"]["decision"], "pass");
}

TEST_F(CalibrationBench, ATrimBeyondTheOffsetsRangeWritesNothing)
{
    SimProcess sim({"--sensor", "K", "--input", "25.8C", "--lag", "0"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // Point 0 with an input of 25.8: the trim would be -25.8, beyond what the offset takes, so it
    // is refused.
    const ProgramResult run = RunCli({"calibrate", "--point", "0", "--tolerance", "0.2", "--settle", "1",
                                      "--no-prompt", "--record", recordPath, "--port", sim.DevicePath()});
    // Status 8, out of tolerance: the as-found fails and no trim could be made.
    EXPECT_EQ(run.exitCode, 8) << "out of tolerance\n" << Explain(run);
    EXPECT_NE(run.errors.find("-25.8"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("wiring fault"), std::string::npos) << run.errors;
    EXPECT_EQ(OffsetOnModule(sim), "0") << "nothing written";

    const std::vector<Json> records = RecordLines(recordPath);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0]["trimmed"].get<bool>());
    EXPECT_EQ(records[0]["result"], "fail");
    // "after" stays at "0", the value before, since nothing was written.
    EXPECT_EQ(records[0]["offset"]["after"], "0");
    EXPECT_NE(records[0]["note"].get<std::string>().find("beyond the offset trim"), std::string::npos);
}

TEST_F(CalibrationBench, AnInputThatKeepsMovingDidNotSettle)
{
    // Noise of 0.3 degrees never stays within a band of 0.05 for a second.
    SimProcess sim({"--sensor", "K", "--input", "25.8C", "--input-noise", "0.3"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // check never trims, so its record holds one line and no intent.
    const ProgramResult run =
        RunCli({"check", "--point", "25.8", "--tolerance", "1", "--settle", "1", "--settle-timeout", "2",
                "--no-prompt", "--record", recordPath, "--port", sim.DevicePath()});
    // Status 9 wins over the mean that lies within tolerance: a mean of readings that never
    // settled gives no verdict.
    EXPECT_EQ(run.exitCode, 9) << "did not settle, though the mean is within the tolerance\n" << Explain(run);
    EXPECT_NE(run.errors.find("did not settle"), std::string::npos) << run.errors;
    const std::vector<Json> records = RecordLines(recordPath);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["command"], "check");
    EXPECT_EQ(records[0]["result"], "did not settle");
    EXPECT_FALSE(records[0]["points"][0]["as-found"]["settled"].get<bool>());
    EXPECT_EQ(records[0]["points"][0]["as-found"]["decision"], "did not settle");
    EXPECT_FALSE(records[0]["points"][0].contains("as-left"));
}

TEST_F(CalibrationBench, AMovingInputIsWaitedForThenTrimmedAndVerified)
{
    // The reference climbs from 20 to 25.8 °C in half-degree steps, a quarter of a
    // second apart, and the sensor follows with a lag: no reading stays within the
    // band for the 2 s settling time until the climb is over.
    SimProcess sim({"--sensor", "K", "--input", "20C", "--lag", "0.3"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // The calibration runs on another thread while this one moves the simulated input; get() below
    // waits for it.
    auto calibrating = std::async(std::launch::async, [&] {
        return RunCli({"calibrate", "--point", "25.0", "--tolerance", "0.2", "--settle", "2", "--settle-timeout",
                       "30", "--no-prompt", "--record", recordPath, "--port", sim.DevicePath()});
    });
    // Steps 20.5, 21.0 up to 25.5: eleven steps 250 ms apart, about 2.75 s. Halves are exact in
    // binary, so the sum does not drift and the loop stops at 25.5.
    for (double input = 20.5; input < 25.8; input += 0.5) {
        std::ostringstream text;
        text << input << "C";
        ASSERT_TRUE(sim.SetInput(text.str()));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // The last step lands on 25.8, where the input then stays so the reading can settle.
    ASSERT_TRUE(sim.SetInput("25.8C"));
    const ProgramResult run = calibrating.get();
    ASSERT_EQ(run.exitCode, 0) << Explain(run);
    EXPECT_EQ(OffsetOnModule(sim), "-0.8");

    std::vector<Json> records = RecordLines(recordPath);
    ASSERT_EQ(records.size(), 2u) << "the intent before the trim, then the run";
    // Drops the intent, leaving the result line at index 0.
    records.erase(records.begin());
    const Json& found = records[0]["points"][0]["as-found"];
    EXPECT_TRUE(found["settled"].get<bool>());
    // The climb alone takes about 2.75 s and settling needs 2 s more after it ends, so at least 3
    // s.
    EXPECT_GE(found["settle-seconds"].get<double>(), 3.0) << "not settled while the input climbed";
    // The first reading is taken while the input is still near 20.
    EXPECT_LT(found["readings"].front().get<double>(), 22.0) << "the chart shows the climb";
    EXPECT_NEAR(found["mean"].get<double>(), 25.8, 0.03);
    EXPECT_EQ(records[0]["points"][0]["as-left"]["decision"], "pass");
    // After the -0.8 trim the held 25.8 reads near 25.0.
    EXPECT_NEAR(records[0]["points"][0]["as-left"]["mean"].get<double>(), 25.0, 0.05);
}

// A record that cannot be kept is a failure: one that cannot be opened stops the run
// before anything is sent (status 2, as apply); one that cannot be written fails a
// run that passed, and its document says it is no pass.
TEST_F(CalibrationBench, ARecordThatCannotBeKeptIsNoPass)
{
    SimProcess sim({"--sensor", "K", "--input", "25.8C", "--lag", "0"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // --record is the last word, so each use appends its own path to a copy.
    const std::vector<std::string> calibrate{"calibrate", "--point", "25.0", "--tolerance", "0.2", "--settle",
                                             "0",         "--no-prompt", "--port", sim.DevicePath(), "--record"};

    auto unopenable = calibrate;
    // The folder does not exist, so the record file cannot be opened.
    unopenable.push_back(dir.filePath("no-such-folder/r.jsonl").toStdString());
    const ProgramResult notOpened = RunCli(unopenable);
    EXPECT_EQ(notOpened.exitCode, 2) << Explain(notOpened);
    // The record is opened before the port, so the refusal comes before any request.
    EXPECT_NE(notOpened.errors.find("nothing was sent"), std::string::npos) << notOpened.errors;
    // The offset is still its starting "0".
    EXPECT_EQ(OffsetOnModule(sim), "0");

    // A check that passes, but whose record cannot be written: every write to
    // /dev/full fails, no space left.
    const std::vector<std::string> full{"check",  "--point",   "25.8",        "--tolerance", "0.2",
                                        "--settle", "0",       "--no-prompt", "--port",      sim.DevicePath(),
                                        "--record", "/dev/full", "--json"};
    // A check at the input's own value, so the point passes; only keeping the record fails.
    const ProgramResult notWritten = RunCli(full);
    // Status 1: a run that passed but whose record could not be kept ends as a failure.
    EXPECT_EQ(notWritten.exitCode, 1) << Explain(notWritten);
    EXPECT_NE(notWritten.errors.find("cannot append the record"), std::string::npos) << notWritten.errors;
    const Json document = Json::parse(notWritten.output, nullptr, false);
    ASSERT_TRUE(document.is_object()) << Explain(notWritten);
    // The JSON document on standard output must not claim a pass either, and carries the same exit
    // code.
    EXPECT_NE(document["result"], "pass") << document.dump();
    EXPECT_EQ(document["exit-code"], 1) << document.dump();
}

// Values that cannot give a true verdict are refused (status 2) before the module or
// the record is touched.
TEST_F(CalibrationBench, ValuesThatCannotBeMeasuredAreRefused)
{
    SimProcess sim({"--sensor", "K", "--input", "25.8C", "--lag", "0"});
    ASSERT_TRUE(sim.Ready()) << sim.Error();
    // Each case holds the options under test and a phrase the error must contain: an empty, NaN or
    // infinite point, a hex tolerance, a settle longer than its timeout, a day that does not
    // exist, words for a date, and a due day already past.
    const struct {
        std::vector<std::string> options;
        const char* said;
    } cases[] = {
        {{"--point", ""}, "--point"},
        {{"--point", "nan"}, "--point"},
        {{"--point", "inf"}, "--point"},
        {{"--point", "25", "--tolerance", "0x10"}, "--tolerance"},
        {{"--point", "25", "--settle", "40", "--settle-timeout", "30"}, "--settle"},
        {{"--point", "25", "--reference-due", "2027-02-30"}, "calendar date"},
        {{"--point", "25", "--reference-due", "next year"}, "calendar date"},
        {{"--point", "25", "--reference-due", "2020-01-01"}, "overdue"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"calibrate", "--no-prompt", "--record", recordPath, "--port",
                                           sim.DevicePath()};
        // The tolerance is added only when the case gives none, so no case carries two.
        if (std::find(c.options.begin(), c.options.end(), "--tolerance") == c.options.end())
            arguments.insert(arguments.end(), {"--tolerance", "0.2"});
        // The case's options come last; the last word of each, the value at fault, labels its
        // failures.
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramResult run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 2) << c.options.back() << "\n" << Explain(run);
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << c.options.back() << "\n" << run.errors;
        // The record file must not even be created: the values are refused before it is opened.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(recordPath))) << c.options.back();
    }
    // No case reached the module: its offset stays "0".
    EXPECT_EQ(OffsetOnModule(sim), "0");
}

} // namespace
