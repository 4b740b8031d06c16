#include "LineOptionsSetting.h"

const char* EchoModeText(EchoMode mode)
{
    switch (mode) {
    case EchoMode::On:
        return "on";
    case EchoMode::Off:
        return "off";
    case EchoMode::Auto:
        break;
    }
    return "auto";
}

const char* DirectionControlText(DirectionControl direction)
{
    switch (direction) {
    case DirectionControl::Rts:
        return "rts";
    case DirectionControl::Kernel:
        return "kernel";
    case DirectionControl::Auto:
        break;
    }
    return "auto";
}

void SaveLineOptions(SettingsStore& settings, const LinkOptions& options)
{
    const QString app = QString::fromUtf8(settings_keys::kAppName);
    const QString section = QString::fromUtf8(settings_keys::kSectionLine);
    settings.SaveSetting(app, section, QString::fromUtf8(settings_keys::kKeyEcho),
                         QString::fromUtf8(EchoModeText(options.echo)));
    settings.SaveSetting(app, section, QString::fromUtf8(settings_keys::kKeyDirection),
                         QString::fromUtf8(DirectionControlText(options.direction)));
}
