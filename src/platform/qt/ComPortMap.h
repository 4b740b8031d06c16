#pragma once
// Which device each COM number opens.
//
// On Windows port n is the device COMn. Elsewhere the numbers are ours to give:
// the serial devices the machine reports become COM1 to COM16, in natural order of
// their paths, and the settings store (section "Ports", key "COMn", value a device
// path) maps any device to any number from 1 to 100, overriding the default for that
// number.

#include "platform/SettingsStore.h"
#include "platform/os/PortNames.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace com_ports {
constexpr std::int32_t kHighestPort = 100;      // the numbers the port list scans
constexpr std::int32_t kDefaultPortCount = 16;  // the numbers the auto-detector scans
} // namespace com_ports

// The numbering rule. Stored entries (number -> path; numbers outside 1..100 and
// empty paths are ignored) take their numbers first. The devices then fill the free
// numbers 1..16 in natural order of their paths (ttyS2 before ttyS10), so the same
// devices get the same numbers whatever order they are listed in; a device that
// already has a stored number gets no second one. A bare name such as "ttyUSB0"
// stands for "/dev/ttyUSB0" (DevicePathOf).
std::map<std::int32_t, std::string> AssignComNumbers(const std::vector<std::string>& devices,
                                                     const std::map<std::int32_t, std::string>& stored);

// "COM5" (any case) -> 5, for the numbers 1 to 100; nothing for any other name.
std::optional<std::int32_t> ComNumberOf(const std::string& name);

// Natural order of two device paths: runs of digits compare by their value.
bool NaturalLess(const std::string& a, const std::string& b);

class ComPortMap {
public:
    explicit ComPortMap(SettingsStore& settings) : settings_(settings) {}

    // The device behind a port number; empty when the number maps to nothing. The
    // map is read at the first call and kept, so that numbers do not move while the
    // tool runs: a device plugged in later is numbered at the next start. A stored
    // link is followed at each call, so that a device that comes back under the same
    // link (an adapter plugged in again, a simulator started again) is found, while
    // its lock stays the device's own.
    std::string devicePath(std::int32_t port);

    // The numbers that lead to a device, lowest first: the stored entries and the
    // machine's devices in their default numbering (what a shell completes).
    std::vector<std::int32_t> numbers();

    // Reads the machine's devices and the stored entries again.
    void refresh();

private:
    SettingsStore& settings_;
    std::map<std::int32_t, std::string> paths_;
    std::map<std::int32_t, std::string> storedPaths_; // as stored, a link not yet followed
    bool read_ = false;
};
