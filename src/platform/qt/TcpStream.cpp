/*
 * Moves frames over one connected socket, which it owns and may replace. send queues the whole
 * frame and waits up to its limit. If bytes are still queued after that, it aborts the socket and
 * connects again to the stored address, so no leftover can come before the next frame. readUntil
 * polls the socket and returns as soon as any bytes arrive; read is readUntil with a deadline
 * counted from now.
 */
#include "TcpStream.h"

#include <QDeadlineTimer>

#include <thread>

using std::chrono::microseconds;
using std::chrono::milliseconds;

TcpStream::TcpStream(std::unique_ptr<QTcpSocket> socket, TcpAddress address, int connectTimeoutMs)
    : socket_(std::move(socket)), address_(std::move(address)), connectTimeoutMs_(connectTimeoutMs)
{
}

LinkWrite TcpStream::send(const std::uint8_t* data, std::size_t count, milliseconds limit)
{
    const auto size = static_cast<qint64>(count);
    // A write that Qt does not take whole fails at once with nothing counted, and counts as Gone
    // when the socket has dropped meanwhile.
    if (gone() || socket_->write(reinterpret_cast<const char*>(data), size) != size)
        return {gone() ? LinkStatus::Gone : LinkStatus::Failed, 0};
    const QDeadlineTimer deadline(limit);
    // waitForBytesWritten returns false on timeout or error, which ends the wait early; what is
    // still queued decides the outcome below.
    while (socket_->bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!socket_->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            break;
    }
    if (gone())
        return {LinkStatus::Gone, 0};
    if (socket_->bytesToWrite() == 0)
        return {LinkStatus::Ok, count};
    // abort discards whatever is still queued, so the partial frame goes with this socket.
    socket_->abort();
    TcpConnection again = ConnectTcp(address_, connectTimeoutMs_);
    if (!again.socket)
        return {LinkStatus::Gone, 0};
    socket_ = std::move(again.socket);
    // Ok with 0 bytes means the frame was not sent, but the link can be used on the fresh
    // connection.
    return {LinkStatus::Ok, 0};
}

LinkRead TcpStream::read(ByteArray& into, microseconds wait)
{
    return readUntil(into, std::chrono::steady_clock::now() + wait);
}

LinkRead TcpStream::readUntil(ByteArray& into, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (socket_->bytesAvailable() == 0)
            socket_->waitForReadyRead(0); // takes in what the system holds
        const QByteArray got = socket_->readAll();
        if (!got.isEmpty()) {
            into.insert(into.end(), got.begin(), got.end());
            return LinkRead::Bytes;
        }
        // gone is checked only after reading, so bytes that arrived before the far end closed are
        // still handed over.
        if (gone())
            return LinkRead::Gone;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return LinkRead::Timeout;
        // Qt waits in whole milliseconds; the last fraction of a wait (the 1.75 ms quiet
        // time before a request, say) is slept, then looked at once more.
        const auto wholeMs = std::chrono::duration_cast<milliseconds>(left).count();
        if (wholeMs > 0)
            socket_->waitForReadyRead(static_cast<int>(wholeMs));
        else
            std::this_thread::sleep_for(left);
    }
}
