// What the trend follows of a module (its AD channels too, for an analog type) and its
// CSV log: a header naming the columns and their units, a line per round, a read that
// failed as an empty cell with its failure, Stop, and a log that cannot be written
// stopping and saying so. On the gated fake bus, one request at a time, on a virtual
// clock.

#include "FakeConsole.h"
#include "GatedBus.h"
#include "TempFolder.h"
#include "assistant/AssistantWindow.h"
#include "assistant/TrendChart.h"
#include "assistant/TrendPanel.h"
#include "assistant/TrendSeries.h"
#include "module/InputTypes.h"
#include "module/ModuleRegisters.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using fake_bus::FakeBus;
using fake_bus::FakeModule;

// Gives the position of the input type whose list text matches. An unknown text adds a failure and
// gives -1, so the test goes on.
int PositionOf(const char* listText)
{
    for (const InputType& type : kInputTypes) {
        if (std::string(type.listText) == listText)
            return type.position;
    }
    ADD_FAILURE() << listText;
    return -1;
}

// Gives one column name per series, in the order TrendSeriesFor gives them.
std::vector<std::string> ColumnsOf(const std::vector<TrendSeries>& series)
{
    std::vector<std::string> columns;
    for (const TrendSeries& s : series)
        columns.push_back(SeriesColumn(s));
    return columns;
}

TEST(TrendSeries, AnAnalogTypeAddsItsAdChannelsInItsUnitAndATemperatureTypeNone)
{
    // A temperature type trends its reading alone, in °C.
    const std::vector<std::string> readingOnly{"temperature (°C)"};
    auto analog = [](const std::string& unit) {
        // An analog type adds two columns for each of ad-ch1, ad-p1 and ad-p2: a signal in the
        // type's unit and a raw count. That makes seven columns in all.
        return std::vector<std::string>{"temperature (°C)", "ad-ch1 signal (" + unit + ")", "ad-ch1 (count)",
                                        "ad-p1 signal (" + unit + ")", "ad-p1 (count)",
                                        "ad-p2 signal (" + unit + ")", "ad-p2 (count)"};
    };
    // A type that is not known and a position past the list, 99, fall back to the reading alone,
    // as thermocouples and PT100 do.
    const struct {
        const char* label;
        std::optional<int> position;
        std::vector<std::string> columns;
    } cases[] = {
        {"thermocouple K", PositionOf("K"), readingOnly},
        {"PT100", PositionOf("PT100"), readingOnly},
        {"type not known", std::nullopt, readingOnly},
        {"type outside the list", 99, readingOnly},
        {"0~15mV", PositionOf("0~15mV"), analog("mV")},
        {"±1V", PositionOf("±1V"), analog("V")},
        {"4~20mA", PositionOf("4~20mA"), analog("mA")},
    };
    for (const auto& c : cases) {
        const std::vector<TrendSeries> series = TrendSeriesFor(c.position);
        EXPECT_EQ(ColumnsOf(series), c.columns) << c.label;
        // The reading is shown at first; the channels wait to be asked for.
        ASSERT_FALSE(series.empty()) << c.label;
        EXPECT_TRUE(series.front().shownAtFirst) << c.label;
        for (std::size_t i = 1; i < series.size(); ++i)
            EXPECT_FALSE(series[i].shownAtFirst) << c.label << " " << i;
        // Each parameter read once a round, whatever series it gives.
        EXPECT_EQ(ParametersOf(series).size(), c.columns.size() == 1 ? 1u : 4u) << c.label;
    }
}

// Builds a reading as the module gave it: text is the raw value, and converted is the signal with
// its unit, as in 12.000mA.
ReadOutcome Read(const char* name, std::optional<std::string> text, std::optional<std::string> converted = {})
{
    ReadOutcome read;
    read.parameter = FindParameter(name);
    read.reading.text = std::move(text);
    read.reading.converted = std::move(converted);
    return read;
}

