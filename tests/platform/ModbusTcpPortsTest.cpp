// Ports that are Modbus TCP gateways: modbus-tcp:// names, and the link against a
// gateway played by the test on the loopback address: MBAP frames out, RTU frames
// back, and every reply that is not the outstanding request's dropped.

#include "FakePlatform.h"
#include "codec/Mbap.h"
#include "platform/SettingsStore.h"
#include "platform/qt/QtLink.h"
#include "platform/qt/TcpEndpoint.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

TEST(ModbusTcpUrls, HostAndPortWith502ByDefault)
{
    struct Case {
        const char* text;
        const char* host; // nothing: not a gateway's URL
        quint16 port;
    };
    const Case cases[] = {
        {"modbus-tcp://gw-7.plant.example", "gw-7.plant.example", 502},
        {"modbus-tcp://127.0.0.1:1502", "127.0.0.1", 1502},
        {"MODBUS-TCP://10.0.0.5", "10.0.0.5", 502},
        {"modbus-tcp://[::1]:5020", "::1", 5020},
        {"modbus-tcp://gw-7:0", nullptr, 0},
        {"modbus-tcp://", nullptr, 0},
        {"modbus-tcp://gw-7/unit/3", nullptr, 0},
        {"modbus-tcp://user@gw-7", nullptr, 0},
        {"tcp://gw-7:502", nullptr, 0},
        {"modbus-rtu://gw-7", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = ParseModbusTcpUrl(c.text);
        ASSERT_EQ(address.has_value(), c.host != nullptr);
        if (address) {
            EXPECT_EQ(address->host, c.host);
            EXPECT_EQ(address->port, c.port);
        }
    }
    // A device server's URL is not a gateway's, nor the other way round.
    EXPECT_FALSE(IsTcpUrl("modbus-tcp://gw-7"));
    EXPECT_FALSE(IsModbusTcpUrl("tcp://gw-7:502"));
}

TEST(ModbusTcpUrls, PortNamesReadAsText)
{
    FakeSettingsStore settings;
    const QtLinkOpener links(settings);
    for (const char* name : {"modbus-tcp://GW-7", "MODBUS-TCP://gw-7:502", "modbus-tcp://gw-7:502"})
        EXPECT_EQ(links.readName(name).same, "modbus-tcp://gw-7:502") << name;
    EXPECT_NE(links.readName("modbus-tcp://gw-7:1502").same, links.readName("modbus-tcp://gw-7").same);
    const PortName bad = links.readName("modbus-tcp://gw-7:0");
    EXPECT_EQ(bad.problem, "modbus-tcp://gw-7:0 is not modbus-tcp://HOST[:PORT] (a Modbus TCP gateway's host, and "
                           "its TCP port when not 502)");
}

// A gateway on 127.0.0.1 that takes one client; the test says what it answers.
class Gateway {
public:
    Gateway() { listening_ = server_.listen(QHostAddress::LocalHost, 0); }
    bool ok() const { return listening_; }
    std::string url() const { return "modbus-tcp://127.0.0.1:" + std::to_string(server_.serverPort()); }

    QTcpSocket* client()
    {
        if (!client_ && server_.waitForNewConnection(2000))
            client_ = server_.nextPendingConnection();
        return client_;
    }
    // One whole MBAP frame from the client.
    ByteArray receive()
    {
        while (MbapFrameAtStart(pending_).state == MbapFrameState::Partial && client() &&
               client()->waitForReadyRead(2000)) {
            const QByteArray chunk = client()->readAll();
            pending_.insert(pending_.end(), chunk.begin(), chunk.end());
        }
        const MbapFrameAt at = MbapFrameAtStart(pending_);
        if (at.state != MbapFrameState::Whole)
            return {};
        ByteArray frame(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at.size));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at.size));
        return frame;
    }
    void send(const ByteArray& bytes)
    {
        client()->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        client()->waitForBytesWritten(2000);
    }

private:
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    ByteArray pending_;
    bool listening_ = false;
};

// Everything the link gives within the wait.
ByteArray ReadAll(Link& link, std::chrono::microseconds wait)
{
    ByteArray got;
    while (link.read(got, wait) == LinkRead::Bytes) {
    }
    return got;
}

