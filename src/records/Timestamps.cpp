/*
 * Formats a clock time as text to the millisecond. Broken splits the time into calendar fields, in
 * UTC or local time, plus a 0–999 millisecond remainder. Formatted prints those fields with
 * put_time and appends ".mmm".
 */
#include "Timestamps.h"

#include <ctime>
#include <iomanip>
#include <sstream>
#include <utility>

namespace {

// The time's calendar fields, in UTC or local time, and its milliseconds.
std::pair<std::tm, long long> Broken(std::chrono::system_clock::time_point at, bool local)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm fields{};
#ifdef _WIN32
    local ? localtime_s(&fields, &seconds) : gmtime_s(&fields, &seconds);
#else
    local ? localtime_r(&seconds, &fields) : gmtime_r(&seconds, &fields);
#endif
    return {fields, ((ms % 1000) + 1000) % 1000};
}

std::string Formatted(std::chrono::system_clock::time_point at, bool local, const char* format)
{
    const auto [fields, ms] = Broken(at, local);
    std::ostringstream text;
    // Pads the milliseconds to three digits, so 5 ms prints as ".005".
    text << std::put_time(&fields, format) << '.' << std::setw(3) << std::setfill('0') << ms;
    return text.str();
}

} // namespace

std::string IsoTimestamp(std::chrono::system_clock::time_point at)
{
    return Formatted(at, false, "%Y-%m-%dT%H:%M:%S") + "Z";
}

std::string LocalTimeOfDay(std::chrono::system_clock::time_point at)
{
    return Formatted(at, true, "%H:%M:%S");
}
