#pragma once
#include <QString>

// The settings of the window, the command-line tool and the simulator live under one
// application name, so that all three read the same [Ports] map of COM numbers.
namespace settings_keys {
inline constexpr const char* kAppName = "velt4410"; // also the message box title
inline constexpr const char* kSectionPorts = "Ports";
// How long a tcp:// port may take to connect, in milliseconds.
inline constexpr const char* kSectionNetwork = "Network";
inline constexpr const char* kKeyConnectTimeout = "ConnectTimeoutMs";
// How links treat the line beyond its rate (platform/LinkOptions.h).
inline constexpr const char* kSectionLine = "Line";
inline constexpr const char* kKeyEcho = "Echo";                   // auto, on, off
inline constexpr const char* kKeyDirection = "Direction";         // auto, rts, kernel
inline constexpr const char* kKeyRtsDelayBefore = "RtsDelayBeforeUs";
inline constexpr const char* kKeyRtsDelayAfter = "RtsDelayAfterUs";
inline constexpr const char* kKeyLineTiming = "LineTiming";       // auto, on, off
inline constexpr const char* kKeyParity = "Parity";               // none, odd, even
inline constexpr const char* kKeyStopBits = "StopBits";           // 1, 2
// A tcp:// or modbus-tcp:// address typed in the assistant; empty for a listed port.
inline constexpr const char* kKeyTypedPort = "TypedPort";
// The window's remembered port group: positions in its port list and its rate list.
inline constexpr const char* kSectionConfig = "Config";
inline constexpr const char* kKeyComPort = "ComPort";
inline constexpr const char* kKeyBaudrate = "Baudrate";
} // namespace settings_keys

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
