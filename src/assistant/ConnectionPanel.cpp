/*
 * Builds the connection form and reads it back in three shapes: BusOptions for the work,
 * LinkOptions for how links treat the line, and a RememberedLine to store. Each choice box carries
 * its value as item data, separate from the shown text, and every reader and setLine go through
 * that data. Changes to the port, rate, parity or stop bits emit lineChanged; echo and direction
 * emit lineOptionsChanged only when chosen in the box.
 */
#include "ConnectionPanel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

ConnectionPanel::ConnectionPanel(const std::vector<std::string>& ports, const LinkOptions& lineOptions, QWidget* parent)
    : QWidget(parent), given_(lineOptions)
{
    port_ = new QComboBox(this);
    port_->setEditable(true); // tcp://HOST:PORT and modbus-tcp://HOST[:PORT] are typed in
    // A typed address is used as text but never added to the list.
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
    // The shown text is translated; the data, "none", "odd" or "even", is what busOptions passes
    // on.
    parity_->addItem(tr("None"), QStringLiteral("none"));
    parity_->addItem(tr("Odd"), QStringLiteral("odd"));
    parity_->addItem(tr("Even"), QStringLiteral("even"));
    parity_->setAccessibleName(tr("校验"));

    stopBits_ = new QComboBox(this);
    stopBits_->addItem(QStringLiteral("1"), QStringLiteral("1"));
    stopBits_->addItem(QStringLiteral("2"), QStringLiteral("2"));
    stopBits_->setAccessibleName(tr("停止位"));

    echo_ = new QComboBox(this);
    echo_->addItem(tr("自动"), static_cast<int>(EchoMode::Auto));
    echo_->addItem(tr("有回显"), static_cast<int>(EchoMode::On));
    echo_->addItem(tr("无回显"), static_cast<int>(EchoMode::Off));
    echo_->setCurrentIndex(echo_->findData(static_cast<int>(lineOptions.echo)));
    echo_->setAccessibleName(tr("回显"));
    echo_->setToolTip(tr("适配器是否回传发送的字节"));

    direction_ = new QComboBox(this);
    direction_->addItem(tr("自动（适配器）"), static_cast<int>(DirectionControl::Auto));
    direction_->addItem(QStringLiteral("RTS"), static_cast<int>(DirectionControl::Rts));
    direction_->addItem(tr("内核 RS-485"), static_cast<int>(DirectionControl::Kernel));
    direction_->setCurrentIndex(direction_->findData(static_cast<int>(lineOptions.direction)));
    direction_->setAccessibleName(tr("RS-485 方向控制"));

    // currentTextChanged fires on each keystroke in the editable port box, so lineChanged can come
    // many times while an address is typed.
    connect(port_, &QComboBox::currentTextChanged, this, &ConnectionPanel::lineChanged);
    for (QComboBox* box : {baud_, parity_, stopBits_})
        connect(box, &QComboBox::currentIndexChanged, this, &ConnectionPanel::lineChanged);
    for (QComboBox* box : {echo_, direction_})
        connect(box, &QComboBox::activated, this, [this] { emit lineOptionsChanged(this->lineOptions()); });

    auto* form = new QFormLayout(this);
    form->addRow(tr("通迅口"), port_);
    form->addRow(tr("波特率"), baud_);
    form->addRow(tr("校验"), parity_);
    form->addRow(tr("停止位"), stopBits_);
    form->addRow(tr("回显"), echo_);
    form->addRow(tr("RS-485 方向控制"), direction_);
    setTabOrder(port_, baud_);
    setTabOrder(baud_, parity_);
    setTabOrder(parity_, stopBits_);
    setTabOrder(stopBits_, echo_);
    setTabOrder(echo_, direction_);
}

BusOptions ConnectionPanel::busOptions() const
{
    BusOptions options;
    const QString port = port_->currentText().trimmed();
    // A blank port leaves ports as BusOptions has them by default.
    if (!port.isEmpty())
        options.ports = {port.toStdString()};
    options.baud = baud_->currentData().toInt();
    options.parity = parity_->currentData().toString().toStdString();
    options.stopBits = stopBits_->currentData().toString().toStdString();
    return options;
}

LinkOptions ConnectionPanel::lineOptions() const
{
    // Starts from the settings given, so only echo and direction change.
    LinkOptions options = given_;
    options.echo = static_cast<EchoMode>(echo_->currentData().toInt());
    options.direction = static_cast<DirectionControl>(direction_->currentData().toInt());
    return options;
}

RememberedLine ConnectionPanel::line() const
{
    const BusOptions options = busOptions();
    RememberedLine line;
    // With no port chosen, the port string is empty.
    line.port = options.ports.empty() ? std::string() : options.ports.front();
    line.baud = options.baud;
    line.parity = options.parity;
    line.stopBits = options.stopBits;
    return line;
}

void ConnectionPanel::setLine(const RememberedLine& line)
{
    // An empty remembered port leaves the port box as it is.
    if (!line.port.empty())
        port_->setEditText(QString::fromStdString(line.port));
    auto choose = [](QComboBox* box, const QVariant& value) {
        // A value not offered is ignored: a remembered rate of 12345 leaves the rate box as it
        // was. Parity and stop bits match the item data, such as "odd", not the shown text.
        const int at = box->findData(value);
        if (at >= 0)
            box->setCurrentIndex(at);
    };
    choose(baud_, line.baud);
    choose(parity_, QString::fromStdString(line.parity));
    choose(stopBits_, QString::fromStdString(line.stopBits));
}
