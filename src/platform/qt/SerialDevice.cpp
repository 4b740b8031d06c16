/*
 * Helpers around QSerialPort for the serial link. They detect pseudo-terminals by probing the
 * modem lines, resolve paths for locking, and forgive settings that such devices drop. They also
 * set parity in two steps and judge whether a device went away.
 */
#include "SerialDevice.h"

#include <QFileInfo>

namespace {

QSerialPort::Parity ToQtParity(LineParity parity)
{
    switch (parity) {
    case LineParity::None:
        return QSerialPort::NoParity;
    case LineParity::Odd:
        return QSerialPort::OddParity;
    case LineParity::Even:
        return QSerialPort::EvenParity;
    case LineParity::Mark:
        return QSerialPort::MarkParity;
    case LineParity::Space:
        return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

} // namespace

bool HasModemLines(QSerialPort& device)
{
    // The error is cleared before and after probing, so only the pinout query's error is judged
    // and none is left for the caller.
    device.clearError();
    device.pinoutSignals();
    const bool has = device.error() != QSerialPort::UnsupportedOperationError;
    device.clearError();
    return has;
}

QString RealDevicePath(const QString& path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? path : real;
}

bool SettingHolds(QSerialPort& device, const std::function<bool()>& apply)
{
    device.clearError();
    if (apply())
        return true;
    // A failed setting is forgiven only when Qt calls it unsupported and the device has no modem
    // lines; any other failure counts.
    return device.error() == QSerialPort::UnsupportedOperationError && !HasModemLines(device);
}

bool SetParity(QSerialPort& device, LineParity parity)
{
    // Even parity clears the odd flag; no parity then clears parity-enable.
    if (parity == LineParity::None && !SettingHolds(device, [&] { return device.setParity(QSerialPort::EvenParity); }))
        return false;
    return SettingHolds(device, [&] { return device.setParity(ToQtParity(parity)); });
}

bool DeviceWentAway(const QSerialPort& device, const QString& path)
{
    if (device.error() == QSerialPort::ResourceError)
        return true;
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return false; // COMn names no file
#else
    return !QFileInfo::exists(path);
#endif
}
