#include "PortGroupSettings.h"

#include "UiTexts.h"

// How stored values are read back. A missing key reads as "0", so the first start
// selects the first port and the first rate.
//
// - A value that is not a whole number, or is negative, is treated as missing
//   (position 0). It can only come from outside the tool, and never crashes it.
// - "ComPort" that is a valid whole number at or beyond the number of ports found
//   selects no port: the stored number stays meaningful when a USB adapter is
//   unplugged for one session, and the open button then waits for a choice instead
//   of opening some other device.
// - "Baudrate" outside the rate list is treated as missing (position 0): the rate
//   list is fixed, so such a value is damage, and there is always a rate to show.

std::optional<int> parseStoredPosition(const QString& text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int position = digits.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return position;
}

QString PortGroupSettings::read(const char* key) const
{
    return store_.GetSetting(settings_keys::kAppName, ui_text::kSectionConfig, key, QStringLiteral("0"));
}

int PortGroupSettings::comPortPosition(int portCount) const
{
    const int position = parseStoredPosition(read(ui_text::kKeyComPort)).value_or(kFallbackPosition);
    return position < portCount ? position : -1;
}

int PortGroupSettings::baudratePosition(int rateCount) const
{
    const auto position = parseStoredPosition(read(ui_text::kKeyBaudrate));
    return position && *position < rateCount ? *position : kFallbackPosition;
}

void PortGroupSettings::save(int comPortPosition, int baudratePosition)
{
    store_.SaveSetting(settings_keys::kAppName, ui_text::kSectionConfig, ui_text::kKeyComPort,
                       QString::number(comPortPosition));
    store_.SaveSetting(settings_keys::kAppName, ui_text::kSectionConfig, ui_text::kKeyBaudrate,
                       QString::number(baudratePosition));
}
