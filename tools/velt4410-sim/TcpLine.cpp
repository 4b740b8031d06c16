#include "TcpLine.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

std::string Failure(const char* call) { return std::string(call) + ": " + std::strerror(errno); }

sockaddr_in Loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

std::unique_ptr<TcpLine> TcpLine::Listen(std::uint16_t port, const LineConfig& serialSide, std::string& error)
{
    std::unique_ptr<TcpLine> line(new TcpLine(port, serialSide));
    if (!line->StartListening(error))
        return nullptr;
    return line;
}

TcpLine::~TcpLine()
{
    CloseClient();
    for (const int waiting : waiting_)
        close(waiting);
    if (listener_ >= 0)
        close(listener_);
}

std::string TcpLine::Url() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

bool TcpLine::StartListening(std::string& error)
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        error = Failure("socket");
        return false;
    }
    // The port is taken again after each client, while that connection may still be
    // in TIME_WAIT.
    const int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = Loopback(port_);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port_) + ": " + std::strerror(errno);
        close(listener_);
        listener_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    return true;
}

void TcpLine::CloseClient()
{
    if (client_ >= 0)
        close(client_);
    client_ = -1;
}

void TcpLine::TakeClient()
{
    if (!waiting_.empty()) {
        client_ = waiting_.front();
        waiting_.pop_front();
    } else {
        client_ = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client_ < 0)
            return; // the client gave up before it was taken
        // Connections the system let in meanwhile wait their turn: closing the
        // listener would reset them.
        for (int next; (next = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
            waiting_.push_back(next);
        // One client at a time: with nothing listening, the next one is refused.
        close(listener_);
        listener_ = -1;
    }
    const int on = 1;
    setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool TcpLine::Receive(ByteArray& bytes, std::string& error)
{
    bytes.clear();
    if (client_ < 0) {
        TakeClient();
        return true;
    }
    std::uint8_t buffer[512];
    const ssize_t count = recv(client_, buffer, sizeof buffer, 0);
    if (count > 0) {
        bytes.assign(buffer, buffer + count);
        return true;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return true;
    CloseClient(); // the client has gone
    if (!waiting_.empty()) {
        TakeClient();
        return true;
    }
    return StartListening(error);
}

void TcpLine::Send(const ByteArray& bytes)
{
    if (client_ >= 0) {
        [[maybe_unused]] const ssize_t sent = send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
}

std::optional<ObservedLine> TcpLine::Observe() const { return FullyObserved(serialSide_); }

void TcpLine::HangUp()
{
    if (client_ >= 0) {
        // A linger time of 0 makes close send a reset: the client sees the connection
        // broken at once, as when a device server loses power.
        const linger reset{1, 0};
        setsockopt(client_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    CloseClient();
    for (const int waiting : waiting_)
        close(waiting);
    waiting_.clear();
    if (listener_ >= 0)
        close(listener_);
    listener_ = -1;
}

} // namespace sim
