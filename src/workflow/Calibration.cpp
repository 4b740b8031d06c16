/*
 * Turns timed readings of a module into calibration results. SettlingDetector keeps readings until
 * they have stayed within a band for long enough, and its measurement gives the mean and spread of
 * the last settle window; DecisionOf and Overall then judge each point's error against a tolerance
 * and an uncertainty. Around that sit the parsers for numbers, tolerances, point lists and
 * readings, the up-and-down order of points and their hysteresis, the offset trim in tenths, and
 * month arithmetic for due dates. Most comparisons go through Rounded, so that differences of
 * readings compare at the readings' resolution and not at double precision.
 */
#include "Calibration.h"

#include "records/Records.h"
#include "module/InputTypes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Readings come in hundredths (or thousandths of a mA); sums of them are kept to this
// many places so that 25.8 - 25.0 compares as 0.8.
double Rounded(double value, int places = 4)
{
    // std::round sends halves away from zero: Rounded(2.5, 0) is 3 and Rounded(-2.5, 0) is -3.
    const double scale = std::pow(10.0, places);
    return std::round(value * scale) / scale;
}

// A number's shortest text to 4 places: 0.2 -> "0.2", 0.08 -> "0.08".
std::string ShortText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", Rounded(value));
    std::string shortest = text;
    // Trailing zeros are cut, then a bare point: 2.0 gives "2.0000", then "2.", then "2"; 0 gives
    // "0" because the point stops the trim.
    shortest.erase(shortest.find_last_not_of('0') + 1);
    if (!shortest.empty() && shortest.back() == '.')
        shortest.pop_back();
    return shortest;
}

// The type codes of the mV, V and mA ranges start here; below are the resistance
// sensors and the thermocouples.
constexpr std::uint8_t kFirstAnalogCode = 0x20; // "0~15mV"

// Mean, high minus low, and count of the readings from one index to the end.
struct Spread {
    double mean = 0;
    double spread = 0;
    int count = 0;
};

Spread SpreadOf(const std::vector<TimedReading>& readings, std::size_t from)
{
    Spread s;
    // An index past the end gives all zeros, so an empty detector's measurement has count 0 and
    // never divides by zero.
    if (from >= readings.size())
        return s;
    double low = readings[from].value;
    double high = low;
    double sum = 0;
    for (std::size_t i = from; i < readings.size(); ++i) {
        low = std::min(low, readings[i].value);
        high = std::max(high, readings[i].value);
        sum += readings[i].value;
    }
    // Readings 25.80, 25.85 and 25.82 from index 0 give count 3, mean 25.8233 and spread 0.05.
    s.count = static_cast<int>(readings.size() - from);
    s.mean = Rounded(sum / s.count);
    s.spread = Rounded(high - low);
    return s;
}

} // namespace

SettlingDetector::State SettlingDetector::add(const TimedReading& reading)
{
    // Once the detector is Settled or TimedOut that state is final, and later readings are not
    // even stored.
    if (state_ != State::Settling)
        return state_;
    readings_.push_back(reading);
    const double newest = reading.seconds;
    // A point settles when the stored readings reach back at least settleSeconds before the newest
    // and the window's start lies inside the latest run within band, so every window reading fits
    // the band. With settle 10 and band 0.05, readings 26.0 at 0 s, 25.80 at 5 s, 25.82 at 10 s
    // and 25.85 at 15 s settle at 15 s: the window starts at index 1 and the run also starts at
    // index 1. Timeout is checked only when not settled.
    const bool longEnough = readings_.front().seconds <= newest - rule_.settleSeconds;
    if (longEnough && windowStart() >= bandRunStart())
        state_ = State::Settled;
    else if (newest >= rule_.timeoutSeconds)
        state_ = State::TimedOut;
    return state_;
}

std::size_t SettlingDetector::windowStart() const
{
    if (readings_.empty())
        return 0;
    // The window starts at the last reading at or before settleSeconds before the newest; when
    // none is that old, start stays 0, which is why add also checks longEnough.
    const double from = readings_.back().seconds - rule_.settleSeconds;
    std::size_t start = 0;
    for (std::size_t i = 0; i < readings_.size(); ++i) {
        if (readings_[i].seconds <= from)
            start = i;
    }
    return start;
}

