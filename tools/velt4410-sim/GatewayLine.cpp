/*
 * Wraps a TCP connection in a GatewayBridge, standing in for the serial line. Receive feeds the
 * client's MBAP bytes to the bridge and returns the next RTU request for the modules. Send takes
 * the modules' bytes and forwards a finished MBAP reply.
 */
#include "GatewayLine.h"

namespace sim {

std::unique_ptr<GatewayLine> GatewayLine::Listen(std::uint16_t port, const LineConfig& serialSide, std::string& error)
{
    std::unique_ptr<TcpLine> connection = TcpLine::Listen(port, serialSide, error);
    if (!connection)
        return nullptr;
    return std::unique_ptr<GatewayLine>(new GatewayLine(std::move(connection), serialSide));
}

std::string GatewayLine::Url() const { return "modbus-" + connection_->Url(); }

bool GatewayLine::Receive(ByteArray& bytes, std::string& error)
{
    ByteArray fromClient;
    if (!connection_->Receive(fromClient, error))
        return false;
    bridge_.FromClient(fromClient);
    bytes = TakeDue();
    return true;
}

void GatewayLine::Send(const ByteArray& bytes)
{
    // Bytes that do not yet complete a reply send nothing.
    if (const std::optional<ByteArray> reply = bridge_.FromBus(bytes, std::chrono::steady_clock::now()))
        connection_->Send(*reply);
}

ByteArray GatewayLine::TakeDue()
{
    const auto now = std::chrono::steady_clock::now();
    // Expire comes first: it clears the request that ran out, without which NextRequest would hand
    // out nothing.
    if (const std::optional<ByteArray> refusal = bridge_.Expire(now))
        connection_->Send(*refusal);
    return bridge_.NextRequest(now).value_or(ByteArray{});
}

} // namespace sim
