#pragma once
// Times as records and logs write them. Plain C++.

#include <chrono>
#include <string>

// 2026-01-02T03:04:05.678Z: UTC, to the millisecond.
std::string IsoTimestamp(std::chrono::system_clock::time_point at);
// 15:57:29.123: the local time of day, to the millisecond, as a monitor shows it.
std::string LocalTimeOfDay(std::chrono::system_clock::time_point at);
