/*
 * Numbers serial devices as COM ports. On POSIX, refresh gathers the devices Qt reports and the
 * COM<n> paths stored in the settings, and AssignComNumbers keeps each stored number while giving
 * the remaining devices the free low numbers in natural order. On Windows, each number simply
 * names its own COM port. devicePath and numbers read the resulting map and build it on first use.
 */
#include "ComPortMap.h"

#include "SerialDevice.h"
#include "platform/SettingsStore.h"

#include <QSerialPortInfo>
#include <QString>

#include <algorithm>
#include <cctype>
#include <set>

namespace {

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The device a stored path stands for: a link followed to its target, or the path
// itself when it leads nowhere (yet).
std::string followLink(const std::string& path)
{
    return RealDevicePath(QString::fromStdString(path)).toStdString();
}

} // namespace

// Reads "COM<n>" in any letter case, with 1 to 3 digits and no leading zero: "com12" gives 12,
// while "COM012", "COM0" and any number above kHighestPort give nothing.
std::optional<std::int32_t> ComNumberOf(const std::string& name)
{
    if (name.size() < 4 || name.size() > 6 || std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(name[2])) != 'M')
        return std::nullopt;
    std::int32_t number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!isDigit(name[i]))
            return std::nullopt;
        number = number * 10 + (name[i] - '0');
    }
    if (name[3] == '0' || number < 1 || number > com_ports::kHighestPort)
        return std::nullopt;
    return number;
}

// Orders names as people count: digit runs compare by value, so "ttyUSB2" comes before "ttyUSB10"
// (a run of length 1 against one of length 2). Other bytes compare as unsigned.
bool NaturalLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Compare the two numbers by value: without leading zeros, the longer run
            // is the larger number; runs of equal length compare digit by digit.
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            std::size_t startA = i;
            std::size_t startB = j;
            // Leading zeros are dropped, but one digit always stays, so "00" compares as "0".
            while (startA + 1 < endA && a[startA] == '0')
                ++startA;
            while (startB + 1 < endB && b[startB] == '0')
                ++startB;
            const auto numberA = a.substr(startA, endA - startA);
            const auto numberB = b.substr(startB, endB - startB);
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size();
            if (numberA != numberB)
                return numberA < numberB;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // When one name runs out first, the one with less left over comes first: "ttyS" sorts before
    // "ttyS1".
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b; // "ttyS01" and "ttyS1" still get one fixed order
}

// Stored numbers win. Every other device takes the lowest free number up to kDefaultPortCount, in
// natural order, and any devices past that go unnumbered. On POSIX, stored 2 = /dev/ttyUSB0 with
// devices ttyUSB0, ttyUSB1 and ttyS0 gives 1 = /dev/ttyS0, 2 = /dev/ttyUSB0 and 3 = /dev/ttyUSB1,
// when kDefaultPortCount is at least 3.
std::map<std::int32_t, std::string> AssignComNumbers(const std::vector<std::string>& devices,
                                                     const std::map<std::int32_t, std::string>& stored)
{
    std::map<std::int32_t, std::string> numbers;
    std::set<std::string> storedPaths;
    for (const auto& [port, path] : stored) {
        // A stored entry that is out of range or has no path is ignored, and its number stays
        // free.
        if (port < 1 || port > com_ports::kHighestPort || path.empty())
            continue;
        numbers[port] = DevicePathOf(path);
        storedPaths.insert(numbers[port]);
    }

    std::vector<std::string> unnumbered;
    for (const auto& device : devices) {
        const auto path = DevicePathOf(device);
        // A device that a stored number already holds is not numbered a second time, and an empty
        // device name is skipped.
        if (!device.empty() && !storedPaths.count(path))
            unnumbered.push_back(path);
    }
    std::sort(unnumbered.begin(), unnumbered.end(), NaturalLess);
    unnumbered.erase(std::unique(unnumbered.begin(), unnumbered.end()), unnumbered.end());

    auto next = unnumbered.begin();
    for (std::int32_t port = 1; port <= com_ports::kDefaultPortCount && next != unnumbered.end(); ++port) {
        if (!numbers.count(port))
            numbers[port] = *next++;
    }
    return numbers;
}

std::string ComPortMap::devicePath(std::int32_t port)
{
    if (!read_)
        refresh();
    // A stored path's link is followed again on each call, so the result is the device it points
    // to now.
    if (const auto stored = storedPaths_.find(port); stored != storedPaths_.end())
        return followLink(stored->second);
    const auto it = paths_.find(port);
    return it == paths_.end() ? std::string() : it->second;
}

std::vector<std::int32_t> ComPortMap::numbers()
{
    if (!read_)
        refresh();
    std::vector<std::int32_t> numbers;
    for (const auto& entry : paths_)
        numbers.push_back(entry.first);
    return numbers;
}

#ifdef Q_OS_WIN

void ComPortMap::refresh()
{
    paths_.clear();
    storedPaths_.clear();
    // Every number up to kHighestPort names its own COM port, whether or not that port exists, and
    // no settings are read.
    for (std::int32_t port = 1; port <= com_ports::kHighestPort; ++port)
        paths_[port] = "COM" + std::to_string(port);
    read_ = true;
}

#else

void ComPortMap::refresh()
{
    std::vector<std::string> devices;
    for (const auto& info : QSerialPortInfo::availablePorts())
        devices.push_back(info.systemLocation().toStdString());

    // A stored link (/dev/serial/by-id/...) stands for the device it points to, so
    // that the device is not numbered twice and its lock is the device's own.
    std::map<std::int32_t, std::string> stored;
    storedPaths_.clear();
    const QString app = QString::fromUtf8(settings_keys::kAppName);
    const QString section = QString::fromUtf8(settings_keys::kSectionPorts);
    for (std::int32_t port = 1; port <= com_ports::kHighestPort; ++port) {
        // The keys are COM1, COM2 and so on in the ports section, and blank values are skipped.
        const QString value = settings_.GetSetting(app, section, QStringLiteral("COM%1").arg(port), QString()).trimmed();
        if (value.isEmpty())
            continue;
        storedPaths_[port] = DevicePathOf(value.toStdString());
        // The configured path stays in storedPaths_ for devicePath, while its link target goes to
        // the numbering, so a device and a link to it share one number.
        stored[port] = followLink(storedPaths_[port]);
    }

    paths_ = AssignComNumbers(devices, stored);
    read_ = true;
}

#endif
