#pragma once
// Lists the simulator's device in the tool's settings store as COM<N>, section
// "Ports", so that the tool offers it among its ports; the entry goes when this does.

#include "platform/SettingsStore.h"

#include <QString>

namespace sim {

class ComRegistration {
public:
    ComRegistration(SettingsStore& store, int comNumber, const QString& devicePath);
    ~ComRegistration();
    ComRegistration(const ComRegistration&) = delete;
    ComRegistration& operator=(const ComRegistration&) = delete;

private:
    SettingsStore& store_;
    QString key_;
    QString devicePath_;
};

} // namespace sim