std::size_t SettlingDetector::bandRunStart() const
{
    if (readings_.empty())
        return 0;
    // The walk goes back from the newest reading, widening the low-high range while it stays
    // within band, and returns the earliest index of that unbroken run; that is the newest index
    // alone when the reading before it already breaks the band.
    double low = readings_.back().value;
    double high = low;
    std::size_t start = readings_.size() - 1;
    while (start > 0) {
        const double value = readings_[start - 1].value;
        const double newLow = std::min(low, value);
        const double newHigh = std::max(high, value);
        // Compared at the readings' resolution: 25.85 - 25.80 is within a band of 0.05.
        if (Rounded(newHigh - newLow) > rule_.band)
            break;
        low = newLow;
        high = newHigh;
        --start;
    }
    return start;
}

double SettlingDetector::windowSpread() const
{
    return SpreadOf(readings_, windowStart()).spread;
}

double SettlingDetector::secondsToSettle() const
{
    // Settled gives 0, and an empty detector gives the whole settleSeconds.
    if (state_ == State::Settled || readings_.empty())
        return state_ == State::Settled ? 0 : rule_.settleSeconds;
    // Otherwise the estimate assumes the current run within band holds: a run starting at 5 s with
    // the newest reading at 12 s and settle 10 leaves 3 s.
    const double settlesAt = readings_[bandRunStart()].seconds + rule_.settleSeconds;
    return std::max(0.0, settlesAt - readings_.back().seconds);
}

double SettlingDetector::secondsToTimeout() const
{
    // Time is measured on the readings' own clock, the same clock add compares timeoutSeconds
    // against.
    const double now = readings_.empty() ? 0 : readings_.back().seconds;
    return std::max(0.0, rule_.timeoutSeconds - now);
}

PointMeasurement SettlingDetector::measurement() const
{
    PointMeasurement m;
    // Mean and spread are filled in even for a point that timed out; settled tells whether to
    // trust them. settleSeconds is the newest reading's time, to a tenth.
    m.settled = state_ == State::Settled;
    const Spread s = SpreadOf(readings_, windowStart());
    m.mean = s.mean;
    m.spread = s.spread;
    m.count = s.count;
    m.settleSeconds = readings_.empty() ? 0 : Rounded(readings_.back().seconds, 1);
    m.chartReadings = ChartReadings(readings_);
    return m;
}

// Keeps the first reading at or after each next whole second: readings at 0.0, 0.4, 1.2, 1.9 and
// 3.5 s keep 0.0, 1.2 and 3.5, and missing seconds are not filled.
std::vector<double> ChartReadings(const std::vector<TimedReading>& readings)
{
    std::vector<double> chart;
    double nextSecond = 0;
    for (const TimedReading& reading : readings) {
        if (reading.seconds < nextSecond)
            continue;
        chart.push_back(reading.value);
        nextSecond = std::floor(reading.seconds) + 1;
    }
    return chart;
}

// Each value is scaled between the list's lowest and highest onto eight blocks of rising height,
// rounded to the nearest: 0, 5 and 10 give levels 0, 4 (3.5 rounds up) and 7. When all values are
// equal, or there is only one, every block is level 3.
std::string Sparkline(const std::vector<double>& values)
{
    static const char* const kBlocks[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
    if (values.empty())
        return {};
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::string line;
    for (const double value : values) {
        int level = 3;
        if (*high > *low)
            level = static_cast<int>(std::lround((value - *low) / (*high - *low) * 7));
        line += kBlocks[std::clamp(level, 0, 7)];
    }
    return line;
}

std::optional<double> ParseNumber(const std::string& text)
{
    // strtod alone takes hex, "nan", "inf" and leading blanks: the form is checked first.
    std::size_t at = 0;
    // The accepted form is an optional sign, digits with at most one point and at least one digit
    // in all, then an optional exponent that has digits, and nothing more. So "5.", ".5" and
    // "-1e3" pass, while ".", "1e", " 1" and "0x10" fail.
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    const auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
        return at - from;
    };
    std::size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0)
        return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (digits() == 0)
            return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    // strtod runs only on text of that form; an exponent too large, as in "1e999", gives infinity,
    // which is refused.
    const double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<ToleranceText> ParseTolerance(const std::string& text)
{
    // A trailing % marks a share of the span; the amount must not be negative, so "0.5%" is 0.5
    // percent and "-1" is refused. The given text is kept as it was.
    const bool percent = !text.empty() && text.back() == '%';
    const std::optional<double> amount = ParseNumber(percent ? text.substr(0, text.size() - 1) : text);
    if (!amount || *amount < 0)
        return std::nullopt;
    return ToleranceText{text, *amount, percent};
}

