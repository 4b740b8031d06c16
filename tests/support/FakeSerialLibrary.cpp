/*
 * Fakes the serial library's calls per numbered port on the virtual clock. Sets of openable, busy,
 * refusing and gone ports decide each call's status, and ports_ holds the line state a call sets.
 * A port must be openable and opened before the other calls do anything. Arrivals are kept per
 * port with absolute elapsed times, and sio_read hands them out once they are due. pull removes
 * the device, and an open port then answers kDeviceGone until sio_close.
 */
#include "FakeSerialLibrary.h"

#include <algorithm>

void FakeSerialLibrary::arriveAt(std::int32_t port, std::uint64_t at, const ByteArray& bytes)
{
    // Appended unsorted; sio_read sorts them before taking any.
    arrivals_[port].push_back({at, bytes});
}

void FakeSerialLibrary::arriveIn(std::int32_t port, std::int64_t delayMs, const ByteArray& bytes)
{
    // The delay counts from the clock's elapsed time: at 1200 ms, a delay of 30 gives 1230.
    arriveAt(port, clock_.elapsed() + static_cast<std::uint64_t>(delayMs), bytes);
}

void FakeSerialLibrary::pull(std::int32_t port)
{
    // After a pull, sio_open gives kBadPort. Only a port that was open is marked gone, and its
    // pending bytes are dropped.
    openable_.erase(port);
    if (isOpen(port))
        gone_.insert(port);
    arrivals_.erase(port);
}

bool FakeSerialLibrary::isOpen(std::int32_t port) const
{
    auto it = ports_.find(port);
    // A gone port counts as closed even while its open flag is still set.
    return it != ports_.end() && it->second.open && !gone_.count(port);
}

std::int32_t FakeSerialLibrary::refusal(std::int32_t port) const
{
    return gone_.count(port) ? sio::kDeviceGone : sio::kNotOpen;
}

std::int32_t FakeSerialLibrary::rateOf(std::int32_t port)
{
    const std::int32_t code = ports_[port].baudCode;
    // A code outside the rate table, such as one never set by sio_ioctl, gives -1.
    return code >= 0 && code < sio::kBaudCodeCount ? sio::kBaudRates[code] : -1;
}

std::int32_t FakeSerialLibrary::sio_open(std::int32_t port)
{
    ++openCalls_;
    // An unknown port is refused as bad before the busy, open or gone checks run.
    if (!openable_.count(port))
        return sio::kBadPort;
    if (busy_.count(port) || isOpen(port) || gone_.count(port))
        return sio::kBusy;
    // Whatever reached the line before the port was opened is gone.
    auto& pending = arrivals_[port];
    const auto now = clock_.elapsed();
    // Bytes due at or before the opening are lost; bytes scheduled for later still arrive.
    pending.erase(std::remove_if(pending.begin(), pending.end(), [now](const Arrival& a) { return a.at <= now; }),
                  pending.end());
    PortState& s = ports_[port];
    s.open = true;
    return sio::kOk;
}

std::int32_t FakeSerialLibrary::sio_close(std::int32_t port)
{
    // Closing a gone port succeeds and clears its gone mark, but after a pull the port is no
    // longer openable.
    if (!isOpen(port) && !gone_.count(port))
        return sio::kNotOpen;
    gone_.erase(port);
    ports_[port].open = false;
    return sio::kOk;
}

std::int32_t FakeSerialLibrary::sio_ioctl(std::int32_t port, std::int32_t baudCode, std::int32_t lineMode)
{
    if (!isOpen(port))
        return refusal(port);
    // The code range is checked before refusing_, and a failed call leaves the earlier settings
    // unchanged.
    if (baudCode < 0 || baudCode >= sio::kBaudCodeCount)
        return sio::kBadParameter;
    if (refusing_.count(port))
        return sio::kRefused;
    ports_[port].baudCode = baudCode;
    ports_[port].lineMode = lineMode;
    return sio::kOk;
}

std::int32_t FakeSerialLibrary::sio_flowctrl(std::int32_t port, std::int32_t flowMode)
{
    if (!isOpen(port))
        return refusal(port);
    ports_[port].flowMode = flowMode;
    return sio::kOk;
}

std::int32_t FakeSerialLibrary::sio_DTR(std::int32_t port, std::int32_t level)
{
    if (!isOpen(port))
        return refusal(port);
    ports_[port].dtr = level;
    return sio::kOk;
}

std::int32_t FakeSerialLibrary::sio_RTS(std::int32_t port, std::int32_t level)
{
    if (!isOpen(port))
        return refusal(port);
    ports_[port].rts = level;
    return sio::kOk;
}

std::int32_t FakeSerialLibrary::sio_getbaud(std::int32_t port)
{
    if (!isOpen(port))
        return refusal(port);
    return rateOf(port);
}

std::int32_t FakeSerialLibrary::sio_GetWriteTimeouts(std::int32_t port, std::int32_t& milliseconds)
{
    if (!isOpen(port))
        return refusal(port);
    milliseconds = ports_[port].writeTimeoutMs;
    return sio::kOk;
}

std::int32_t FakeSerialLibrary::sio_SetWriteTimeouts(std::int32_t port, std::int32_t milliseconds)
{
    if (!isOpen(port))
        return refusal(port);
    ports_[port].writeTimeoutMs = milliseconds;
    ports_[port].writeTimeoutHistory.push_back(milliseconds);
    return sio::kOk;
}

std::int32_t FakeSerialLibrary::sio_write(std::int32_t port, const std::uint8_t* data, std::int32_t count)
{
    if (!isOpen(port))
        return refusal(port);
    // The pull is one-shot: erase returns 1 only for the first write after it was asked for.
    if (pullAtNextWrite_.erase(port)) {
        pull(port);
        return sio::kDeviceGone;
    }
    soleCopy_.erase(port);
    Write w;
    w.port = port;
    w.bytes.assign(data, data + count);
    w.at = clock_.elapsed();
    // The write timeout and rate in force at the moment of the write are stored with it.
    w.writeTimeoutMs = ports_[port].writeTimeoutMs;
    w.baud = rateOf(port);
    writes_.push_back(w);
    if (onWrite)
        onWrite(port, w.bytes);
    return count;
}

std::int32_t FakeSerialLibrary::sio_read(std::int32_t port, std::uint8_t* buffer, std::int32_t maxCount)
{
    if (!isOpen(port))
        return refusal(port);
    auto& pending = arrivals_[port];
    // stable_sort keeps arrivals due at the same time in the order they were scheduled.
    std::stable_sort(pending.begin(), pending.end(), [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
    const auto now = clock_.elapsed();
    std::int32_t n = 0;
    // A read may split an arrival. With 5 bytes due and maxCount 3, it returns 3, and the other 2
    // stay at the front for the next read.
    while (!pending.empty() && pending.front().at <= now && n < maxCount) {
        auto& bytes = pending.front().bytes;
        const auto take = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(maxCount - n));
        std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take), buffer + n);
        n += static_cast<std::int32_t>(take);
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        if (bytes.empty())
            pending.erase(pending.begin());
    }
    return n;
}

std::string FakeSerialLibrary::devicePath(std::int32_t port)
{
    // A port that is not openable has an empty path.
    return openable_.count(port) ? "/dev/fake" + std::to_string(port) : std::string();
}
