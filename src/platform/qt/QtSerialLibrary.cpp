/*
 * Maps the numbered-port serial routines onto links. sio_open turns a port number into a device
 * path through the opener, opens the link and keeps it in open_. Most other routines find the port
 * through openPort, make one link call from their codes and turn its answer into an sio result.
 * letGo closes a gone or failed link but keeps its entry, so the number stays taken and answers
 * through refusal until sio_close erases it. Write time-outs outlive closing in their own map.
 */
#include "QtSerialLibrary.h"

#include "SioCodes.h"

#include <algorithm>
#include <chrono>

QtSerialLibrary::QtSerialLibrary(SettingsStore& settings) : opener_(settings) {}

QtSerialLibrary::~QtSerialLibrary() = default;

QtSerialLibrary::OpenPort* QtSerialLibrary::openPort(std::int32_t port)
{
    const auto it = open_.find(port);
    // An entry that was let go of still exists with open false: it is unusable here, yet it still
    // blocks sio_open.
    if (it == open_.end() || !it->second.open)
        return nullptr;
    return &it->second;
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
    OpenPort& open = open_.at(port);
    open.link->close();
    open.arrived.clear();
    open.open = false;
    // kBadPort leaves gone false, so the number then answers kNotOpen rather than kDeviceGone.
    open.gone = result == sio::kDeviceGone;
    return result;
}

std::int32_t QtSerialLibrary::sio_open(std::int32_t port)
{
    // Any entry, even one let go of, keeps the number busy until sio_close.
    if (open_.count(port))
        return sio::kBusy;
    const std::string path = opener_.devicePath(port);
    if (path.empty())
        return sio::kBadPort;
    LinkOpening opening = opener_.openDevice(path);
    if (!opening.link)
        return opening.error == LinkOpenError::Busy ? sio::kBusy : sio::kBadPort;
    open_[port].link = opener_.onLine(std::move(opening.link));
    // try_emplace keeps a time-out set during an earlier open of this number; only the first open
    // gets the 500 ms default.
    writeTimeoutMs_.try_emplace(port, kDefaultWriteTimeoutMs);
    return sio::kOk;
}

std::int32_t QtSerialLibrary::sio_close(std::int32_t port)
{
    const auto it = open_.find(port);
    if (it == open_.end())
        return sio::kNotOpen;
    it->second.link->close();
    open_.erase(it);
    return sio::kOk;
}

std::int32_t QtSerialLibrary::sio_ioctl(std::int32_t port, std::int32_t baudCode, std::int32_t lineMode)
{
    OpenPort* open = openPort(port);
    if (!open)
        return refusal(port);
    // Bad codes are rejected before the link is touched.
    const auto line = DecodeLineCodes(baudCode, lineMode);
    if (!line)
        return sio::kBadParameter;
    return open->link->applyLine(*line) ? sio::kOk : sio::kRefused;
}

std::int32_t QtSerialLibrary::sio_flowctrl(std::int32_t port, std::int32_t flowMode)
{
    OpenPort* open = openPort(port);
    if (!open)
        return refusal(port);
    const auto flow = DecodeFlowMode(flowMode);
    if (!flow)
        return sio::kBadParameter;
    return open->link->setFlow(*flow) ? sio::kOk : sio::kRefused;
}

std::int32_t QtSerialLibrary::setModemLine(std::int32_t port, std::int32_t level, ModemLine line)
{
    OpenPort* open = openPort(port);
    if (!open)
        return refusal(port);
    // The level must be exactly 0 or 1; 2 is rejected, not read as raised.
    if (level != 0 && level != 1)
        return sio::kBadParameter;
    return open->link->setModemLine(line, level == 1) ? sio::kOk : sio::kRefused;
}

std::int32_t QtSerialLibrary::sio_DTR(std::int32_t port, std::int32_t level)
{
    return setModemLine(port, level, ModemLine::Dtr);
}

std::int32_t QtSerialLibrary::sio_RTS(std::int32_t port, std::int32_t level)
{
    return setModemLine(port, level, ModemLine::Rts);
}

std::int32_t QtSerialLibrary::sio_getbaud(std::int32_t port)
{
    const OpenPort* open = openPort(port);
    return open ? open->link->baudRate() : refusal(port);
}

std::int32_t QtSerialLibrary::sio_GetWriteTimeouts(std::int32_t port, std::int32_t& milliseconds)
{
    if (!openPort(port))
        return refusal(port);
    // sio_open always emplaced a time-out for this number, so the lookup finds one.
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
    OpenPort* open = openPort(port);
    if (!open)
        return refusal(port);
    if (count < 0 || (count > 0 && !data))
        return sio::kBadParameter;
    // A zero-length write returns 0 without reaching the link.
    if (count == 0)
        return 0;
    const LinkWrite written = open->link->send(data, static_cast<std::size_t>(count),
                                               std::chrono::milliseconds(writeTimeoutMs_[port]));
    switch (written.status) {
    case LinkStatus::Ok:
        return static_cast<std::int32_t>(written.written);
    case LinkStatus::Failed:
        return sio::kWriteFailed;
    case LinkStatus::Gone:
        break;
    }
    // Gone lets the port go, so later calls answer kDeviceGone.
    return letGo(port, sio::kDeviceGone);
}

std::int32_t QtSerialLibrary::sio_read(std::int32_t port, std::uint8_t* buffer, std::int32_t maxCount)
{
    OpenPort* open = openPort(port);
    if (!open)
        return refusal(port);
    if (maxCount < 0 || (maxCount > 0 && !buffer))
        return sio::kBadParameter;

    // The link hands over all that has arrived; what the caller has no room for waits
    // here for the next read, as it would in the device's own buffer.
    LinkRead got = LinkRead::Bytes;
    // The link is polled, without waiting, only when the held bytes cannot fill the request. With
    // 10 bytes held and maxCount 4, the link is skipped, 4 bytes are returned and 6 stay. maxCount
    // 0 always polls, so a zero-size read still notices a lost or failed device.
    if (open->arrived.size() < static_cast<std::size_t>(maxCount) || maxCount == 0)
        got = open->link->read(open->arrived, std::chrono::microseconds(0));
    const auto n = std::min(open->arrived.size(), static_cast<std::size_t>(maxCount));
    if (n > 0) {
        std::copy_n(open->arrived.begin(), n, buffer);
        open->arrived.erase(open->arrived.begin(), open->arrived.begin() + static_cast<std::ptrdiff_t>(n));
        return static_cast<std::int32_t>(n);
    }
    // Loss or failure is reported only when nothing was handed over; held bytes go out first.
    if (got == LinkRead::Gone)
        return letGo(port, sio::kDeviceGone);
    if (got == LinkRead::Failed)
        return letGo(port, sio::kBadPort);
    return 0;
}

bool QtSerialLibrary::echoNewlyFound(std::int32_t port)
{
    OpenPort* open = openPort(port);
    // True only the first time the link finds an echo; echoTold keeps later calls false.
    if (!open || open->echoTold || open->link->echoes() != true)
        return false;
    open->echoTold = true;
    return true;
}

bool QtSerialLibrary::soleCopyCame(std::int32_t port)
{
    const OpenPort* open = openPort(port);
    return open && open->link->echoFinding() == EchoFinding::SoleCopy;
}

std::string QtSerialLibrary::devicePath(std::int32_t port)
{
    return opener_.devicePath(port);
}