TEST(ModbusTcpLinks, RequestsGoOutInMbapAndOnlyTheirOwnReplyComesBack)
{
    Gateway gateway;
    ASSERT_TRUE(gateway.ok());
    FakeSettingsStore settings;
    settings.SaveSetting(settings_keys::kAppName, settings_keys::kSectionPorts, QStringLiteral("COM31"),
                         QString::fromStdString(gateway.url()));
    QtLinkOpener links(settings);
    LinkOpening opening = links.open("COM31", LinkLine{});
    ASSERT_TRUE(opening.link) << opening.message;
    Link& link = *opening.link;
    EXPECT_EQ(link.where(), gateway.url());
    EXPECT_FALSE(link.busRunsAtGivenLine());
    EXPECT_TRUE(link.pairsReplies());
    EXPECT_FALSE(link.traits().hasModemLines);

    // Station 17 reads register 0x0028: transaction 1, unit 17, no CRC.
    ASSERT_TRUE(link.write(AppendCRC({0x11, 0x03, 0x00, 0x28, 0x00, 0x01})));
    EXPECT_EQ(gateway.receive(), (ByteArray{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x11, 0x03, 0x00, 0x28, 0x00, 0x01}));
    // A late reply to another transaction, one from another unit, then the reply.
    gateway.send({0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x11, 0x03, 0x02, 0x01, 0x11});
    gateway.send({0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x12, 0x03, 0x02, 0x02, 0x22});
    gateway.send({0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x11, 0x03, 0x02, 0x00, 0xF7});
    EXPECT_EQ(ReadAll(link, 300ms), AppendCRC({0x11, 0x03, 0x02, 0x00, 0xF7}));
    // The two strays are told, whole, for the frame log.
    EXPECT_EQ(link.takeDropped(), (std::vector<ByteArray>{{0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x11, 0x03, 0x02, 0x01, 0x11},
                                                          {0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x12, 0x03, 0x02, 0x02, 0x22}}));

    // The next request is transaction 2; the first one's reply, sent again, is stray.
    ASSERT_TRUE(link.write(AppendCRC({0x00, 0x06, 0x00, 0x25, 0x00, 0x00})));
    EXPECT_EQ(gateway.receive(), (ByteArray{0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0x00, 0x06, 0x00, 0x25, 0x00, 0x00}));
    gateway.send({0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x11, 0x03, 0x02, 0x00, 0xF7});
    EXPECT_TRUE(ReadAll(link, 200ms).empty());
    gateway.send({0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x86, 0x0B});
    EXPECT_EQ(ReadAll(link, 300ms), AppendCRC({0x00, 0x86, 0x0B}));

    // A request with a bad CRC, which no module on a bus would take, is not passed on:
    // the gateway's next frame is the good request after it, transaction 3.
    ByteArray corrupted = AppendCRC({0x01, 0x03, 0x00, 0x28, 0x00, 0x01});
    corrupted.back() ^= 0xFF;
    ASSERT_TRUE(link.write(corrupted));
    ASSERT_TRUE(link.write(AppendCRC({0x01, 0x04, 0x00, 0x00, 0x00, 0x01})));
    EXPECT_EQ(gateway.receive(), (ByteArray{0x00, 0x03, 0x00, 0x00, 0x00, 0x06, 0x01, 0x04, 0x00, 0x00, 0x00, 0x01}));
}

TEST(ModbusTcpLinks, RefusedOrLostIsThePortsErrorAndKeepaliveIsOn)
{
    FakeSettingsStore settings;
    QtLinkOpener links(settings);
    links.setConnectTimeout(500);
    std::string closed;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closed = "modbus-tcp://127.0.0.1:" + std::to_string(probe.serverPort());
    }
    const LinkOpening refused = links.open(closed, LinkLine{});
    EXPECT_FALSE(refused.link);
    EXPECT_EQ(refused.error, LinkOpenError::NoSuchPort);
    EXPECT_NE(refused.message.find("refused"), std::string::npos) << refused.message;

    Gateway gateway;
    ASSERT_TRUE(gateway.ok());
    LinkOpening opening = links.open(gateway.url(), LinkLine{});
    ASSERT_TRUE(opening.link) << opening.message;
    ASSERT_NE(gateway.client(), nullptr);
    gateway.client()->abort();
    LinkRead result = LinkRead::Timeout;
    ByteArray got;
    for (int i = 0; i < 20 && result == LinkRead::Timeout; ++i)
        result = opening.link->read(got, 100ms);
    EXPECT_EQ(result, LinkRead::Gone);
    EXPECT_FALSE(opening.link->write(AppendCRC({0x01, 0x03, 0x00, 0x28, 0x00, 0x01})));

    // Both kinds of TCP port probe a silent connection.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const TcpConnection connection = ConnectTcp({"127.0.0.1", server.serverPort()}, 500);
    ASSERT_TRUE(connection.socket) << connection.error;
    EXPECT_EQ(connection.socket->socketOption(QAbstractSocket::KeepAliveOption).toInt(), 1);
}

} // namespace
