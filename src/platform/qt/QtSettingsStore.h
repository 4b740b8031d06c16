#pragma once
#include "platform/SettingsStore.h"

// The settings store on QSettings: one INI file per application in the user's
// configuration directory (velt4410/velt4410.ini), a group per section.
class QtSettingsStore : public SettingsStore {
public:
    QString GetSetting(const QString& appName, const QString& section, const QString& key,
                       const QString& defaultValue) override;
    void SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value) override;
    void DeleteSetting(const QString& appName, const QString& section, const QString& key) override;
};