// Builds a read that got no reply, with the message the log shows for it.
ReadOutcome Failed(const char* name, const std::string& message)
{
    ReadOutcome read;
    read.parameter = FindParameter(name);
    read.failure = Failure{FailureKind::NoReply, message};
    return read;
}

TEST(TrendSeries, ALogLineHoldsEachValueInItsUnitAndLeavesAMissingOneEmpty)
{
    const std::vector<TrendSeries> series = TrendSeriesFor(PositionOf("4~20mA"));
    // The time comes first and the failures last, with each series in between in TrendSeriesFor's
    // order.
    ASSERT_EQ(TrendLogHeader(series), "time (UTC),temperature (°C),ad-ch1 signal (mA),ad-ch1 (count),"
                                      "ad-p1 signal (mA),ad-p1 (count),ad-p2 signal (mA),ad-p2 (count),failures");
    // A fixed time point in milliseconds since the epoch. The log writes it in UTC with its
    // milliseconds.
    const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1767323045250));
    const struct {
        const char* label;
        std::vector<ReadOutcome> reads;
        const char* line;
    } cases[] = {
        {"every read answered",
         {Read("temperature", "23.5"), Read("ad-ch1", "120000", "12.000mA"), Read("ad-p1", "40000", "5.763mA"),
          Read("ad-p2", "32768", "12.000mA")},
         "2026-01-02T03:04:05.250Z,23.5,12,120000,5.763,40000,12,32768,"},
        {"a read with no reply: its cells empty, its failure said once",
         {Read("temperature", "23.5"), Failed("ad-ch1", "no reply"), Read("ad-p1", "40000", "5.763mA"),
          Read("ad-p2", "32768", "12.000mA")},
         "2026-01-02T03:04:05.250Z,23.5,,,5.763,40000,12,32768,ad-ch1: no reply"},
        {"an open loop: a count, and no signal",
         {Read("temperature", "23.5"), Read("ad-ch1", "99990", "开路"), Read("ad-p1", "40000", "5.763mA"),
          Read("ad-p2", "32768", "12.000mA")},
         "2026-01-02T03:04:05.250Z,23.5,,99990,5.763,40000,12,32768,ad-ch1: 开路"},
        {"a count the module marks as wrong, a signal in another unit, a failure with a comma",
         {Failed("temperature", "no reply, after 3 tries"), Read("ad-ch1", "错误", "12.000mA"),
          Read("ad-p1", "40000", "5.763V"), Read("ad-p2", "32768", "12.000mA")},
         "2026-01-02T03:04:05.250Z,,12,,,40000,12,32768,"
         "\"temperature: no reply, after 3 tries; ad-ch1: 错误; ad-p1: 5.763V\""},
        {"a parameter not read at all",
         {Read("temperature", "23.5")},
         "2026-01-02T03:04:05.250Z,23.5,,,,,,,ad-ch1: not read; ad-p1: not read; ad-p2: not read"},
    };
    // Signals lose their unit and trailing zeros: 12.000mA gives 12 and 5.763mA gives 5.763. A
    // failed read empties both its cells. A converted text that is not a number in the column's
    // unit, such as 开路 or 5.763V in an mA column, leaves the signal empty and goes to failures. A
    // raw text that is no number empties the count. Failures are joined by "; ", and the field is
    // quoted when it holds a comma. With no failures, the line ends in an empty field.
    for (const auto& c : cases)
        EXPECT_EQ(TrendLogLine(series, RowOf(series, at, c.reads)), c.line) << c.label;
}

// A file that takes `lines` lines, then fails as a full disk does.
class FillingFile : public RecordFile {
public:
    FillingFile(std::string path, int lines, std::vector<std::string>& written)
        : path_(std::move(path)), left_(lines), written_(written)
    {
    }
    bool append(const std::string& line) override
    {
        if (left_-- <= 0)
            return false;
        written_.push_back(line);
        return true;
    }
    const std::string& path() const override { return path_; }

private:
    std::string path_;
    int left_;
    std::vector<std::string>& written_;
};

