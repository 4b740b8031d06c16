#pragma once
// The connection to a serial device server or a Modbus TCP gateway, as both TCP links
// use it: a frame goes out whole or not at all, and bytes are waited for as closely as
// the wait asks.

#include "TcpEndpoint.h"
#include "platform/Link.h"

#include <QTcpSocket>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

class TcpStream {
public:
    // socket: connected (ConnectTcp) to the address, which is connected to again when
    // a frame must be taken back.
    TcpStream(std::unique_ptr<QTcpSocket> socket, TcpAddress address, int connectTimeoutMs);

    // Sends the bytes, waiting at most `limit` for them to go out. Bytes that did not
    // go out cannot be taken back from the socket, and would leave in front of the
    // next frame: they are dropped with the connection, which is made again. Ok with
    // every byte written, or with none (Gone when the connection cannot be made again).
    LinkWrite send(const std::uint8_t* data, std::size_t count, std::chrono::milliseconds limit);
    // Waits up to `wait` for bytes and appends what has arrived to `into`; a zero wait
    // never blocks.
    LinkRead read(ByteArray& into, std::chrono::microseconds wait);
    // The same, waiting until the deadline: a caller that reads again and again for one
    // wait (frames it drops do not end the wait) keeps one deadline.
    LinkRead readUntil(ByteArray& into, std::chrono::steady_clock::time_point deadline);

    // The connection was lost: the other end closed it, or the network went.
    bool gone() const { return socket_->state() != QAbstractSocket::ConnectedState; }
    void close() { socket_->abort(); }

private:
    std::unique_ptr<QTcpSocket> socket_;
    TcpAddress address_;
    int connectTimeoutMs_;
};
