/*
 * Reads and writes the assistant's line choices in the settings store under the application's
 * name. Echo and direction are kept as fixed texts, the port and baud rate as positions in the
 * window's lists, and parity, stop bits and a typed port as texts. Loading checks each stored
 * value and keeps RememberedLine's default where a check fails. Saving writes a position only for
 * a value the list contains.
 */
#include "LineOptionsSetting.h"

#include "module/ValueLists.h"

#include <algorithm>
#include <optional>

// Auto breaks out of the switch, so "auto" is returned both for Auto and for any value outside the
// three enumerators; DirectionControlText works the same way.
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

namespace {

QString Get(SettingsStore& settings, const char* section, const char* key)
{
    return settings.GetSetting(QString::fromUtf8(settings_keys::kAppName), QString::fromUtf8(section),
                               QString::fromUtf8(key), QString());
}

void Save(SettingsStore& settings, const char* section, const char* key, const QString& value)
{
    settings.SaveSetting(QString::fromUtf8(settings_keys::kAppName), QString::fromUtf8(section),
                         QString::fromUtf8(key), value);
}

// A list position as the window stores it: decimal digits only, blanks around them.
std::optional<std::size_t> StoredPosition(const QString& text)
{
    const QString digits = text.trimmed();
    // At most nine digits are accepted, so toInt cannot overflow an int: "999999999" is the
    // largest position taken.
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    // Only digits got this far, so the conversion cannot fail.
    return static_cast<std::size_t>(digits.toInt());
}

} // namespace

RememberedLine LoadLine(SettingsStore& settings, const std::vector<std::string>& ports)
{
    using namespace settings_keys;
    RememberedLine line;
    // Any non-blank TypedPort wins over the stored position. Otherwise position 2 with ports
    // {COM1, COM3, COM4} gives COM4, while position 3 leaves the port empty.
    const QString typed = Get(settings, kSectionLine, kKeyTypedPort).trimmed();
    const auto portAt = StoredPosition(Get(settings, kSectionConfig, kKeyComPort));
    if (!typed.isEmpty())
        line.port = typed.toStdString();
    else if (portAt && *portAt < ports.size())
        line.port = ports[*portAt];

    const auto& rates = value_lists::BaudRates();
    const auto rateAt = StoredPosition(Get(settings, kSectionConfig, kKeyBaudrate));
    // A rate is taken only if its position is inside the rate list and that entry has pcCanSet
    // set; otherwise baud stays 9600.
    if (rateAt && *rateAt < rates.size() && rates[*rateAt].pcCanSet)
        line.baud = rates[*rateAt].rate;

    // Parity is compared after lowercasing, so a stored "ODD" loads as "odd"; stop bits are
    // compared exactly.
    const std::string parity = Get(settings, kSectionLine, kKeyParity).trimmed().toLower().toStdString();
    if (parity == "none" || parity == "odd" || parity == "even")
        line.parity = parity;
    const std::string stopBits = Get(settings, kSectionLine, kKeyStopBits).trimmed().toStdString();
    if (stopBits == "1" || stopBits == "2")
        line.stopBits = stopBits;
    return line;
}

void SaveLine(SettingsStore& settings, const std::vector<std::string>& ports, const RememberedLine& line)
{
    using namespace settings_keys;
    // If the port is listed, its position is saved and TypedPort is cleared. If it is not listed,
    // ComPort is left alone and the port is saved as TypedPort, which loads first the next time.
    const auto listed = std::find(ports.begin(), ports.end(), line.port);
    // A typed address leaves the window's port as it was: the window cannot list it.
    if (listed != ports.end())
        Save(settings, kSectionConfig, kKeyComPort, QString::number(listed - ports.begin()));
    Save(settings, kSectionLine, kKeyTypedPort,
         listed == ports.end() ? QString::fromStdString(line.port) : QString());
    const auto& rates = value_lists::BaudRates();
    // The first rate entry with an equal rate gives the position; a baud the list lacks leaves
    // Baudrate as it was.
    const auto rate = std::find_if(rates.begin(), rates.end(),
                                   [&](const value_lists::BaudRate& r) { return r.rate == line.baud; });
    if (rate != rates.end())
        Save(settings, kSectionConfig, kKeyBaudrate, QString::number(rate - rates.begin()));
    // Parity and stop bits are written unchecked; LoadLine's checks decide whether they are used
    // when read back.
    Save(settings, kSectionLine, kKeyParity, QString::fromStdString(line.parity));
    Save(settings, kSectionLine, kKeyStopBits, QString::fromStdString(line.stopBits));
}
