#include "PortDevices.h"

#include "SerialDevice.h"
#include "platform/SerialLibrary.h"

#include <QDeadlineTimer>

namespace {

QSerialPort::FlowControl ToQt(FlowControl flow)
{
    switch (flow) {
    case FlowControl::None:
        return QSerialPort::NoFlowControl;
    case FlowControl::Hardware:
        return QSerialPort::HardwareControl;
    case FlowControl::Software:
        return QSerialPort::SoftwareControl;
    }
    return QSerialPort::NoFlowControl;
}

class SerialPortDevice : public PortDevice {
public:
    SerialPortDevice(std::unique_ptr<QSerialPort> device, QString path)
        : device_(std::move(device)), path_(std::move(path))
    {
    }

    std::int32_t applyLine(const LineSettings& line) override
    {
        const auto dataBits = static_cast<QSerialPort::DataBits>(line.dataBits);
        const auto stopBits = line.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
        const bool applied = device_->setBaudRate(line.baudRate) &&
                             SettingHolds(*device_, [&] { return device_->setDataBits(dataBits); }) &&
                             SetParity(*device_, line.parity) && device_->setStopBits(stopBits);
        return applied ? sio::kOk : sio::kRefused;
    }

    std::int32_t setFlow(FlowControl flow) override
    {
        return device_->setFlowControl(ToQt(flow)) ? sio::kOk : sio::kRefused;
    }

    std::int32_t setModemLine(bool dtr, bool raised) override
    {
        // Under hardware flow control the driver owns RTS.
        if (!dtr && device_->flowControl() == QSerialPort::HardwareControl)
            return sio::kRefused;
        const bool applied = SettingHolds(*device_, [&] {
            return dtr ? device_->setDataTerminalReady(raised) : device_->setRequestToSend(raised);
        });
        return applied ? sio::kOk : sio::kRefused;
    }

    std::int32_t baudRate() const override { return device_->baudRate(); }

    std::int32_t write(const std::uint8_t* data, std::int32_t count, std::int32_t timeoutMs) override
    {
        device_->clearError();
        if (device_->write(reinterpret_cast<const char*>(data), count) != count)
            return DeviceWentAway(*device_, path_) ? sio::kDeviceGone : sio::kWriteFailed;

        const QDeadlineTimer deadline(timeoutMs);
        while (device_->bytesToWrite() > 0) {
            if (!device_->waitForBytesWritten(static_cast<int>(deadline.remainingTime())) || deadline.hasExpired())
                break;
        }
        const auto unwritten = device_->bytesToWrite();
        if (unwritten > 0) {
            if (DeviceWentAway(*device_, path_))
                return sio::kDeviceGone;
            // Time is up: what did not go out is dropped, as a write that timed out
            // ends, so it cannot trail into a later frame.
            device_->clear(QSerialPort::Output);
        }
        return count - static_cast<std::int32_t>(unwritten);
    }

    std::int32_t read(std::uint8_t* buffer, std::int32_t maxCount) override
    {
        // Take in what the system holds as well as what the event loop has already
        // read; a zero wait never blocks.
        device_->clearError();
        device_->waitForReadyRead(0);
        const QSerialPort::SerialPortError error = device_->error();
        const qint64 n = device_->read(reinterpret_cast<char*>(buffer), maxCount);
        if (n > 0)
            return static_cast<std::int32_t>(n);
        // An idle port's wait times out; only a wait that ended otherwise (an error, or
        // a terminal that reads as ended) can mean the device went away.
        if (error != QSerialPort::TimeoutError && DeviceWentAway(*device_, path_))
            return sio::kDeviceGone;
        if (error == QSerialPort::ReadError) {
            // The device failed but is still there. Letting go of it stops the event
            // loop from waking on it again and again; the number stays taken until
            // sio_close.
            device_->close();
            return sio::kBadPort;
        }
        return n < 0 ? sio::kBadPort : 0;
    }

    void close() override
    {
        if (device_->isOpen())
            device_->close();
    }

private:
    std::unique_ptr<QSerialPort> device_;
    QString path_; // the device file it was opened at
};

// The port behind a serial device server: its line settings are the server's own, so
// any given to it count as applied (and the rate is remembered for sio_getbaud).
class TcpPortDevice : public PortDevice {
public:
    explicit TcpPortDevice(std::unique_ptr<QTcpSocket> socket) : socket_(std::move(socket)) {}

    std::int32_t applyLine(const LineSettings& line) override
    {
        baudRate_ = line.baudRate;
        return sio::kOk;
    }
    std::int32_t setFlow(FlowControl) override { return sio::kOk; }
    std::int32_t setModemLine(bool, bool) override { return sio::kOk; }
    std::int32_t baudRate() const override { return baudRate_; }

    std::int32_t write(const std::uint8_t* data, std::int32_t count, std::int32_t timeoutMs) override
    {
        if (gone() || socket_->write(reinterpret_cast<const char*>(data), count) != count)
            return gone() ? sio::kDeviceGone : sio::kWriteFailed;
        const QDeadlineTimer deadline(timeoutMs);
        while (socket_->bytesToWrite() > 0 && !deadline.hasExpired()) {
            if (!socket_->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
                break;
        }
        if (gone())
            return sio::kDeviceGone;
        return count - static_cast<std::int32_t>(socket_->bytesToWrite());
    }

    std::int32_t read(std::uint8_t* buffer, std::int32_t maxCount) override
    {
        socket_->waitForReadyRead(0);
        const qint64 n = socket_->read(reinterpret_cast<char*>(buffer), maxCount);
        if (n > 0)
            return static_cast<std::int32_t>(n);
        // A connection that was lost is a device that went away.
        return gone() ? sio::kDeviceGone : 0;
    }

    void close() override { socket_->abort(); }

private:
    bool gone() const { return socket_->state() != QAbstractSocket::ConnectedState; }

    std::unique_ptr<QTcpSocket> socket_;
    std::int32_t baudRate_ = 9600;
};

} // namespace

std::int32_t OpenSerialDevice(const QString& path, std::unique_ptr<PortDevice>& opened)
{
    // Locked by its real path, whichever link or spelling named it.
    auto device = std::make_unique<QSerialPort>(RealDevicePath(path));
    if (!device->open(QIODevice::ReadWrite)) {
        // Qt reports a device locked by another program as a permission error.
        return device->error() == QSerialPort::PermissionError ? sio::kBusy : sio::kBadPort;
    }
    opened = std::make_unique<SerialPortDevice>(std::move(device), path);
    return sio::kOk;
}

std::int32_t OpenTcpDevice(const TcpAddress& address, int timeoutMs, std::unique_ptr<PortDevice>& opened)
{
    TcpConnection connection = ConnectTcp(address, timeoutMs);
    if (!connection.socket)
        return sio::kBadPort;
    opened = std::make_unique<TcpPortDevice>(std::move(connection.socket));
    return sio::kOk;
}
