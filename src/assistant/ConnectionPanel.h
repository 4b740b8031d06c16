#pragma once
// Where the work goes: the port (the window's COM numbers, or a tcp:// or
// modbus-tcp:// address typed in), its line (rate, parity, stop bits), and how links
// treat the line: the adapter's echo and RS-485 direction control, as the window's
// settings have them ([Line]), changeable here.

#include "LineOptionsSetting.h"
#include "MetaTypes.h"
#include "platform/LinkOptions.h"
#include "session/Bus.h"

#include <QMetaType>
#include <QWidget>

#include <string>
#include <vector>

class QComboBox;

class ConnectionPanel : public QWidget {
    Q_OBJECT
public:
    // ports: the names to offer, as the window lists them ("COM1", ...).
    // lineOptions: as the settings have them.
    ConnectionPanel(const std::vector<std::string>& ports, const LinkOptions& lineOptions, QWidget* parent = nullptr);

    // The port and line chosen; the other options at their defaults.
    BusOptions busOptions() const;
    // The echo and direction control chosen; the rest as given.
    LinkOptions lineOptions() const;
    // The port and line shown, to remember; and a remembered one shown again.
    RememberedLine line() const;
    void setLine(const RememberedLine& line);

    QComboBox* portBox() const { return port_; }
    QComboBox* baudBox() const { return baud_; }
    QComboBox* parityBox() const { return parity_; }
    QComboBox* stopBitsBox() const { return stopBits_; }
    QComboBox* echoBox() const { return echo_; }
    QComboBox* directionBox() const { return direction_; }

signals:
    // The technician changed the echo or the direction control.
    void lineOptionsChanged(const LinkOptions& options);
    // The port, rate, parity or stop bits changed.
    void lineChanged();

private:
    QComboBox* port_ = nullptr;
    QComboBox* baud_ = nullptr;
    QComboBox* parity_ = nullptr;
    QComboBox* stopBits_ = nullptr;
    QComboBox* echo_ = nullptr;
    QComboBox* direction_ = nullptr;
    LinkOptions given_;
};
