#pragma once
// What the serial link backend needs of serial devices on
// Qt SerialPort: parity in Qt's terms, and line settings that a device without
// modem-control lines (a pseudo-terminal) silently drops.

#include "platform/Line.h"

#include <QSerialPort>

#include <functional>

// The device a path names, with symbolic links and "." and ".." resolved; the path
// itself when it leads nowhere (a Windows COM name, a device not there yet). Qt's lock
// on a port is a lock file named after the path, and root passes the terminal's
// exclusive mode, so a device opened only by its real path is locked against a second
// open through a link or a path such as /dev/../dev/pts/0.
QString RealDevicePath(const QString& path);

// Sets the parity, where the device keeps it (see SettingHolds). For no parity the
// odd-parity flag goes too: Qt clears only parity-enable, and a device that drops
// that flag (a pseudo-terminal) would go on showing the odd flag of an earlier open.
bool SetParity(QSerialPort& device, LineParity parity);

// Whether the device has modem-control lines (DTR, RTS, CTS...): a UART does, a
// pseudo-terminal (or the like) does not.
bool HasModemLines(QSerialPort& device);

// Whether a line setting holds. Qt reports a setting the device dropped as an
// unsupported operation. A device without modem-control lines has no line to set:
// a pseudo-terminal keeps 8 data bits and no parity whatever it is given, and has no
// DTR or RTS, so there the setting counts as applied and such a device opens.
bool SettingHolds(QSerialPort& device, const std::function<bool()>& apply);

// Whether the device behind a port that failed a transfer, or read nothing, went away:
// Qt reports its resource gone (an adapter pulled out, a terminal hung up), or the
// device's file is no longer there. The second catches a pulled USB adapter on Linux,
// whose terminal then reads as empty without an error.
bool DeviceWentAway(const QSerialPort& device, const QString& path);
