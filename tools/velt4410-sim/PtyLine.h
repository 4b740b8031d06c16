#pragma once
// The pseudo-terminal the module is reached through. POSIX only.

#include "LineSettings.h"

#include <memory>
#include <optional>
#include <string>

namespace sim {

class PtyLine {
public:
    // Opens a pair, puts the device end in raw mode at the module's line settings and
    // keeps it open, so that the module's end stays usable while masters come and go.
    static std::unique_ptr<PtyLine> Open(const LineConfig& initial, std::string& error);
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // The module's end, non-blocking.
    int ModuleFd() const { return master_; }
    // What a master opens: /dev/pts/N.
    const std::string& DevicePath() const { return devicePath_; }

    // The line settings the master last gave the device (nothing if they cannot be read).
    std::optional<ObservedLine> Observe() const;

    // Closes both ends, as a pulled adapter goes: whoever holds the device sees a
    // hang-up, and the device's name goes.
    void HangUp();

private:
    PtyLine() = default;

    int master_ = -1;
    int device_ = -1;
    std::string devicePath_;
};

} // namespace sim
