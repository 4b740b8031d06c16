/*
 * Reads, writes and removes string settings through QSettings in INI format under the user scope,
 * with the application name as both organisation and application. Each section is a group
 * addressed as section/key. Each call builds its own QSettings object, so nothing is held between
 * calls.
 */
#include "QtSettingsStore.h"

#include <QSettings>

namespace {
// "Section/key" addresses the key inside the section's group.
QString keyPath(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}
} // namespace

QString QtSettingsStore::GetSetting(const QString& appName, const QString& section, const QString& key,
                                    const QString& defaultValue)
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, appName, appName);
    // A missing key yields the given default, converted to a string.
    return settings.value(keyPath(section, key), defaultValue).toString();
}

void QtSettingsStore::SaveSetting(const QString& appName, const QString& section, const QString& key,
                                  const QString& value)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, appName, appName);
    settings.setValue(keyPath(section, key), value);
}

void QtSettingsStore::DeleteSetting(const QString& appName, const QString& section, const QString& key)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, appName, appName);
    settings.remove(keyPath(section, key));
}
