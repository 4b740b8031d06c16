#pragma once
// Where the work goes: the port (the window's COM numbers, or a tcp:// or
// modbus-tcp:// address typed in) and its line (rate, parity, stop bits).

#include "session/Bus.h"

#include <QWidget>

#include <string>
#include <vector>

class QComboBox;

class ConnectionPanel : public QWidget {
    Q_OBJECT
public:
    // ports: the names to offer, as the window lists them ("COM1", ...).
    explicit ConnectionPanel(const std::vector<std::string>& ports, QWidget* parent = nullptr);

    // The port and line chosen; the other options at their defaults.
    BusOptions busOptions() const;

    QComboBox* portBox() const { return port_; }
    QComboBox* baudBox() const { return baud_; }
    QComboBox* parityBox() const { return parity_; }
    QComboBox* stopBitsBox() const { return stopBits_; }

private:
    QComboBox* port_ = nullptr;
    QComboBox* baud_ = nullptr;
    QComboBox* parity_ = nullptr;
    QComboBox* stopBits_ = nullptr;
};
