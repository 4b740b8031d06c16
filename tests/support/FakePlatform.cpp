/*
 * Keeps test settings in one flat map keyed by app, section and key, and records each message box
 * shown. A test can also run code while a box counts as open.
 */
#include "FakePlatform.h"

namespace {
QString path(const QString& appName, const QString& section, const QString& key)
{
    // Builds the "app/section/key" form that values is keyed by.
    return appName + "/" + section + "/" + key;
}
} // namespace

QString FakeSettingsStore::GetSetting(const QString& appName, const QString& section, const QString& key,
                                      const QString& defaultValue)
{
    // A missing key gives the caller's default; nothing is stored.
    return values.value(path(appName, section, key), defaultValue);
}

void FakeSettingsStore::SaveSetting(const QString& appName, const QString& section, const QString& key,
                                    const QString& value)
{
    values[path(appName, section, key)] = value;
}

void FakeSettingsStore::DeleteSetting(const QString& appName, const QString& section, const QString& key)
{
    values.remove(path(appName, section, key));
}

void FakeMessageBoxes::show(const QString& text, MessageIcon icon, const QString& title)
{
    Shown s{text, icon, title};
    shown.push_back(s);
    // whileOpen runs after the box is recorded, so the box is already the last entry in shown.
    if (whileOpen)
        whileOpen(s);
}
