#pragma once
// What the trend follows of a module, and how a round of reads becomes its values and
// its line of the CSV log. The reading is always followed; for an analog input type
// (mV, V, mA) the AD channels too, as `watch` shows them: each channel's count and its
// signal in the type's unit. Plain C++.

#include "session/ModuleSession.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct TrendSeries {
    std::string parameter; // read each round: "temperature", "ad-ch1"
    bool signal = false;   // an AD channel's signal (its converted text), not its count
    std::string unit;      // "°C", "count", "mV", "V", "mA"
    bool shownAtFirst = false;
};

// "temperature", "ad-ch1 signal"
std::string SeriesName(const TrendSeries& series);
// "temperature (°C)": the log's column.
std::string SeriesColumn(const TrendSeries& series);

// The series of a module whose sensor type is at `sensorPosition` (none: not known,
// then only the reading).
std::vector<TrendSeries> TrendSeriesFor(std::optional<int> sensorPosition);
// The parameters to read each round for them, each once, in the series' order.
std::vector<const Parameter*> ParametersOf(const std::vector<TrendSeries>& series);

// One series' value in a round: a number in the series' unit, or why there is none.
struct SeriesValue {
    std::optional<double> value;
    std::string failure; // when there is no value: "no reply", "开路"
};

// A round's value of each series, from the round's reads.
struct TrendRow {
    std::chrono::system_clock::time_point time;
    std::vector<SeriesValue> values; // in the series' order
};
TrendRow RowOf(const std::vector<TrendSeries>& series, std::chrono::system_clock::time_point time,
               const std::vector<ReadOutcome>& reads);

// The log: a header naming the columns and their units, then a line per round: the
// time (ISO 8601, UTC), each value, then the failures of the round ("ad-ch1: no
// reply"). A value that did not come is an empty cell: never the one before it.
std::string TrendLogHeader(const std::vector<TrendSeries>& series);
std::string TrendLogLine(const std::vector<TrendSeries>& series, const TrendRow& row);
