#include "ComRegistration.h"

#include "platform/SettingsStore.h"

namespace sim {

ComRegistration::ComRegistration(SettingsStore& store, int comNumber, const QString& devicePath)
    : store_(store), key_(QStringLiteral("COM%1").arg(comNumber)), devicePath_(devicePath)
{
    store_.SaveSetting(settings_keys::kAppName, settings_keys::kSectionPorts, key_, devicePath_);
}

ComRegistration::~ComRegistration()
{
    // Another simulator may have taken the number since; its entry stays.
    if (store_.GetSetting(settings_keys::kAppName, settings_keys::kSectionPorts, key_, QString()) == devicePath_)
        store_.DeleteSetting(settings_keys::kAppName, settings_keys::kSectionPorts, key_);
}

} // namespace sim
