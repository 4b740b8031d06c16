#include "QtLink.h"

#include "SerialDevice.h"
#include "TcpEndpoint.h"

#include <QSerialPort>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using std::chrono::microseconds;

// A write that the device has not taken within its line time and this much more is
// one the device will not take: a port that stopped accepting bytes is as good as gone.
constexpr int kWriteSlackMs = 500;

// A link over a Qt I/O device. A serial port and a socket differ only in how they
// tell a device that went away.
class DeviceLink : public Link {
public:
    DeviceLink(QIODevice& device, std::string where, const LinkLine& line)
        : device_(device), where_(std::move(where)), line_(line)
    {
    }

    bool write(const ByteArray& bytes) override
    {
        const auto size = static_cast<qint64>(bytes.size());
        if (gone() || device_.write(reinterpret_cast<const char*>(bytes.data()), size) != size)
            return false;
        const auto lineMs = std::chrono::duration_cast<std::chrono::milliseconds>(line_.characterTime() * size);
        const int limitMs = static_cast<int>(lineMs.count()) + kWriteSlackMs;
        while (device_.bytesToWrite() > 0) {
            if (!device_.waitForBytesWritten(limitMs))
                return false;
        }
        return !gone();
    }

    LinkRead read(ByteArray& into, microseconds wait) override
    {
        if (device_.bytesAvailable() == 0 && !gone()) {
            // Qt waits in whole milliseconds; the rest of a wait (the 1.75 ms quiet
            // time before a request, say) is slept, then looked at once more.
            const auto deadline = std::chrono::steady_clock::now() + wait;
            const auto wholeMs = static_cast<int>(wait.count() / 1000);
            if (wholeMs == 0 || !device_.waitForReadyRead(wholeMs)) {
                const auto left = deadline - std::chrono::steady_clock::now();
                if (left > std::chrono::steady_clock::duration::zero())
                    std::this_thread::sleep_for(left);
                device_.waitForReadyRead(0);
            }
        }
        const QByteArray got = device_.readAll();
        if (!got.isEmpty()) {
            into.insert(into.end(), got.begin(), got.end());
            return LinkRead::Bytes;
        }
        return gone() ? LinkRead::Gone : LinkRead::Timeout;
    }

    std::string where() const override { return where_; }

protected:
    virtual bool gone() const = 0;

private:
    QIODevice& device_;
    std::string where_;
    LinkLine line_;
};

class SerialLink : public DeviceLink {
public:
    SerialLink(std::unique_ptr<QSerialPort> device, const std::string& path, const QString& realPath,
               const LinkLine& line)
        : DeviceLink(*device, path, line), device_(std::move(device)), path_(realPath)
    {
    }
    ~SerialLink() override { device_->close(); }

    bool busRunsAtGivenLine() const override { return true; }

private:
    // The device hung up or went away (an adapter pulled out, a pseudo-terminal closed).
    // A wait that merely timed out says nothing about the device.
    bool gone() const override
    {
        return !device_->isOpen() ||
               (device_->error() != QSerialPort::TimeoutError && DeviceWentAway(*device_, path_));
    }

    std::unique_ptr<QSerialPort> device_;
    QString path_;
};

// The bus behind a serial device server: the same bytes over a TCP connection. TCP
// may split a reply over segments or join it to the next; the master frames by
// length, so segments do not matter.
class TcpLink : public DeviceLink {
public:
    TcpLink(std::unique_ptr<QTcpSocket> socket, const std::string& url, const LinkLine& line)
        : DeviceLink(*socket, url, line), socket_(std::move(socket))
    {
    }
    ~TcpLink() override { socket_->abort(); }

    bool busRunsAtGivenLine() const override { return false; }

private:
    // The connection was lost: the device server closed it, or the network went.
    bool gone() const override { return socket_->state() != QAbstractSocket::ConnectedState; }

    std::unique_ptr<QTcpSocket> socket_;
};

LineParity LineParityOf(LinkParity parity)
{
    switch (parity) {
    case LinkParity::Odd:
        return LineParity::Odd;
    case LinkParity::Even:
        return LineParity::Even;
    case LinkParity::None:
        break;
    }
    return LineParity::None;
}

} // namespace

QtLinkOpener::QtLinkOpener(SettingsStore& settings) : map_(settings), connectTimeoutMs_(ConnectTimeoutSetting(settings))
{
}

std::string QtLinkOpener::devicePathOf(const std::string& port)
{
    if (const auto number = ComNumberOf(port)) {
        const std::lock_guard<std::mutex> lock(mapMutex_);
        return map_.devicePath(*number);
    }
    return IsTcpUrl(port) ? port : DevicePathOf(port);
}

PortName QtLinkOpener::readName(const std::string& port) const
{
    if (const auto number = ComNumberOf(port))
        return {"COM" + std::to_string(*number), {}};
    if (IsTcpUrl(port)) {
        const auto address = ParseTcpUrl(port);
        if (!address)
            return {port, port + " is not tcp://HOST:PORT (a device server's host and its TCP port)"};
        return {"tcp://" + QString::fromStdString(address->host).toLower().toStdString() + ":" +
                    std::to_string(address->port),
                {}};
    }
    return {DevicePathOf(port), {}};
}

LinkOpening QtLinkOpener::open(const std::string& port, const LinkLine& line)
{
    const std::string path = devicePathOf(port);
    if (path.empty())
        return {nullptr, LinkOpenError::NoSuchPort, port + " is not mapped to any device"};
    if (IsTcpUrl(path)) {
        const auto address = ParseTcpUrl(path);
        if (!address)
            return {nullptr, LinkOpenError::NoSuchPort, path + " is not tcp://HOST:PORT"};
        TcpConnection connection = ConnectTcp(*address, connectTimeoutMs_);
        if (!connection.socket)
            return {nullptr, LinkOpenError::NoSuchPort, path + ": " + connection.error};
        return {std::make_unique<TcpLink>(std::move(connection.socket), path, line), LinkOpenError::None, {}};
    }

    // Locked by its real path, whichever link or spelling named it.
    const QString real = RealDevicePath(QString::fromStdString(path));
    auto device = std::make_unique<QSerialPort>(real);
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

    QSerialPort& d = *device;
    const bool applied = d.setBaudRate(line.baud) &&
                         SettingHolds(d, [&] { return d.setDataBits(QSerialPort::Data8); }) &&
                         SetParity(d, LineParityOf(line.parity)) &&
                         d.setStopBits(line.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
                         d.setFlowControl(QSerialPort::NoFlowControl) &&
                         // As the window does: DTR and RTS raised, for adapters powered or
                         // steered by them.
                         SettingHolds(d, [&] { return d.setDataTerminalReady(true); }) &&
                         SettingHolds(d, [&] { return d.setRequestToSend(true); });
    if (!applied)
        return {nullptr, LinkOpenError::Refused,
                path + " refused the line settings (" + std::to_string(line.baud) + " baud)"};
    d.clear(QSerialPort::AllDirections);
    return {std::make_unique<SerialLink>(std::move(device), path, real, line), LinkOpenError::None, {}};
}
