#include "SerialPortLink.h"

#include "SerialDevice.h"
#include "platform/os/VirtualLink.h"

#include <QDeadlineTimer>

#include <thread>

using std::chrono::microseconds;
using std::chrono::milliseconds;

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

} // namespace

SerialPortLink::SerialPortLink(std::unique_ptr<QSerialPort> device, const std::string& path, const LinkTraits& traits)
    : device_(std::move(device)), where_(path), path_(QString::fromStdString(path)), traits_(traits)
{
    traits_.hasModemLines = HasModemLines(*device_);
}

SerialPortLink::~SerialPortLink() { close(); }

LinkWrite SerialPortLink::send(const std::uint8_t* data, std::size_t count, milliseconds limit)
{
    device_->clearError();
    const auto size = static_cast<qint64>(count);
    if (device_->write(reinterpret_cast<const char*>(data), size) != size)
        return {DeviceWentAway(*device_, path_) ? LinkStatus::Gone : LinkStatus::Failed, 0};

    const QDeadlineTimer deadline(limit);
    while (device_->bytesToWrite() > 0) {
        if (!device_->waitForBytesWritten(static_cast<int>(deadline.remainingTime())) || deadline.hasExpired())
            break;
    }
    const qint64 unwritten = device_->bytesToWrite();
    if (unwritten > 0) {
        if (DeviceWentAway(*device_, path_))
            return {LinkStatus::Gone, 0};
        // Time is up: what did not go out is dropped, as a write that timed out
        // ends, so it cannot trail into a later frame.
        device_->clear(QSerialPort::Output);
    }
    return {LinkStatus::Ok, static_cast<std::size_t>(size - unwritten)};
}

LinkRead SerialPortLink::read(ByteArray& into, microseconds wait)
{
    device_->clearError();
    if (device_->bytesAvailable() == 0 && !gone() && wait.count() > 0) {
        // Qt waits in whole milliseconds; the rest of a wait (the 1.75 ms quiet
        // time before a request, say) is slept, then looked at once more below.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        const auto wholeMs = static_cast<int>(wait.count() / 1000);
        if (wholeMs == 0 || !device_->waitForReadyRead(wholeMs)) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left > std::chrono::steady_clock::duration::zero())
                std::this_thread::sleep_for(left);
        }
    }
    // Take in what the system holds as well as what was already read; a zero wait
    // never blocks.
    device_->waitForReadyRead(0);
    const bool failed = device_->error() == QSerialPort::ReadError;
    const QByteArray got = device_->readAll();
    if (!got.isEmpty()) {
        into.insert(into.end(), got.begin(), got.end());
        return LinkRead::Bytes;
    }
    if (gone())
        return LinkRead::Gone;
    if (failed) {
        // The device failed but is still there. Letting go of it stops the event
        // loop from waking on it again and again.
        close();
        return LinkRead::Failed;
    }
    return LinkRead::Timeout;
}

void SerialPortLink::flush() { device_->clear(QSerialPort::AllDirections); }

bool SerialPortLink::drain() { return device_->isOpen() && DrainSerialOutput(device_->handle()); }

bool SerialPortLink::gone() const
{
    return !device_->isOpen() ||
           (device_->error() != QSerialPort::TimeoutError && DeviceWentAway(*device_, path_));
}

void SerialPortLink::close()
{
    kernelRs485_.reset(); // while the descriptor is still open
    if (device_->isOpen())
        device_->close();
}

bool SerialPortLink::applyLine(const LineSettings& line)
{
    QSerialPort& d = *device_;
    const auto dataBits = static_cast<QSerialPort::DataBits>(line.dataBits);
    return d.setBaudRate(line.baudRate) && SettingHolds(d, [&] { return d.setDataBits(dataBits); }) &&
           SetParity(d, line.parity) &&
           d.setStopBits(line.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
}

bool SerialPortLink::setFlow(FlowControl flow) { return device_->setFlowControl(ToQt(flow)); }

bool SerialPortLink::setModemLine(ModemLine line, bool raised)
{
    // Under hardware flow control the driver owns RTS.
    if (line == ModemLine::Rts && device_->flowControl() == QSerialPort::HardwareControl)
        return false;
    // In RS-485 mode the driver switches RTS for each request.
    if (line == ModemLine::Rts && kernelRs485_)
        return true;
    return SettingHolds(*device_, [&] {
        return line == ModemLine::Dtr ? device_->setDataTerminalReady(raised) : device_->setRequestToSend(raised);
    });
}

std::int32_t SerialPortLink::baudRate() const { return device_->baudRate(); }

std::string SerialPortLink::useKernelRs485(const KernelRs485Request& request)
{
    KernelRs485Opening opening = EnableKernelRs485(device_->handle(), request);
    kernelRs485_ = std::move(opening.mode);
    return opening.problem;
}

LinkOpening OpenSerialPortLink(const std::string& path, LineTiming lineTiming)
{
    const QString realPath = RealDevicePath(QString::fromStdString(path));
    auto device = std::make_unique<QSerialPort>(realPath);
    if (!device->open(QIODevice::ReadWrite)) {
        const auto error = device->error();
        const std::string why = device->errorString().toStdString();
        if (error == QSerialPort::DeviceNotFoundError)
            return {nullptr, LinkOpenError::NoSuchPort, path + ": no such device"};
        // Qt reports a device locked by another program as a permission error, as it
        // does a user without access to serial ports.
        if (error == QSerialPort::PermissionError)
            return {nullptr, LinkOpenError::Busy,
                    path + " is in use by another program, or this user may not open it (" + why + ")"};
        return {nullptr, LinkOpenError::NoSuchPort, path + ": " + why};
    }
    LinkTraits traits;
    traits.bytesTakeLineTime = BytesTakeLineTime(lineTiming, IsPseudoTerminal(realPath.toStdString()));
    return {std::make_unique<SerialPortLink>(std::move(device), path, traits), LinkOpenError::None, {}};
}
