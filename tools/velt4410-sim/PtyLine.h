#pragma once
// The pseudo-terminal the module is reached through. POSIX only.

#include "ModuleLine.h"

#include <memory>
#include <optional>
#include <string>

namespace sim {

class PtyLine : public ModuleLine {
public:
    // Opens a pair, puts the device end in raw mode at the module's line settings and
    // keeps it open, so that the module's end stays usable while masters come and go.
    static std::unique_ptr<PtyLine> Open(const LineConfig& initial, std::string& error);
    ~PtyLine() override;
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // What a master opens: /dev/pts/N.
    const std::string& DevicePath() const { return devicePath_; }

    // The module's end, non-blocking.
    int ReadableFd() const override { return master_; }
    bool Receive(ByteArray& bytes, std::string& error) override;
    // A full buffer (nobody reading) loses the bytes, as a line would.
    void Send(const ByteArray& bytes) override;
    // The line settings the master last gave the device: its termios, which shows
    // neither the parity-enable flag nor the data bits.
    std::optional<ObservedLine> Observe() const override;
    // Closes both ends: whoever holds the device sees a hang-up, and the device's
    // name goes.
    void HangUp() override;

private:
    PtyLine() = default;

    int master_ = -1;
    int device_ = -1;
    std::string devicePath_;
};

} // namespace sim