std::optional<ToleranceSpan> SignalSpanOf(int sensorPosition)
{
    // Only input types with a signal unit have a span; a position for which InputTypeAt gives null
    // has none either.
    const InputType* type = InputTypeAt(sensorPosition);
    if (!type || type->signalUnit == std::string())
        return std::nullopt;
    return ToleranceSpan{type->signalLower, type->signalUpper, true};
}

double ToleranceValue(const ToleranceText& tolerance, double lower, double upper)
{
    if (!tolerance.percentOfSpan)
        return tolerance.amount;
    // A percent tolerance becomes that share of the span's width, whichever way round the limits
    // are: 0.5% of 4 to 20 is 0.5 / 100 * 16 = 0.08.
    return Rounded(tolerance.amount / 100 * std::abs(upper - lower), 6);
}

const char* DecisionText(Decision decision)
{
    switch (decision) {
    case Decision::Pass:
        return "pass";
    case Decision::PassWithinUncertainty:
        return "pass, within uncertainty";
    case Decision::FailWithinUncertainty:
        return "fail, within uncertainty";
    case Decision::Fail:
        return "fail";
    case Decision::DidNotSettle:
        return "did not settle";
    case Decision::NotMeasured:
        break;
    }
    return "not measured";
}

bool Passes(Decision decision)
{
    return decision == Decision::Pass || decision == Decision::PassWithinUncertainty;
}

double ErrorOf(const PointMeasurement& measurement, double reference)
{
    // Positive when the module reads above the reference.
    return Rounded(measurement.mean - reference);
}

Decision DecisionOfError(double error, double tolerance, double uncertainty)
{
    // How far inside the tolerance the error is (outside: below 0), at the readings'
    // resolution so that 0.2 off at a tolerance of 0.2 is on the edge, not past it.
    const double margin = Rounded(Rounded(tolerance, 6) - std::abs(error), 6);
    // A negative uncertainty counts as 0, leaving only Pass or Fail. With tolerance 0.2 and
    // uncertainty 0.05, an error of 0.18 leaves margin 0.02, PassWithinUncertainty; 0.22 gives
    // -0.02, FailWithinUncertainty; 0.3 gives -0.1, Fail. A margin of exactly 0 with no
    // uncertainty is Pass.
    const double band = Rounded(std::max(uncertainty, 0.0), 6);
    if (margin >= 0)
        return margin < band ? Decision::PassWithinUncertainty : Decision::Pass;
    return -margin < band ? Decision::FailWithinUncertainty : Decision::Fail;
}

Decision DecisionOf(const PointMeasurement& measurement, double reference, double tolerance, double uncertainty)
{
    if (!measurement.settled)
        return Decision::DidNotSettle;
    return DecisionOfError(ErrorOf(measurement, reference), tolerance, uncertainty);
}

Decision Overall(const std::vector<Decision>& decisions)
{
    // An empty list is NotMeasured; otherwise the first Fail, DidNotSettle or NotMeasured met
    // decides the whole. Failing that, any FailWithinUncertainty outranks any
    // PassWithinUncertainty, which outranks Pass.
    if (decisions.empty())
        return Decision::NotMeasured;
    bool failWithin = false;
    bool passWithin = false;
    for (const Decision decision : decisions) {
        if (decision == Decision::Fail || decision == Decision::DidNotSettle || decision == Decision::NotMeasured)
            return decision;
        failWithin = failWithin || decision == Decision::FailWithinUncertainty;
        passWithin = passWithin || decision == Decision::PassWithinUncertainty;
    }
    if (failWithin)
        return Decision::FailWithinUncertainty;
    return passWithin ? Decision::PassWithinUncertainty : Decision::Pass;
}

std::optional<double> UncertaintyRatio(double tolerance, double uncertainty)
{
    // Written as !(x > 0) so that NaN gives no ratio, as zero and negative do.
    if (!(uncertainty > 0))
        return std::nullopt;
    return tolerance / uncertainty;
}

std::string RatioText(double ratio)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f:1", ratio);
    return text;
}

