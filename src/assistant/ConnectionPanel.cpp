#include "ConnectionPanel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

ConnectionPanel::ConnectionPanel(const std::vector<std::string>& ports, QWidget* parent) : QWidget(parent)
{
    port_ = new QComboBox(this);
    port_->setEditable(true); // tcp://HOST:PORT and modbus-tcp://HOST[:PORT] are typed in
    port_->setInsertPolicy(QComboBox::NoInsert);
    port_->setMinimumContentsLength(20); // room for a typed address
    port_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (const std::string& port : ports)
        port_->addItem(QString::fromStdString(port));
    port_->lineEdit()->setPlaceholderText(QStringLiteral("COM1, tcp://host:4001, modbus-tcp://host"));
    port_->setToolTip(tr("串口号，或输入 tcp://主机:端口（串口服务器）、modbus-tcp://主机[:端口]（Modbus TCP 网关）"));
    port_->setAccessibleName(tr("通迅口"));

    baud_ = new QComboBox(this);
    for (const std::int32_t rate : PcBaudRates())
        baud_->addItem(QString::number(rate), rate);
    baud_->setCurrentIndex(baud_->findData(9600));
    baud_->setAccessibleName(tr("波特率"));

    parity_ = new QComboBox(this);
    parity_->addItem(tr("None"), QStringLiteral("none"));
    parity_->addItem(tr("Odd"), QStringLiteral("odd"));
    parity_->addItem(tr("Even"), QStringLiteral("even"));
    parity_->setAccessibleName(tr("校验"));

    stopBits_ = new QComboBox(this);
    stopBits_->addItem(QStringLiteral("1"), QStringLiteral("1"));
    stopBits_->addItem(QStringLiteral("2"), QStringLiteral("2"));
    stopBits_->setAccessibleName(tr("停止位"));

    auto* form = new QFormLayout(this);
    form->addRow(tr("通迅口"), port_);
    form->addRow(tr("波特率"), baud_);
    form->addRow(tr("校验"), parity_);
    form->addRow(tr("停止位"), stopBits_);
    setTabOrder(port_, baud_);
    setTabOrder(baud_, parity_);
    setTabOrder(parity_, stopBits_);
}

BusOptions ConnectionPanel::busOptions() const
{
    BusOptions options;
    const QString port = port_->currentText().trimmed();
    if (!port.isEmpty())
        options.ports = {port.toStdString()};
    options.baud = baud_->currentData().toInt();
    options.parity = parity_->currentData().toString().toStdString();
    options.stopBits = stopBits_->currentData().toString().toStdString();
    return options;
}
