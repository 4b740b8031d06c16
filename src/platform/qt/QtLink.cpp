#include "QtLink.h"

#include "ModbusTcpLink.h"
#include "SerialDevice.h"
#include "SystemClock.h"
#include "TcpEndpoint.h"
#include "TcpStream.h"
#include "platform/DirectionLink.h"
#include "platform/EchoLink.h"
#include "platform/SettingsStore.h"
#include "platform/os/SerialLine.h"
#include "platform/os/VirtualLink.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#include <chrono>
#include <thread>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// What a serial port and a socket have in common: bytes in and out of a Qt I/O
// device, read with a wait.
class DeviceLink : public Link {
public:
    DeviceLink(QIODevice& device, std::string where) : device_(device), where_(std::move(where)) {}

    LinkRead read(ByteArray& into, microseconds wait) override
    {
        clearError();
        if (device_.bytesAvailable() == 0 && !gone() && wait.count() > 0) {
            // Qt waits in whole milliseconds; the rest of a wait (the 1.75 ms quiet
            // time before a request, say) is slept, then looked at once more below.
            const auto deadline = std::chrono::steady_clock::now() + wait;
            const auto wholeMs = static_cast<int>(wait.count() / 1000);
            if (wholeMs == 0 || !device_.waitForReadyRead(wholeMs)) {
                const auto left = deadline - std::chrono::steady_clock::now();
                if (left > std::chrono::steady_clock::duration::zero())
                    std::this_thread::sleep_for(left);
            }
        }
        // Take in what the system holds as well as what was already read; a zero wait
        // never blocks.
        device_.waitForReadyRead(0);
        const bool failed = readFailed();
        const QByteArray got = device_.readAll();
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

    void flush() override { device_.readAll(); }

    std::string where() const override { return where_; }

protected:
    virtual void clearError() {}
    virtual bool readFailed() const { return false; }

private:
    QIODevice& device_;
    std::string where_;
};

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

class SerialLink : public DeviceLink {
public:
    // path: the device as mapped or named, watched for going away; the device itself
    // was opened at its real path.
    SerialLink(std::unique_ptr<QSerialPort> device, const std::string& path, const LinkTraits& traits)
        : DeviceLink(*device, path), device_(std::move(device)), path_(QString::fromStdString(path)), traits_(traits)
    {
        traits_.hasModemLines = HasModemLines(*device_);
    }
    ~SerialLink() override { close(); }

    LinkWrite send(const std::uint8_t* data, std::size_t count, milliseconds limit) override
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

    void flush() override { device_->clear(QSerialPort::AllDirections); }

    bool drain() override { return device_->isOpen() && DrainSerialOutput(device_->handle()); }

    // Hands RTS to the driver's RS-485 mode for as long as the link is open; why not,
    // when the driver cannot.
    std::string useKernelRs485(const KernelRs485Request& request)
    {
        KernelRs485Opening opening = EnableKernelRs485(device_->handle(), request);
        kernelRs485_ = std::move(opening.mode);
        return opening.problem;
    }

    // The device hung up or went away (an adapter pulled out, a pseudo-terminal closed).
    // A wait that merely timed out says nothing about the device.
    bool gone() const override
    {
        return !device_->isOpen() ||
               (device_->error() != QSerialPort::TimeoutError && DeviceWentAway(*device_, path_));
    }

    void close() override
    {
        kernelRs485_.reset(); // while the descriptor is still open
        if (device_->isOpen())
            device_->close();
    }

    bool applyLine(const LineSettings& line) override
    {
        QSerialPort& d = *device_;
        const auto dataBits = static_cast<QSerialPort::DataBits>(line.dataBits);
        return d.setBaudRate(line.baudRate) && SettingHolds(d, [&] { return d.setDataBits(dataBits); }) &&
               SetParity(d, line.parity) &&
               d.setStopBits(line.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    }

    bool setFlow(FlowControl flow) override { return device_->setFlowControl(ToQt(flow)); }

    bool setModemLine(ModemLine line, bool raised) override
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

    std::int32_t baudRate() const override { return device_->baudRate(); }
    LinkTraits traits() const override { return traits_; }

protected:
    void clearError() override { device_->clearError(); }
    bool readFailed() const override { return device_->error() == QSerialPort::ReadError; }

private:
    std::unique_ptr<QSerialPort> device_;
    QString path_;
    LinkTraits traits_;
    std::unique_ptr<KernelRs485> kernelRs485_; // held while the driver is in RS-485 mode
};

// The bus behind a serial device server: the same bytes over a TCP connection. TCP
// may split a reply over segments or join it to the next; the users frame by length
// or by silence, so segments do not matter. The server's own configuration sets the
// line, so line settings count as applied (and the rate is remembered).
class TcpLink : public Link {
public:
    TcpLink(TcpStream stream, std::string url, bool bytesTakeLineTime)
        : stream_(std::move(stream)), url_(std::move(url)), bytesTakeLineTime_(bytesTakeLineTime)
    {
    }
    ~TcpLink() override { close(); }