class TrendLogTest : public TempFolderTest {
protected:
    // Members are built in declaration order (clock, modules, bus, gated, console), whatever the
    // order of this initializer list. The bus keeps the module vector, so the module set up below
    // is the one it answers as.
    TrendLogTest() : TempFolderTest("velt-trend-log-"), bus(clock, modules), gated(bus)
    {
        // One module, at address 4.
        modules.resize(1);
        modules[0].address = 4;
        auto& registers = modules[0].registers;
        registers[ReadRegister("temperature")] = 235;
        // ad-ch1, 32 bits: R = 75000, P = 7500, 7.5 mV in the 0~15mV range.
        registers[module::kChannel1Ad32] = 1;
        registers[module::kChannel1Ad32 + 1] = 75000 - 65536;
        registers[module::kAdValue16] = 49151; // 7.5 mV by protocol 1's offset count, 11.25 by protocol 2's
    }
    // The gate is opened so that no request stays held there once the test ends.
    ~TrendLogTest() override { gated.openUp(); }

    // Writes the type code of the type with that list text into the sensor register. A text not in
    // the list leaves the register as it was.
    void setType(const char* listText)
    {
        for (const InputType& type : kInputTypes) {
            if (std::string(type.listText) == listText)
                modules[0].registers[ReadRegister("sensor")] = type.typeCode;
        }
    }

