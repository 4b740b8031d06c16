#pragma once
// A Modbus TCP gateway on the loopback address, in front of the modules' RS-485 bus:
// its client speaks Modbus TCP (GatewayBridge), the modules hear RTU requests and
// answer in RTU, paced on the bus as ever. It takes clients as the device server does
// (TcpLine: one at a time), and its bus runs at the line settings it was set up with.
// POSIX only.

#include "GatewayBridge.h"
#include "ModuleLine.h"
#include "TcpLine.h"

#include <memory>

namespace sim {

class GatewayLine : public ModuleLine {
public:
    // Listens on 127.0.0.1:port; port 0 takes a free port the system picks.
    static std::unique_ptr<GatewayLine> Listen(std::uint16_t port, const LineConfig& serialSide, std::string& error);

    // What a master connects to: modbus-tcp://127.0.0.1:PORT.
    std::string Url() const;

    int ReadableFd() const override { return connection_->ReadableFd(); }
    // The RTU request a whole MBAP frame stands for, when the bus is free for it.
    bool Receive(ByteArray& bytes, std::string& error) override;
    // The modules' bytes on the bus; a whole reply goes to the client in its MBAP frame.
    void Send(const ByteArray& bytes) override;
    std::optional<ObservedLine> Observe() const override { return connection_->Observe(); }
    void HangUp() override { connection_->HangUp(); }
    std::optional<std::chrono::steady_clock::time_point> NextDue() const override { return bridge_.NextDue(); }
    ByteArray TakeDue() override;

private:
    GatewayLine(std::unique_ptr<TcpLine> connection, const LineConfig& serialSide)
        : connection_(std::move(connection)), bridge_(serialSide)
    {
    }

    std::unique_ptr<TcpLine> connection_;
    GatewayBridge bridge_;
};

} // namespace sim