std::optional<std::string> UncertaintyRatioWarning(double tolerance, double uncertainty, const std::string& unit)
{
    const std::optional<double> ratio = UncertaintyRatio(tolerance, uncertainty);
    // Compared as the certificate shows it: 3.96 shows as 4.0:1 and does not warn.
    if (!ratio || Rounded(*ratio, 1) >= kLowestUncertaintyRatio)
        return std::nullopt;
    // Each amount is ShortText with the unit after a space when there is one, for example ±0.08
    // mA.
    const auto amount = [&](double value) { return "±" + ShortText(value) + (unit.empty() ? "" : " " + unit); };
    char times[32];
    std::snprintf(times, sizeof times, "%.1f", *ratio);
    return "the tolerance " + amount(tolerance) + " is only " + times + " times the measurement's uncertainty " + amount(uncertainty) + " (below " +
           RatioText(kLowestUncertaintyRatio) + "): a decision near the tolerance's edge says little; use a better "
           "reference or a wider tolerance";
}

std::optional<PointList> ParsePointList(const std::string& text)
{
    const auto trimmed = [](std::string piece) {
        piece.erase(0, piece.find_first_not_of(' '));
        piece.erase(piece.find_last_not_of(' ') + 1);
        return piece;
    };
    std::vector<std::string> items;
    // Splits at every comma and trims blanks from both ends of each piece; an empty text, ",," or
    // a trailing comma leaves an empty item, which ParseNumber refuses.
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        items.push_back(trimmed(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    PointList list;
    list.percentOfSpan = !items.back().empty() && items.back().back() == '%';
    for (std::string& item : items) {
        const bool percent = !item.empty() && item.back() == '%';
        if (percent && !list.percentOfSpan)
            return std::nullopt; // "10%,20": the list's last point says what all are
        if (percent)
            item = trimmed(item.substr(0, item.size() - 1)); // "50 %"
        const std::optional<double> value = ParseNumber(item);
        // Percent values must lie in 0 to 100; plain values get no range check here.
        if (!value || (list.percentOfSpan && (*value < 0 || *value > 100)))
            return std::nullopt;
        list.values.push_back(*value);
    }
    return list;
}

double PointAtShare(double percent, double lower, double upper)
{
    // 50% of 4 to 20 gives 4 + 0.5 * 16 = 12.
    return Rounded(lower + percent / 100 * (upper - lower), 6);
}

const char* DirectionText(Direction direction)
{
    switch (direction) {
    case Direction::Up:
        return "up";
    case Direction::Down:
        return "down";
    case Direction::None:
        break;
    }
    return "";
}

std::vector<PlannedPoint> PointSequence(const std::vector<PlannedPoint>& given, bool upAndDown)
{
    // Without upAndDown the given order stands, duplicates included.
    if (!upAndDown)
        return given;
    std::vector<PlannedPoint> rising = given;
    std::sort(rising.begin(), rising.end(),
              [](const PlannedPoint& a, const PlannedPoint& b) { return a.reference < b.reference; });
    // Equal references are kept once; because std::sort is not stable, which of the equal points
    // survives is not fixed.
    rising.erase(std::unique(rising.begin(), rising.end(),
                             [](const PlannedPoint& a, const PlannedPoint& b) { return a.reference == b.reference; }),
                 rising.end());
    // References 20, 0 and 10 become 0, 10 and 20 up, then 10 and 0 down. For an empty list the
    // falling loop starts at rbegin itself, since stepping past rend is undefined.
    std::vector<PlannedPoint> sequence;
    for (PlannedPoint point : rising) {
        point.direction = Direction::Up;
        sequence.push_back(point);
    }
    // The top point is met once: the reference turns there.
    for (auto point = rising.rbegin() + (rising.empty() ? 0 : 1); point != rising.rend(); ++point) {
        PlannedPoint falling = *point;
        falling.direction = Direction::Down;
        sequence.push_back(falling);
    }
    return sequence;
}

const char* HysteresisDecisionText(HysteresisDecision decision)
{
    switch (decision) {
    case HysteresisDecision::Pass:
        return "pass";
    case HysteresisDecision::Fail:
        return "fail";
    case HysteresisDecision::NotJudged:
        return "not judged";
    case HysteresisDecision::NotMeasured:
        break;
    }
    return "not measured";
}

Hysteresis HysteresisOf(const std::optional<PointMeasurement>& rising, const std::optional<PointMeasurement>& falling,
                        std::optional<double> limit)
{
    // A point missing or unsettled in either direction gives a default Hysteresis.
    if (!rising || !falling || !rising->settled || !falling->settled)
        return {};
    Hysteresis hysteresis;
    // Falling mean minus rising mean, so positive when the module reads higher on the way down.
    // Only its size is judged, and a value equal to the limit passes.
    hysteresis.value = Rounded(falling->mean - rising->mean);
    if (!limit)
        hysteresis.decision = HysteresisDecision::NotJudged;
    else
        hysteresis.decision = std::abs(*hysteresis.value) <= Rounded(*limit, 6) ? HysteresisDecision::Pass
                                                                                 : HysteresisDecision::Fail;
    return hysteresis;
}

std::string TenthsText(int tenths)
{
    // The sign is added apart from the digits so that -5 gives "-0.5" even though its whole part
    // is 0; 123 gives "12.3".
    const int whole = std::abs(tenths) / 10;
    return (tenths < 0 ? "-" : "") + std::to_string(whole) + "." + std::to_string(std::abs(tenths) % 10);
}

OffsetTrim NewOffset(int offsetNowTenths, double error)
{
    OffsetTrim trim;
    // The error in tenths is taken from the offset now: offset 12 (1.2) with error 0.34 gives 12 -
    // 3.4 = 8.6, rounded to 9, "0.9". An error of 0.04 gives 11.6, rounded back to 12, so
    // changesOffset is false.
    trim.tenths = static_cast<int>(std::lround(offsetNowTenths - Rounded(error * 10)));
    trim.withinRange = trim.tenths >= kLowestOffsetTenths && trim.tenths <= kHighestOffsetTenths;
    trim.changesOffset = trim.tenths != offsetNowTenths;
    trim.text = TenthsText(trim.tenths);
    return trim;
}

std::string BeyondTrimNote(const OffsetTrim& trim)
{
    return "the error is beyond the offset trim: the offset would be " + trim.text + ", outside " +
           TenthsText(kLowestOffsetTenths) + " to " + TenthsText(kHighestOffsetTenths) +
           "; look for a wrong sensor type, a wiring fault or a broken sensor";
}

std::string BelowResolutionNote(double error)
{
    // std::to_string gives six places, for example "0.040000", cut here to "0.04".
    std::string text = std::to_string(error);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return "the error " + text + " is below the offset's resolution of 0.1: no trim can correct it";
}

std::optional<std::string> MonthsAfter(const std::string& date, int months)
{
    if (!ParseDate(date))
        return std::nullopt;
    // Once ParseDate accepts the text, year, month and day are read from positions 0, 5 and 8.
    // Months are counted as year * 12 + month - 1 and shifted, and years outside 0 to 9999 are
    // refused, so the year always prints as four digits.
    const int monthIndex = std::stoi(date.substr(0, 4)) * 12 + std::stoi(date.substr(5, 2)) - 1 + months;
    if (monthIndex < 0 || monthIndex >= 10000 * 12)
        return std::nullopt;
    const int year = monthIndex / 12;
    const int month = monthIndex % 12 + 1;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int daysIn[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The day is clipped to the new month's length: a 31st moved into a 30-day month becomes the
    // 30th, and into a leap-year February the 29th.
    const int day = std::min(std::stoi(date.substr(8, 2)), daysIn[month - 1]);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return std::string(text);
}

std::optional<bool> ReferenceOverdue(const std::string& due, const std::string& today)
{
    if (!ParseDate(due))
        return std::nullopt;
    // Strictly before: a reference due on today's date is not yet overdue.
    return due < today; // ISO dates compare as text
}

ReadingSource ReadingSourceOf(int sensorPosition)
{
    const bool known = sensorPosition >= 0 && sensorPosition < static_cast<int>(kInputTypes.size());
    // Types coded 0x20 and up read "ad-ch1" with the flag true; resistance sensors, thermocouples
    // and positions outside the table read "temperature-fine".
    if (known && kInputTypes[static_cast<std::size_t>(sensorPosition)].typeCode >= kFirstAnalogCode)
        return ReadingSource{"ad-ch1", true};
    return ReadingSource{"temperature-fine", false};
}

std::optional<ReadingValue> ParseReading(const std::string& text)
{
    char* end = nullptr;
    // The leading number is the value and whatever follows it, with leading blanks cut, is the
    // unit: "4.02 mA" gives 4.02 and "mA". A text with no leading number is refused.
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value))
        return std::nullopt;
    std::string unit(end);
    unit.erase(0, unit.find_first_not_of(' '));
    return ReadingValue{value, unit};
}
