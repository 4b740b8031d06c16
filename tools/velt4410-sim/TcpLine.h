#pragma once
// A serial device server in transparent mode, on the loopback address: the module's
// RS-485 bytes go unchanged over a TCP connection. Like most device servers it takes
// one client at a time: while a client is connected it does not listen, so another
// client's connection is refused; once the client has gone it listens again on the
// same port. A connection the system had already let in when the first client was
// taken (one made at that very moment) is not reset: it waits, and is served once the
// client before it has gone. Its serial side runs at the line settings it was set up
// with, whatever the client does. POSIX only.

#include "ModuleLine.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace sim {

class TcpLine : public ModuleLine {
public:
    // Listens on 127.0.0.1:port; port 0 takes a free port the system picks.
    static std::unique_ptr<TcpLine> Listen(std::uint16_t port, const LineConfig& serialSide, std::string& error);
    ~TcpLine() override;
    TcpLine(const TcpLine&) = delete;
    TcpLine& operator=(const TcpLine&) = delete;

    // What a master connects to: tcp://127.0.0.1:PORT.
    std::string Url() const;

    // The client's connection, or the listening socket while no client is connected.
    int ReadableFd() const override { return client_ >= 0 ? client_ : listener_; }
    // Takes a waiting client, or the client's bytes; a client gone makes the server
    // listen again (false when it cannot).
    bool Receive(ByteArray& bytes, std::string& error) override;
    // Each byte in a segment of its own (TCP_NODELAY), so that paced bytes are not held
    // back; lost while no client is connected.
    void Send(const ByteArray& bytes) override;
    // The server's serial side, known in full.
    std::optional<ObservedLine> Observe() const override;
    // Resets the client's connection and stops listening.
    void HangUp() override;

private:
    TcpLine(std::uint16_t port, const LineConfig& serialSide) : port_(port), serialSide_(serialSide) {}
    bool StartListening(std::string& error);
    void CloseClient();
    // The next client: one that waits, else one from the listener (then the listener
    // closes, the connections it had let in waiting their turn).
    void TakeClient();

    std::uint16_t port_ = 0;
    LineConfig serialSide_;
    int listener_ = -1;
    int client_ = -1;
    std::deque<int> waiting_; // connections let in while another client was taken
};

} // namespace sim
