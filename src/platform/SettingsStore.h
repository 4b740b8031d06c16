#pragma once
#include <QString>

// The per-application settings store: text values under an application name, a
// section and a key.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual QString GetSetting(const QString& appName, const QString& section, const QString& key,
                               const QString& defaultValue) = 0;
    virtual void SaveSetting(const QString& appName, const QString& section, const QString& key,
                             const QString& value) = 0;
    virtual void DeleteSetting(const QString& appName, const QString& section, const QString& key) = 0;
};
