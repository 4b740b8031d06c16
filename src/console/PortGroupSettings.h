#pragma once
// The two remembered selections of the port group: section "Config", keys
// "ComPort" (position in the port list) and "Baudrate" (position in the PC
// baud-rate list), each as decimal text. This class is their only reader and writer.

#include "platform/SettingsStore.h"

#include <QString>
#include <optional>

// A stored list position: decimal digits only (blanks around them allowed), fitting
// an int. Anything else - empty, signed, fractional, too large - is no position.
std::optional<int> parseStoredPosition(const QString& text);

class PortGroupSettings {
public:
    // What a stored value that is no position at all reads as.
    static constexpr int kFallbackPosition = 0;

    explicit PortGroupSettings(SettingsStore& store) : store_(store) {}

    // The position to select in a port list of portCount entries; -1 selects none.
    int comPortPosition(int portCount) const;
    // The position to select in a baud-rate list of rateCount entries.
    int baudratePosition(int rateCount) const;

    void save(int comPortPosition, int baudratePosition);

private:
    QString read(const char* key) const;

    SettingsStore& store_;
};
