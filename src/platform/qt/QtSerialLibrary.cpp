#include "QtSerialLibrary.h"

#include "SerialDevice.h"
#include "SioCodes.h"

#include <QDeadlineTimer>
#include <QSerialPort>

namespace {

QSerialPort::FlowControl toQt(FlowControl flow)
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

} // namespace

QtSerialLibrary::QtSerialLibrary(SettingsStore& settings) : map_(settings) {}

QtSerialLibrary::~QtSerialLibrary() = default;

QSerialPort* QtSerialLibrary::openPort(std::int32_t port) const
{
    const auto it = open_.find(port);
    if (it == open_.end() || it->second.gone || !it->second.device->isOpen())
        return nullptr;
    return it->second.device.get();
}

std::int32_t QtSerialLibrary::refusal(std::int32_t port) const
{
    const auto it = open_.find(port);
    return it != open_.end() && it->second.gone ? sio::kDeviceGone : sio::kNotOpen;
}

std::int32_t QtSerialLibrary::deviceGone(std::int32_t port)
{
    // Closing releases the descriptor and the lock, so that the device can be opened
    // again once it is back, and stops the event loop from waking on a dead descriptor.
    OpenDevice& open = open_.at(port);
    open.device->close();
    open.gone = true;
    return sio::kDeviceGone;
}

std::int32_t QtSerialLibrary::sio_open(std::int32_t port)
{
    if (open_.count(port))
        return sio::kBusy;
    const std::string path = map_.devicePath(port);
    if (path.empty())
        return sio::kBadPort;

    const QString devicePath = QString::fromStdString(path);
    auto device = std::make_unique<QSerialPort>(devicePath);
    if (!device->open(QIODevice::ReadWrite)) {
        // Qt reports a device locked by another program as a permission error.
        return device->error() == QSerialPort::PermissionError ? sio::kBusy : sio::kBadPort;
    }
    open_[port] = OpenDevice{std::move(device), devicePath};
    writeTimeoutMs_.try_emplace(port, kDefaultWriteTimeoutMs);
    return sio::kOk;
}

std::int32_t QtSerialLibrary::sio_close(std::int32_t port)
{
    const auto it = open_.find(port);
    if (it == open_.end())
        return sio::kNotOpen;
    if (it->second.device->isOpen())
        it->second.device->close();
    open_.erase(it);
    return sio::kOk;
}

std::int32_t QtSerialLibrary::sio_ioctl(std::int32_t port, std::int32_t baudCode, std::int32_t lineMode)
{
    QSerialPort* device = openPort(port);
    if (!device)
        return refusal(port);
    const auto line = DecodeLineCodes(baudCode, lineMode);
    if (!line)
        return sio::kBadParameter;
    const auto dataBits = static_cast<QSerialPort::DataBits>(line->dataBits);
    const auto stopBits = line->stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
    const bool applied = device->setBaudRate(line->baudRate)
                         && SettingHolds(*device, [&] { return device->setDataBits(dataBits); })
                         && SetParity(*device, line->parity)
                         && device->setStopBits(stopBits);
    return applied ? sio::kOk : sio::kRefused;
}

std::int32_t QtSerialLibrary::sio_flowctrl(std::int32_t port, std::int32_t flowMode)
{
    QSerialPort* device = openPort(port);
    if (!device)
        return refusal(port);
    const auto flow = DecodeFlowMode(flowMode);
    if (!flow)
        return sio::kBadParameter;
    return device->setFlowControl(toQt(*flow)) ? sio::kOk : sio::kRefused;
}

std::int32_t QtSerialLibrary::setModemLine(std::int32_t port, std::int32_t level, bool dtr)
{
    QSerialPort* device = openPort(port);
    if (!device)
        return refusal(port);
    if (level != 0 && level != 1)
        return sio::kBadParameter;
    // Under hardware flow control the driver owns RTS.
    if (!dtr && device->flowControl() == QSerialPort::HardwareControl)
        return sio::kRefused;
    const bool raised = level == 1;
    const bool applied = SettingHolds(*device, [&] {
        return dtr ? device->setDataTerminalReady(raised) : device->setRequestToSend(raised);
    });
    return applied ? sio::kOk : sio::kRefused;
}

