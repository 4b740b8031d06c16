/*
 * Reads the [Line] section key by key and turns each text into a LinkOptions field, keeping the
 * default wherever a value is missing or not understood.
 */
#include "LinkOptionsSetting.h"

#include <chrono>

LinkOptions LinkOptionsSetting(SettingsStore& settings)
{
    // Every value is trimmed and lower-cased, so " RTS " and "rts" read alike; a missing key gives
    // an empty text.
    const auto text = [&](const char* key) {
        return settings
            .GetSetting(QString::fromUtf8(settings_keys::kAppName), QString::fromUtf8(settings_keys::kSectionLine),
                        QString::fromUtf8(key), QString())
            .trimmed()
            .toLower()
            .toStdString();
    };
    const auto delay = [&](const char* key) {
        bool number = false;
        const long long us = QString::fromStdString(text(key)).toLongLong(&number);
        constexpr long long kLongestDelayUs = 1'000'000;
        // A value that is not a whole number, is negative, or is above one second becomes 0. For
        // example, "1500000" gives 0 and " 250 " gives 250 µs.
        return std::chrono::microseconds(number && us >= 0 && us <= kLongestDelayUs ? us : 0);
    };
    LinkOptions options;
    options.echo = EchoModeFrom(text(settings_keys::kKeyEcho)).value_or(options.echo);
    options.direction = DirectionControlFrom(text(settings_keys::kKeyDirection)).value_or(options.direction);
    options.rtsDelayBefore = delay(settings_keys::kKeyRtsDelayBefore);
    options.rtsDelayAfter = delay(settings_keys::kKeyRtsDelayAfter);
    options.lineTiming = LineTimingFrom(text(settings_keys::kKeyLineTiming)).value_or(options.lineTiming);
    return options;
}
