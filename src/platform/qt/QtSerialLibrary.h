#pragma once
// The serial library as a thin layer of codes over the link backends: a port number
// opens through the one opener both programs use (QtLink.*: the ComPortMap, the lock
// on the device's real path, tcp://HOST:PORT for a serial device server), and
// each routine turns its codes into one operation on the port's link and the link's
// answer into a result. Ports are read without blocking: a read copies what has
// arrived.
//
// A device that goes away while its port is open (an adapter pulled out, a connection
// lost) is let go at once; its number answers kDeviceGone until sio_close, and the
// next sio_open finds the device afresh.

#include "QtLink.h"
#include "codec/FrameCodec.h"
#include "platform/SerialLibrary.h"

#include <map>
#include <memory>

class QtSerialLibrary : public SerialLibrary {
public:
    // Write time-out of a port until one is set.
    static constexpr std::int32_t kDefaultWriteTimeoutMs = 500;

    explicit QtSerialLibrary(SettingsStore& settings);
    ~QtSerialLibrary() override;
    QtSerialLibrary(const QtSerialLibrary&) = delete;
    QtSerialLibrary& operator=(const QtSerialLibrary&) = delete;

    std::int32_t sio_open(std::int32_t port) override;
    std::int32_t sio_close(std::int32_t port) override;
    std::int32_t sio_ioctl(std::int32_t port, std::int32_t baudCode, std::int32_t lineMode) override;
    std::int32_t sio_flowctrl(std::int32_t port, std::int32_t flowMode) override;
    std::int32_t sio_DTR(std::int32_t port, std::int32_t level) override;
    std::int32_t sio_RTS(std::int32_t port, std::int32_t level) override;
    std::int32_t sio_getbaud(std::int32_t port) override;
    std::int32_t sio_GetWriteTimeouts(std::int32_t port, std::int32_t& milliseconds) override;
    std::int32_t sio_SetWriteTimeouts(std::int32_t port, std::int32_t milliseconds) override;
    std::int32_t sio_write(std::int32_t port, const std::uint8_t* data, std::int32_t count) override;
    std::int32_t sio_read(std::int32_t port, std::uint8_t* buffer, std::int32_t maxCount) override;
    std::string devicePath(std::int32_t port) override;
    bool echoNewlyFound(std::int32_t port) override;
    bool soleCopyCame(std::int32_t port) override;

private:
    struct OpenPort {
        std::unique_ptr<Link> link;
        ByteArray arrived; // read from the link, not yet taken by sio_read
        bool open = true;  // false once let go of (it failed, or went away)
        bool gone = false; // it went away; the number stays taken until sio_close
        bool echoTold = false;
    };

    // The port while its link can be used; null otherwise (see refusal).
    OpenPort* openPort(std::int32_t port);
    // What a call on a port without a usable link gives: kDeviceGone after the device
    // went away, kNotOpen otherwise.
    std::int32_t refusal(std::int32_t port) const;
    // Lets go of a link whose device went away, or failed (result kBadPort), and
    // passes the result on.
    std::int32_t letGo(std::int32_t port, std::int32_t result);
    std::int32_t setModemLine(std::int32_t port, std::int32_t level, ModemLine line);

    QtLinkOpener opener_;
    std::map<std::int32_t, OpenPort> open_;
    // Kept per port number across closing and reopening, like the port's other state.
    std::map<std::int32_t, std::int32_t> writeTimeoutMs_;
};
