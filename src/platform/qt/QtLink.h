#pragma once
// The command-line master's links on Qt: a serial port through Qt SerialPort, the
// same stack the window uses (its COM numbers and [Ports] map, its exclusive lock).

#include "ComPortMap.h"
#include "platform/Link.h"

#include <mutex>

class QtLinkOpener : public LinkOpener {
public:
    explicit QtLinkOpener(SettingsStore& settings) : map_(settings) {}

    LinkOpening open(const std::string& port, const LinkLine& line) override;

    // The device a port name stands for: "COM5" through the map, a path as it is;
    // empty when a COM number maps to nothing.
    std::string devicePathOf(const std::string& port);

private:
    std::mutex mapMutex_; // links open from several threads at once
    ComPortMap map_;
};
