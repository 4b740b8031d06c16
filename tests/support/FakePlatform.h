#pragma once
// Every platform service as a test fake, on one virtual clock.

#include "FakeSerialLibrary.h"
#include "VirtualClock.h"
#include "platform/Platform.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class FakeSettingsStore : public SettingsStore {
public:
    QString GetSetting(const QString& appName, const QString& section, const QString& key,
                       const QString& defaultValue) override;
    void SaveSetting(const QString& appName, const QString& section, const QString& key, const QString& value) override;
    void DeleteSetting(const QString& appName, const QString& section, const QString& key) override;

    // "app/section/key" -> value
    QMap<QString, QString> values;
};

class FakeMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        QString text;
        MessageIcon icon = MessageIcon::None;
        QString title;
    };
    void show(const QString& text, MessageIcon icon, const QString& title) override;

    std::vector<Shown> shown;
    // Runs while the box is "open", so a test can look at the state of things then.
    std::function<void(const Shown&)> whileOpen;
};

class FakeShell : public Shell {
public:
    void openUrl(const QString& url) override { opened.push_back(url); }
    QStringList opened;
};

struct FakePlatform {
    explicit FakePlatform(std::uint32_t startTick = 1000) : clock(startTick), serial(clock) {}

    VirtualClock clock;
    FakeSerialLibrary serial;
    FakeSettingsStore settings;
    FakeMessageBoxes messages;
    FakeShell shell;

    Platform platform() { return Platform{serial, clock, clock, settings, messages, shell, clock}; }
};