    LinkWrite send(const std::uint8_t* data, std::size_t count, milliseconds limit) override
    {
        return stream_.send(data, count, limit);
    }

    LinkRead read(ByteArray& into, microseconds wait) override
    {
        QByteArray got;
        const LinkRead read = stream_.read(got, wait);
        into.insert(into.end(), got.begin(), got.end());
        return read;
    }

    void flush() override
    {
        QByteArray got;
        stream_.read(got, microseconds{0});
    }

    bool gone() const override { return stream_.gone(); }
    void close() override { stream_.close(); }
    std::string where() const override { return url_; }

    bool applyLine(const LineSettings& line) override
    {
        baudRate_ = line.baudRate;
        return true;
    }
    bool setFlow(FlowControl) override { return true; }
    bool setModemLine(ModemLine, bool) override { return true; }
    std::int32_t baudRate() const override { return baudRate_; }
    LinkTraits traits() const override
    {
        LinkTraits traits;
        traits.busRunsAtGivenLine = false;
        traits.hasModemLines = false;
        traits.bytesTakeLineTime = bytesTakeLineTime_;
        return traits;
    }

private:
    TcpStream stream_;
    std::string url_;
    bool bytesTakeLineTime_;
    std::int32_t baudRate_ = 9600;
};

// The clock of the delays around a request under RTS; shared, since it has no state.
Clock& MachineClock()
{
    static SystemClock clock;
    return clock;
}

// The direction control of the options on a link just opened; why not, when the
// device cannot do it (the link is then let go of).
std::string UseDirection(std::unique_ptr<Link>& link, SerialLink* serial, const LinkOptions& options)
{
    if (options.direction == DirectionControl::Auto)
        return {};
    const std::string where = link->where();
    if (!serial)
        return where + " is a serial device server or gateway, which switches its RS-485 transmitter itself: use "
                       "--rs485 auto ([Line] Direction=auto)";
    switch (options.direction) {
    case DirectionControl::Auto:
        break;
    case DirectionControl::Rts:
        if (!link->traits().hasModemLines)
            return where + " has no RTS line to switch an RS-485 transmitter with (--rs485 rts, [Line] "
                           "Direction=rts): it is no serial port but a pseudo-terminal or the like; use --rs485 auto "
                           "(the adapter switches itself)";
        link = std::make_unique<DirectionLink>(std::move(link), MachineClock(), options.rtsDelayBefore,
                                               options.rtsDelayAfter);
        break;
    case DirectionControl::Kernel:
        if (const std::string problem = serial->useKernelRs485({options.rtsDelayBefore, options.rtsDelayAfter});
            !problem.empty())
            return where + " cannot do RS-485 mode (--rs485 kernel, [Line] Direction=kernel): " + problem +
                   "; use --rs485 rts (RTS switches the transmitter) or --rs485 auto (the adapter switches itself)";
        break;
    }
    return {};
}

// A device server's bus is a real line; a pseudo-terminal carries bytes at once.
bool BytesTakeLineTime(LineTiming setting, bool virtualPair)
{
    switch (setting) {
    case LineTiming::On:
        return true;
    case LineTiming::Off:
        return false;
    case LineTiming::Auto:
        break;
    }
    return !virtualPair;
}

} // namespace

QtLinkOpener::QtLinkOpener(SettingsStore& settings)
    : map_(settings), connectTimeoutMs_(ConnectTimeoutSetting(settings)), options_(LinkOptionsSetting(settings))
{
}

LinkOptions LinkOptionsSetting(SettingsStore& settings)
{
    const auto text = [&](const char* key) {
        return settings
            .GetSetting(QString::fromUtf8(settings_keys::kAppName), QString::fromUtf8(settings_keys::kSectionLine),
                        QString::fromUtf8(key), QString())
            .trimmed()
            .toLower()
            .toStdString();
    };
    const auto delay = [&](const char* key) {
        bool number = false;
        const long long us = QString::fromStdString(text(key)).toLongLong(&number);
        constexpr long long kLongestDelayUs = 1'000'000;
        return std::chrono::microseconds(number && us >= 0 && us <= kLongestDelayUs ? us : 0);
    };
    LinkOptions options;
    options.echo = EchoModeFrom(text(settings_keys::kKeyEcho)).value_or(options.echo);
    options.direction = DirectionControlFrom(text(settings_keys::kKeyDirection)).value_or(options.direction);
    options.rtsDelayBefore = delay(settings_keys::kKeyRtsDelayBefore);
    options.rtsDelayAfter = delay(settings_keys::kKeyRtsDelayAfter);
    options.lineTiming = LineTimingFrom(text(settings_keys::kKeyLineTiming)).value_or(options.lineTiming);
    return options;
}

std::unique_ptr<Link> QtLinkOpener::onLine(std::unique_ptr<Link> link) const
{
    // A gateway answers in frames of its own: no adapter's echo reaches this side.
    if (link->pairsReplies())
        return link;
    static SystemClock clock;
    return std::make_unique<EchoLink>(std::move(link), options_.echo, clock);
}

std::string QtLinkOpener::devicePath(std::int32_t number)
{
    const std::lock_guard<std::mutex> lock(mapMutex_);
    return map_.devicePath(number);
}

std::string QtLinkOpener::devicePathOf(const std::string& port)
{
    if (const auto number = ComNumberOf(port))
        return devicePath(*number);
    return IsTcpUrl(port) || IsModbusTcpUrl(port) ? port : DevicePathOf(port);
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
    if (IsModbusTcpUrl(port)) {
        const auto address = ParseModbusTcpUrl(port);
        if (!address)
            return {port, port + " is not modbus-tcp://HOST[:PORT] (a Modbus TCP gateway's host, and its TCP port "
                                 "when not 502)"};
        return {"modbus-tcp://" + QString::fromStdString(address->host).toLower().toStdString() + ":" +
                    std::to_string(address->port),
                {}};
    }
    return {DevicePathOf(port), {}};
}

std::string QtLinkOpener::deviceOf(const std::string& port)
{
    const std::string path = devicePathOf(port);
    if (path.empty() || IsTcpUrl(path) || IsModbusTcpUrl(path))
        return readName(path.empty() ? port : path).same;
    return RealDevicePath(QString::fromStdString(path)).toStdString();
}

LinkOpening QtLinkOpener::openDevice(const std::string& path)
{
    if (IsTcpUrl(path)) {
        const auto address = ParseTcpUrl(path);
        if (!address)
            return {nullptr, LinkOpenError::NoSuchPort, path + " is not tcp://HOST:PORT"};
        TcpConnection connection = ConnectTcp(*address, connectTimeoutMs_);
        if (!connection.socket)
            return {nullptr, LinkOpenError::NoSuchPort, path + ": " + connection.error};
        std::unique_ptr<Link> link =
            std::make_unique<TcpLink>(TcpStream(std::move(connection.socket), *address, connectTimeoutMs_), path,
                                      BytesTakeLineTime(options_.lineTiming, false));
        if (std::string problem = UseDirection(link, nullptr, options_); !problem.empty())
            return {nullptr, LinkOpenError::Unable, std::move(problem)};
        return {std::move(link), LinkOpenError::None, {}};
    }
    if (IsModbusTcpUrl(path)) {
        const auto address = ParseModbusTcpUrl(path);
        if (!address)
            return {nullptr, LinkOpenError::NoSuchPort, path + " is not modbus-tcp://HOST[:PORT]"};
        TcpConnection connection = ConnectTcp(*address, connectTimeoutMs_);
        if (!connection.socket)
            return {nullptr, LinkOpenError::NoSuchPort, path + ": " + connection.error};
        std::unique_ptr<Link> link =
            MakeModbusTcpLink(TcpStream(std::move(connection.socket), *address, connectTimeoutMs_), path);
        if (std::string problem = UseDirection(link, nullptr, options_); !problem.empty())
            return {nullptr, LinkOpenError::Unable, std::move(problem)};
        return {std::move(link), LinkOpenError::None, {}};
    }

    // Locked by its real path, whichever link or spelling named it.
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
    traits.bytesTakeLineTime = BytesTakeLineTime(options_.lineTiming, IsPseudoTerminal(realPath.toStdString()));
    auto serial = std::make_unique<SerialLink>(std::move(device), path, traits);
    SerialLink* const serialLink = serial.get();
    std::unique_ptr<Link> link = std::move(serial);
    if (std::string problem = UseDirection(link, serialLink, options_); !problem.empty())
        return {nullptr, LinkOpenError::Unable, std::move(problem)};
    return {std::move(link), LinkOpenError::None, {}};
}

LinkOpening QtLinkOpener::open(const std::string& port, const LinkLine& line)
{
    const std::string path = devicePathOf(port);
    if (path.empty())
        return {nullptr, LinkOpenError::NoSuchPort, port + " is not mapped to any device"};
    LinkOpening opening = openDevice(path);
    if (!opening.link)
        return opening;

    Link& link = *opening.link;
    const bool applied = link.applyLine(line.settings()) && link.setFlow(FlowControl::None) &&
                         // As the window does: DTR and RTS raised, for adapters powered or
                         // steered by them. Where direction control switches RTS, raising it
                         // counts as applied and changes nothing.
                         link.setModemLine(ModemLine::Dtr, true) && link.setModemLine(ModemLine::Rts, true);
    if (!applied)
        return {nullptr, LinkOpenError::Refused,
                path + " refused the line settings (" + std::to_string(line.baud) + " baud)"};
    link.flush();
    opening.link = onLine(std::move(opening.link));
    return opening;
}
