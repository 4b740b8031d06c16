#include "QtSerialLibrary.h"

QtSerialLibrary::QtSerialLibrary(SettingsStore& settings)
    : map_(settings), connectTimeoutMs_(ConnectTimeoutSetting(settings))
{
}

QtSerialLibrary::~QtSerialLibrary() = default;

PortDevice* QtSerialLibrary::openPort(std::int32_t port) const
{
    const auto it = open_.find(port);
    if (it == open_.end() || !it->second.open)
        return nullptr;
    return it->second.device.get();
}

std::int32_t QtSerialLibrary::refusal(std::int32_t port) const
{
    const auto it = open_.find(port);
    return it != open_.end() && it->second.gone ? sio::kDeviceGone : sio::kNotOpen;
}

std::int32_t QtSerialLibrary::letGo(std::int32_t port, std::int32_t result)
{
    if (result != sio::kDeviceGone && result != sio::kBadPort)
        return result;
    // Closing releases the descriptor and the lock, so that the device can be opened
    // again once it is back, and stops the event loop from waking on a dead descriptor.
    OpenDevice& open = open_.at(port);
    open.device->close();
    open.open = false;
    open.gone = result == sio::kDeviceGone;
    return result;
}

std::int32_t QtSerialLibrary::sio_open(std::int32_t port)
{
    if (open_.count(port))
        return sio::kBusy;
    const std::string path = map_.devicePath(port);
    if (path.empty())
        return sio::kBadPort;

    std::unique_ptr<PortDevice> device;
    std::int32_t result = sio::kBadPort;
    if (IsTcpUrl(path)) {
        if (const auto address = ParseTcpUrl(path))
            result = OpenTcpDevice(*address, connectTimeoutMs_, device);
    } else {
        result = OpenSerialDevice(QString::fromStdString(path), device);
    }
    if (result != sio::kOk)
        return result;
    open_[port] = OpenDevice{std::move(device)};
    writeTimeoutMs_.try_emplace(port, kDefaultWriteTimeoutMs);
    return sio::kOk;
}

std::int32_t QtSerialLibrary::sio_close(std::int32_t port)
{
    const auto it = open_.find(port);
    if (it == open_.end())
        return sio::kNotOpen;
    it->second.device->close();
    open_.erase(it);
    return sio::kOk;
}

std::int32_t QtSerialLibrary::sio_ioctl(std::int32_t port, std::int32_t baudCode, std::int32_t lineMode)
{
    PortDevice* device = openPort(port);
    if (!device)
        return refusal(port);
    const auto line = DecodeLineCodes(baudCode, lineMode);
    if (!line)
        return sio::kBadParameter;
    return device->applyLine(*line);
}

std::int32_t QtSerialLibrary::sio_flowctrl(std::int32_t port, std::int32_t flowMode)
{
    PortDevice* device = openPort(port);
    if (!device)
        return refusal(port);
    const auto flow = DecodeFlowMode(flowMode);
    if (!flow)
        return sio::kBadParameter;
    return device->setFlow(*flow);
}

std::int32_t QtSerialLibrary::setModemLine(std::int32_t port, std::int32_t level, bool dtr)
{
    PortDevice* device = openPort(port);
    if (!device)
        return refusal(port);
    if (level != 0 && level != 1)
        return sio::kBadParameter;
    return device->setModemLine(dtr, level == 1);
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
    const PortDevice* device = openPort(port);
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
    PortDevice* device = openPort(port);
    if (!device)
        return refusal(port);
    if (count < 0 || (count > 0 && !data))
        return sio::kBadParameter;
    if (count == 0)
        return 0;
    const std::int32_t result = device->write(data, count, writeTimeoutMs_[port]);
    return result == sio::kDeviceGone ? letGo(port, result) : result;
}

std::int32_t QtSerialLibrary::sio_read(std::int32_t port, std::uint8_t* buffer, std::int32_t maxCount)
{
    PortDevice* device = openPort(port);
    if (!device)
        return refusal(port);
    if (maxCount < 0 || (maxCount > 0 && !buffer))
        return sio::kBadParameter;
    return letGo(port, device->read(buffer, maxCount));
}

std::string QtSerialLibrary::devicePath(std::int32_t port)
{
    return map_.devicePath(port);
}
