#include "DeviceServerLink.h"

#include "TcpBusLink.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

class DeviceServerLink : public TcpBusLink {
public:
    DeviceServerLink(TcpStream stream, std::string url, bool bytesTakeLineTime)
        : TcpBusLink(std::move(stream), std::move(url), Traits(bytesTakeLineTime))
    {
    }

    LinkWrite send(const std::uint8_t* data, std::size_t count, milliseconds limit) override
    {
        return stream_.send(data, count, limit);
    }

    LinkRead read(ByteArray& into, microseconds wait) override { return stream_.read(into, wait); }

    // Takes whatever has already arrived, with a zero wait, and discards it, so stale bytes are
    // not read as the next reply.
    void flush() override
    {
        ByteArray dropped;
        stream_.read(dropped, microseconds{0});
    }

private:
    // Only bytesTakeLineTime is set here; every other trait keeps LinkTraits' default.
    static LinkTraits Traits(bool bytesTakeLineTime)
    {
        LinkTraits traits;
        traits.bytesTakeLineTime = bytesTakeLineTime;
        return traits;
    }
};

} // namespace

LinkOpening OpenDeviceServerLink(const std::string& url, int connectTimeoutMs, bool bytesTakeLineTime)
{
    return OpenTcpLink(url, ParseTcpUrl(url), "tcp://HOST:PORT", connectTimeoutMs, [&](TcpStream stream) {
        return std::make_unique<DeviceServerLink>(std::move(stream), url, bytesTakeLineTime);
    });
}
