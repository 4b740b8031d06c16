/*
 * Builds the series a trend follows and turns each round's reads into their values and log lines.
 * TrendSeriesFor picks the series from the sensor type, and ParametersOf turns them into the
 * parameters to read, each once. RowOf then matches every series to its read by parameter name,
 * and ValueOf parses that read's text. TrendLogLine writes the row in the same series order and
 * gathers the round's failures into the last column.
 */
#include "TrendSeries.h"

#include "module/InputTypes.h"
#include "records/Csv.h"
#include "records/Timestamps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kReading = "temperature";
constexpr const char* kReadingUnit = "°C";
constexpr const char* kCountUnit = "count";
// The AD channels, as `watch` names them.
constexpr const char* kAdChannels[] = {"ad-ch1", "ad-p1", "ad-p2"};

// "12.000mA" -> 12 in "mA"; a number in another unit, or none, is no value.
std::optional<double> NumberIn(const std::string& text, const std::string& unit)
{
    // A series that is not a signal passes an empty unit, so its text counts only as a bare number
    // with nothing after it.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value))
        return std::nullopt;
    std::string rest(end);
    // Leading spaces are dropped, so "12.000 mA" matches "mA" as well as "12.000mA" does.
    rest.erase(0, rest.find_first_not_of(' '));
    if (!rest.empty() && rest != unit)
        return std::nullopt;
    return value;
}

SeriesValue ValueOf(const TrendSeries& series, const ReadOutcome& read)
{
    if (read.failure)
        return {std::nullopt, read.failure->message};
    // A channel's signal and count come from the same read: the signal uses its converted text,
    // the count its raw text.
    const std::optional<std::string>& text = series.signal ? read.reading.converted : read.reading.text;
    if (!text)
        return {std::nullopt, "no value shown"};
    if (const auto value = NumberIn(*text, series.signal ? series.unit : std::string()))
        return {value, {}};
    // Text that is not a number becomes the failure itself.
    return {std::nullopt, *text}; // "错误", "开路"
}

std::string NumberText(double value)
{
    char text[32];
    // "%.6g" gives 12 as "12" and 0.1234567 as "0.123457".
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

} // namespace

std::string SeriesName(const TrendSeries& series)
{
    return series.signal ? series.parameter + " signal" : series.parameter;
}

std::string SeriesColumn(const TrendSeries& series)
{
    return SeriesName(series) + " (" + series.unit + ")";
}

std::vector<TrendSeries> TrendSeriesFor(std::optional<int> sensorPosition)
{
    // The reading always comes first and is the only series shown at first.
    std::vector<TrendSeries> series{{kReading, false, kReadingUnit, true}};
    const InputType* type = sensorPosition ? InputTypeAt(*sensorPosition) : nullptr;
    // An unknown position, or a type with an empty signal unit, leaves only the reading.
    if (!type || std::string(type->signalUnit).empty())
        return series;
    // Each channel adds its signal, then its count: three channels make seven series in all.
    for (const char* channel : kAdChannels) {
        series.push_back({channel, true, type->signalUnit, false});
        series.push_back({channel, false, kCountUnit, false});
    }
    return series;
}

std::vector<const Parameter*> ParametersOf(const std::vector<TrendSeries>& series)
{
    std::vector<const Parameter*> parameters;
    for (const TrendSeries& s : series) {
        const Parameter* p = FindParameter(s.parameter);
        // Duplicates are found by pointer, so a channel's two series give one parameter (seven
        // series, four parameters); a name FindParameter does not find is left out.
        if (p && std::find(parameters.begin(), parameters.end(), p) == parameters.end())
            parameters.push_back(p);
    }
    return parameters;
}

TrendRow RowOf(const std::vector<TrendSeries>& series, std::chrono::system_clock::time_point time,
               const std::vector<ReadOutcome>& reads)
{
    TrendRow row{time, {}};
    for (const TrendSeries& s : series) {
        const auto read = std::find_if(reads.begin(), reads.end(), [&](const ReadOutcome& r) {
            return r.parameter && r.parameter->name == s.parameter;
        });
        row.values.push_back(read == reads.end() ? SeriesValue{std::nullopt, "not read"} : ValueOf(s, *read));
    }
    return row;
}

std::string TrendLogHeader(const std::vector<TrendSeries>& series)
{
    std::string line = "time (UTC)";
    for (const TrendSeries& s : series)
        line += "," + CsvField(SeriesColumn(s));
    return line + ",failures";
}

std::string TrendLogLine(const std::vector<TrendSeries>& series, const TrendRow& row)
{
    std::string line = IsoTimestamp(row.time);
    std::string failures;
    // The loop stops at the shorter of the series and the values.
    for (std::size_t i = 0; i < series.size() && i < row.values.size(); ++i) {
        const SeriesValue& v = row.values[i];
        line += ",";
        if (v.value) {
            line += NumberText(*v.value);
            continue;
        }
        // A channel's count and signal come from one read: its failure is said once.
        const std::string failure = series[i].parameter + ": " + v.failure;
        // The substring test writes a failure once when a channel's signal and count fail alike.
        if (failures.find(failure) == std::string::npos)
            failures += (failures.empty() ? "" : "; ") + failure;
    }
    return line + "," + CsvField(failures);
}