    // Lets the watch's requests through one by one until `rows` more rounds are drawn.
    void letRoundsThrough(TrendPanel& trend, std::size_t rows)
    {
        // The target counts from the samples already drawn, so rows is how many more rounds are
        // wanted.
        const std::size_t wanted = trend.chart()->samples().size() + rows;
        // At most 100 releases are made, so a round that never comes fails the assert below
        // instead of looping for ever.
        for (int requests = 0; requests < 100 && trend.chart()->samples().size() < wanted; ++requests) {
            const int before = gated.waiting.load();
            // Each release lets one request through. waiting rising past before means the next
            // request has reached the gate.
            gated.gate.release();
            // At the next request's gate, the round before it has been told.
            QTRY_VERIFY_WITH_TIMEOUT(gated.waiting.load() > before, 10000);
            // Events are processed so that the round already told reaches the chart before its
            // samples are counted.
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(trend.chart()->samples().size(), wanted);
    }

    // Started on the module; at the first request's gate.
    void startOn(TrendPanel& trend)
    {
        trend.setModule("/dev/fake0", 4);
        // The spy is made before start, so seriesChosen cannot be missed.
        QSignalSpy chosen(&trend, &TrendPanel::seriesChosen);
        ASSERT_TRUE(trend.start());
        QTRY_COMPARE_WITH_TIMEOUT(gated.waiting.load(), 1, 10000); // the type's read
        // Releasing the type's read lets the panel choose its series. The next request is then
        // held at the gate.
        gated.gate.release();
        ASSERT_TRUE(chosen.wait(10000));
    }

    void stopOn(TrendPanel& trend)
    {
        QSignalSpy stopped(&trend, &TrendPanel::stopped);
        // Stop comes first, then the gate opens, so the held request can end and the panel can
        // report stopped.
        trend.stop();
        gated.openUp();
        ASSERT_TRUE(stopped.wait(10000));
    }

    static std::vector<std::string> LinesOf(const std::string& path)
    {
        // Binary mode keeps the bytes as written. getline splits on each newline and drops it.
        std::ifstream file(path, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    FakeClock clock;
    std::vector<FakeModule> modules;
    FakeBus bus;
    GatedBus gated;
    FakeConsole console;
};

TEST_F(TrendLogTest, AnAnalogModulesChannelsAreSeriesToShowWithTheirStatistics)
{
    setType("0~15mV");
    AssistantWindow window(WorkEnv{gated, clock, console}, {});
    TrendPanel& trend = *window.trend();
    startOn(trend);
    // 0~15mV is an analog type, so there are seven series and seven boxes, with only the reading
    // shown at first.
    ASSERT_EQ(trend.seriesBoxes().size(), 7u);
    ASSERT_EQ(trend.chart()->seriesCount(), 7u);
    EXPECT_TRUE(trend.chart()->series(0).shown);
    EXPECT_FALSE(trend.chart()->series(1).shown);
    trend.seriesBoxes()[1]->setChecked(true); // ad-ch1's signal
    EXPECT_TRUE(trend.chart()->series(1).shown);
    // A series takes its unit from the type, mV here.
    EXPECT_EQ(trend.chart()->series(1).unit, QStringLiteral("mV"));
    for (QCheckBox* box : trend.seriesBoxes())
        EXPECT_FALSE(box->accessibleName().isEmpty());

    // Two rounds pass. ad-ch1's count of 75000 gives 7.5 mV, and ad-p1's 49151 gives 7.5 mV by
    // protocol 1's offset count.
    letRoundsThrough(trend, 2);
    EXPECT_DOUBLE_EQ(trend.chart()->samples(0).back().value, 23.5);
    EXPECT_DOUBLE_EQ(trend.chart()->samples(1).back().value, 7.5);
    EXPECT_DOUBLE_EQ(trend.chart()->samples(2).back().value, 75000);
    EXPECT_DOUBLE_EQ(trend.chart()->samples(3).back().value, 7.5); // ad-p1's signal
    // The stats cover both rounds of ad-ch1's signal: count 2 and mean 7.5, shown with two
    // decimals and the unit.
    const TrendStats stats = trend.chart()->stats(1);
    EXPECT_EQ(stats.count, 2u);
    EXPECT_EQ(stats.mean, 7.5);
    EXPECT_TRUE(trend.chart()->statsText(1).contains(QStringLiteral("7.50 mV"))) << trend.chart()->statsText(1).toStdString();
    stopOn(trend);
}

TEST_F(TrendLogTest, AThermocoupleHasItsReadingAlone)
{
    setType("K");
    AssistantWindow window(WorkEnv{gated, clock, console}, {});
    TrendPanel& trend = *window.trend();
    startOn(trend);
    // A thermocouple has its reading only, and a lone series gets no box.
    EXPECT_TRUE(trend.seriesBoxes().empty());
    EXPECT_EQ(trend.chart()->seriesCount(), 1u);
    letRoundsThrough(trend, 2);
    stopOn(trend);
    // Nothing but the type and the reading was asked.
    for (const fake_bus::Heard& heard : bus.heard) {
        const std::uint16_t reg = fake_bus::RegisterOf(heard.frame);
        EXPECT_TRUE(reg == ReadRegister("sensor") || reg == ReadRegister("temperature")) << reg;
    }
}

TEST_F(TrendLogTest, TheLogHasAHeaderALinePerRoundAndAFailedReadAsAnEmptyCell)
{
    setType("0~15mV");
    AssistantWindow window(WorkEnv{gated, clock, console}, {});
    TrendPanel& trend = *window.trend();
    const std::string path = pathOf("trend.csv");
    // The chooser hands back a path in the test's temp folder instead of asking.
    trend.setLogFileChooser([&] { return QString::fromStdString(path); });
    EXPECT_FALSE(trend.startLog()); // nothing to log before the watch
    startOn(trend);
    ASSERT_TRUE(trend.startLogButton()->isEnabled());
    QTest::mouseClick(trend.startLogButton(), Qt::LeftButton);
    ASSERT_TRUE(trend.logging());
    EXPECT_TRUE(trend.stopLogButton()->isEnabled());

    // Two answered rounds, one round with the module silent and one answered again make four
    // logged lines after the header.
    letRoundsThrough(trend, 2);
    modules[0].silent = true; // the worker waits at the gate: the module falls silent
    letRoundsThrough(trend, 1);
    modules[0].silent = false;
    letRoundsThrough(trend, 1);
    QTest::mouseClick(trend.stopLogButton(), Qt::LeftButton);
    EXPECT_FALSE(trend.logging());
    EXPECT_TRUE(trend.logLabel()->text().contains(QString::fromStdString(path)));
    letRoundsThrough(trend, 1); // after Stop: not logged
    stopOn(trend);

    const std::vector<std::string> lines = LinesOf(path);
    // The file holds the header and four rounds. The round after Stop is not in it.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "time (UTC),temperature (°C),ad-ch1 signal (mV),ad-ch1 (count),ad-p1 signal (mV),"
                        "ad-p1 (count),ad-p2 signal (mV),ad-p2 (count),failures");
    // The date and minute are fixed by the virtual clock, while the seconds and milliseconds may
    // vary.
    const std::regex time("^2026-01-02T03:04:[0-9]{2}\\.[0-9]{3}Z,");
    // An answered line has temperature 23.5 and ad-ch1 at 7.5 mV from 75000. ad-p1 and ad-p2 both
    // come from the 16-bit count 49151: 7.5 mV and 11.25 mV by their two protocols.
    const std::string answered = ",23.5,7.5,75000,7.5,49151,11.25,49151,";
    for (const std::size_t i : {1u, 2u, 4u}) {
        EXPECT_TRUE(std::regex_search(lines[i], time)) << lines[i];
        EXPECT_NE(lines[i].find(answered), std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].back(), ',') << lines[i]; // no failures
    }
    EXPECT_TRUE(std::regex_search(lines[3], time)) << lines[3];
    // Eight commas in a row mean every series cell of the silent round is empty after the time.
    EXPECT_NE(lines[3].find(",,,,,,,,"), std::string::npos) << lines[3]; // never the value before
    EXPECT_NE(lines[3].find("temperature: "), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("ad-ch1: "), std::string::npos) << lines[3];
    // The lines begin with fixed-width ISO times, so comparing them as strings compares their
    // times.
    EXPECT_LT(lines[1], lines[2]); // later rounds, later times
}

TEST_F(TrendLogTest, ALogThatCannotBeWrittenStopsAndSaysSo)
{
    setType("K");
    AssistantWindow window(WorkEnv{gated, clock, console}, {});
    TrendPanel& trend = *window.trend();
    startOn(trend);

    // A disk full from the start: the header does not go in, and no log runs.
    trend.setLogFileChooser([] { return QStringLiteral("/dev/full"); });
    // /dev/full is the Linux device whose writes fail for lack of space, so the header is refused
    // and startLog gives false.
    EXPECT_FALSE(trend.startLog());
    EXPECT_FALSE(trend.logging());
    // The label names the path that failed, and Start stays on.
    EXPECT_TRUE(trend.logLabel()->text().contains(QStringLiteral("/dev/full")));
    EXPECT_TRUE(trend.startLogButton()->isEnabled());

    // A disk that fills after the header and one line.
    std::vector<std::string> written;
    trend.setLogFileChooser([] { return QStringLiteral("filling.csv"); });
    // Each opening gives a FillingFile that takes two lines, the header and one round, with the
    // second member of RecordFileOpening left empty.
    trend.setLogOpener([&](const std::string& path) {
        return RecordFileOpening{std::make_unique<FillingFile>(path, 2, written), {}};
    });
    ASSERT_TRUE(trend.startLog());
    // Over three rounds, the first round is written, the second round's append fails and stops the
    // log, and the third round is drawn but not logged.
    letRoundsThrough(trend, 3);
    EXPECT_FALSE(trend.logging());
    EXPECT_EQ(written.size(), 2u);
    EXPECT_TRUE(trend.logLabel()->text().contains(QStringLiteral("filling.csv")));
    // With the log stopped by a failure, its Stop button is off too.
    EXPECT_FALSE(trend.stopLogButton()->isEnabled());
    EXPECT_EQ(trend.chart()->samples().size(), 3u); // the trend goes on
    stopOn(trend);
}

} // namespace