std::int32_t QtSerialLibrary::sio_DTR(std::int32_t port, std::int32_t level)
{
    return setModemLine(port, level, true);
}

std::int32_t QtSerialLibrary::sio_RTS(std::int32_t port, std::int32_t level)
{
    return setModemLine(port, level, false);
}

std::int32_t QtSerialLibrary::sio_getbaud(std::int32_t port)
{
    const QSerialPort* device = openPort(port);
    return device ? device->baudRate() : refusal(port);
}

std::int32_t QtSerialLibrary::sio_GetWriteTimeouts(std::int32_t port, std::int32_t& milliseconds)
{
    if (!openPort(port))
        return refusal(port);
    milliseconds = writeTimeoutMs_[port];
    return sio::kOk;
}

std::int32_t QtSerialLibrary::sio_SetWriteTimeouts(std::int32_t port, std::int32_t milliseconds)
{
    if (!openPort(port))
        return refusal(port);
    // A write always has a bound: the tool waits for it on the window thread.
    if (milliseconds <= 0)
        return sio::kBadParameter;
    writeTimeoutMs_[port] = milliseconds;
    return sio::kOk;
}

std::int32_t QtSerialLibrary::sio_write(std::int32_t port, const std::uint8_t* data, std::int32_t count)
{
    QSerialPort* device = openPort(port);
    if (!device)
        return refusal(port);
    if (count < 0 || (count > 0 && !data))
        return sio::kBadParameter;
    if (count == 0)
        return 0;
    device->clearError();
    if (device->write(reinterpret_cast<const char*>(data), count) != count)
        return DeviceWentAway(*device, open_.at(port).path) ? deviceGone(port) : sio::kWriteFailed;

    const QDeadlineTimer deadline(writeTimeoutMs_[port]);
    while (device->bytesToWrite() > 0) {
        if (!device->waitForBytesWritten(static_cast<int>(deadline.remainingTime())) || deadline.hasExpired())
            break;
    }
    const auto unwritten = device->bytesToWrite();
    if (unwritten > 0) {
        if (DeviceWentAway(*device, open_.at(port).path))
            return deviceGone(port);
        // Time is up: what did not go out is dropped, as a write that timed out ends,
        // so it cannot trail into a later frame.
        device->clear(QSerialPort::Output);
    }
    return count - static_cast<std::int32_t>(unwritten);
}

std::int32_t QtSerialLibrary::sio_read(std::int32_t port, std::uint8_t* buffer, std::int32_t maxCount)
{
    QSerialPort* device = openPort(port);
    if (!device)
        return refusal(port);
    if (maxCount < 0 || (maxCount > 0 && !buffer))
        return sio::kBadParameter;
    // Take in what the system holds as well as what the event loop has already read;
    // a zero wait never blocks.
    device->clearError();
    device->waitForReadyRead(0);
    const QSerialPort::SerialPortError error = device->error();
    const qint64 n = device->read(reinterpret_cast<char*>(buffer), maxCount);
    if (n > 0)
        return static_cast<std::int32_t>(n);
    // An idle port's wait times out; only a wait that ended otherwise (an error, or a
    // terminal that reads as ended) can mean the device went away.
    if (error != QSerialPort::TimeoutError && DeviceWentAway(*device, open_.at(port).path))
        return deviceGone(port);
    if (error == QSerialPort::ReadError) {
        // The device failed but is still there. Letting go of it stops the event loop
        // from waking on it again and again; the number stays taken until sio_close.
        device->close();
        return sio::kBadPort;
    }
    return n < 0 ? sio::kBadPort : 0;
}

std::string QtSerialLibrary::devicePath(std::int32_t port)
{
    return map_.devicePath(port);
}
