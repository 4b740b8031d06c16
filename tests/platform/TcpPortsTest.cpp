// Ports that are serial device servers: a tcp:// entry of the [Ports] map (or a URL
// given to the command-line tool), against a server on the loopback address.

#include "FakePlatform.h"
#include "platform/SettingsStore.h"
#include "platform/qt/QtLink.h"
#include "platform/qt/QtSerialLibrary.h"
#include "platform/qt/TcpEndpoint.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kPort = 30;

// A device server on 127.0.0.1 that takes one client.
class DeviceServer {
public:
    DeviceServer() { listening_ = server_.listen(QHostAddress::LocalHost, 0); }
    bool ok() const { return listening_; }
    std::string url() const { return "tcp://127.0.0.1:" + std::to_string(server_.serverPort()); }

    QTcpSocket* client()
    {
        if (!client_ && server_.waitForNewConnection(2000))
            client_ = server_.nextPendingConnection();
        return client_;
    }
    ByteArray receive(std::size_t expected)
    {
        ByteArray got;
        while (got.size() < expected && client() && client()->waitForReadyRead(2000)) {
            const QByteArray chunk = client()->readAll();
            got.insert(got.end(), chunk.begin(), chunk.end());
        }
        return got;
    }
    void send(const ByteArray& bytes)
    {
        client()->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        client()->waitForBytesWritten(2000);
    }
    void drop()
    {
        client()->abort();
        server_.close();
    }

private:
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    bool listening_ = false;
};

// A URL on the loopback address that nothing listens on.
std::string ClosedUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const std::string url = "tcp://127.0.0.1:" + std::to_string(probe.serverPort());
    probe.close();
    return url;
}

void MapPort(FakeSettingsStore& settings, const std::string& url)
{
    settings.SaveSetting(settings_keys::kAppName, settings_keys::kSectionPorts, QStringLiteral("COM%1").arg(kPort),
                         QString::fromStdString(url));
}

TEST(TcpUrls, OnlyTcpHostAndPort)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"tcp://devserver-3.plant.example:4001", true}, {"tcp://127.0.0.1:502", true}, {"tcp://[::1]:4001", true},
        {"tcp://devserver-3:0", false}, {"tcp://devserver-3", false},  {"udp://devserver-3:4001", false},
        {"tcp://:4001", false},         {"tcp://host:4001/x", false},  {"/dev/ttyUSB0", false},
        {"TCP://devserver-3:4001", true}, {"Tcp://127.0.0.1:502", true}, {"TCP://devserver-3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTcpUrl(c.text).has_value(), c.valid) << c.text;
    // Meant as a device server, well-formed or not: the scheme in any case.
    for (const char* text : {"tcp://devserver-3", "TCP://devserver-3:4001", "Tcp://"})
        EXPECT_TRUE(IsTcpUrl(text)) << text;
    for (const char* text : {"udp://devserver-3:4001", "/dev/tcp", "tcp:/devserver-3", "tc"})
        EXPECT_FALSE(IsTcpUrl(text)) << text;
    EXPECT_EQ(ParseTcpUrl("tcp://devserver-3.plant.example:4001")->port, 4001);
}

// Port names as the command-line tool reads them before it opens anything: one text
// for the names of one port, and the names that name none.
TEST(TcpUrls, PortNamesReadAsText)
{
    struct Case {
        const char* name;
        const char* same;
        bool names; // a port that could be opened
    };
    const Case cases[] = {
        {"COM5", "COM5", true},
        {"com5", "COM5", true},
        {"ttyUSB0", "/dev/ttyUSB0", true},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", true},
        {"tcp://DevServer-3:4001", "tcp://devserver-3:4001", true},
        {"TCP://devserver-3:4001", "tcp://devserver-3:4001", true},
        {"tcp://devserver-3", "", false},
        {"TCP://devserver-3:0", "", false},
    };
    FakeSettingsStore settings;
    const QtLinkOpener links(settings);
    for (const auto& c : cases) {
        const PortName name = links.readName(c.name);
        EXPECT_EQ(name.problem.empty(), c.names) << c.name << ": " << name.problem;
        if (c.names)
            EXPECT_EQ(name.same, c.same) << c.name;
        else
            EXPECT_EQ(name.problem, std::string(c.name) + " is not tcp://HOST:PORT (a device server's host and "
                                                          "its TCP port)");
    }
}

TEST(TcpSerialLibrary, ATcpEntryOpensLikeASerialPort)
{
    DeviceServer server;
    ASSERT_TRUE(server.ok());
    FakeSettingsStore settings;
    MapPort(settings, server.url());
    QtSerialLibrary serial(settings);
    EXPECT_EQ(serial.devicePath(kPort), server.url());

    ASSERT_EQ(serial.sio_open(kPort), sio::kOk);
    // The device server's own configuration sets the line: every setting holds.
    EXPECT_EQ(serial.sio_ioctl(kPort, 13, sio::kParityOdd | sio::kDataBits8 | sio::kStopBits2), sio::kOk);
    EXPECT_EQ(serial.sio_flowctrl(kPort, 0), sio::kOk);
    EXPECT_EQ(serial.sio_DTR(kPort, 1), sio::kOk);
    EXPECT_EQ(serial.sio_RTS(kPort, 1), sio::kOk);
    EXPECT_EQ(serial.sio_getbaud(kPort), 19200);

    const ByteArray request = AppendCRC({0x01, 0x03, 0x00, 0x28, 0x00, 0x01});
    EXPECT_EQ(serial.sio_write(kPort, request.data(), static_cast<std::int32_t>(request.size())), 8);
    EXPECT_EQ(server.receive(8), request);

    const ByteArray reply = AppendCRC({0x01, 0x03, 0x02, 0x00, 0xF7});
    server.send(reply);
    ByteArray got;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (got.size() < reply.size() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents();
        std::uint8_t buffer[64];
        const std::int32_t n = serial.sio_read(kPort, buffer, sizeof buffer);
        ASSERT_GE(n, 0);
        got.insert(got.end(), buffer, buffer + n);
    }
    EXPECT_EQ(got, reply);

    // A lost connection is a device that went away, until the port is closed.
    server.drop();
    std::int32_t result = 0;
    for (int i = 0; i < 200 && result == 0; ++i) {
        QCoreApplication::processEvents();
        std::uint8_t buffer[64];
        result = serial.sio_read(kPort, buffer, sizeof buffer);
    }
    EXPECT_EQ(result, sio::kDeviceGone);
    EXPECT_EQ(serial.sio_write(kPort, request.data(), 8), sio::kDeviceGone);
    EXPECT_EQ(serial.sio_close(kPort), sio::kOk);
}

TEST(TcpSerialLibrary, NothingListeningIsAPortThatDoesNotOpen)
{
    FakeSettingsStore settings;
    MapPort(settings, ClosedUrl());
    QtSerialLibrary serial(settings);
    EXPECT_EQ(serial.sio_open(kPort), sio::kBadPort);
}

TEST(TcpLinks, TheMastersLinkOverTcp)
{
    // By its COM number, as the window names it, and by the URL itself.
    DeviceServer mapped;
    DeviceServer named;
    ASSERT_TRUE(mapped.ok() && named.ok());
    FakeSettingsStore settings;
    MapPort(settings, mapped.url());
    QtLinkOpener links(settings);

    for (auto [port, server] : {std::pair<std::string, DeviceServer*>{"COM30", &mapped}, {named.url(), &named}}) {
        LinkOpening opening = links.open(port, LinkLine{});
        ASSERT_TRUE(opening.link) << port << ": " << opening.message;
        EXPECT_EQ(opening.link->where(), server->url());
        ASSERT_TRUE(opening.link->write({0x01, 0x02}));
        EXPECT_EQ(server->receive(2), (ByteArray{0x01, 0x02})) << port;
        server->send({0x0A, 0x0B, 0x0C});
        ByteArray got;
        while (got.size() < 3 && opening.link->read(got, 2s) == LinkRead::Bytes) {
        }
        EXPECT_EQ(got, (ByteArray{0x0A, 0x0B, 0x0C})) << port;
    }
}

// Behind a device server the bus is a real line, whose bytes take their time; a
// virtual pair behind one is told by [Line] LineTiming=off.
TEST(TcpLinks, LineTimeByTheSetting)
{
    DeviceServer server;
    ASSERT_TRUE(server.ok());
    for (const auto& [setting, bytesTakeLineTime] :
         {std::pair<const char*, bool>{"", true}, {"auto", true}, {"on", true}, {"off", false}}) {
        FakeSettingsStore settings;
        settings.SaveSetting(settings_keys::kAppName, settings_keys::kSectionLine, settings_keys::kKeyLineTiming,
                             QString::fromUtf8(setting));
        QtLinkOpener links(settings);
        LinkOpening opening = links.open(server.url(), LinkLine{});
        ASSERT_TRUE(opening.link) << opening.message;
        EXPECT_EQ(opening.link->traits().bytesTakeLineTime, bytesTakeLineTime) << setting;
        EXPECT_FALSE(opening.link->traits().busRunsAtGivenLine);
    }
}

TEST(TcpLinks, RefusedOrLostIsThePortsError)
{
    FakeSettingsStore settings;
    QtLinkOpener links(settings);
    links.setConnectTimeout(500);
    const LinkOpening refused = links.open(ClosedUrl(), LinkLine{});
    EXPECT_FALSE(refused.link);
    EXPECT_EQ(refused.error, LinkOpenError::NoSuchPort);
    EXPECT_NE(refused.message.find("refused"), std::string::npos) << refused.message;

    DeviceServer server;
    ASSERT_TRUE(server.ok());
    LinkOpening opening = links.open(server.url(), LinkLine{});
    ASSERT_TRUE(opening.link) << opening.message;
    ASSERT_NE(server.client(), nullptr);
    server.drop();
    ByteArray got;
    LinkRead result = LinkRead::Timeout;
    for (int i = 0; i < 20 && result == LinkRead::Timeout; ++i)
        result = opening.link->read(got, 100ms);
    EXPECT_EQ(result, LinkRead::Gone);
    EXPECT_FALSE(opening.link->write({0x01}));
}

// A device server switches its own RS-485 transmitter: RTS or RS-485 mode asked of it
// would do nothing, so the port says so instead of opening deaf.
TEST(TcpLinks, DirectionControlIsTheDeviceServersOwn)
{
    for (const DirectionControl direction : {DirectionControl::Rts, DirectionControl::Kernel}) {
        DeviceServer server;
        ASSERT_TRUE(server.ok());
        FakeSettingsStore settings;
        QtLinkOpener links(settings);
        LinkOptions options = links.options();
        options.direction = direction;
        links.setOptions(options);
        const LinkOpening opening = links.open(server.url(), LinkLine{});
        EXPECT_FALSE(opening.link);
        EXPECT_EQ(opening.error, LinkOpenError::Unable);
        EXPECT_EQ(opening.message, server.url() + " is a serial device server or gateway, which switches its RS-485 "
                                                  "transmitter itself: use --rs485 auto ([Line] Direction=auto)");
    }
}

} // namespace

namespace {

// A device server that stops reading: a frame cannot go out whole within its limit.
// What did not go out is dropped with the connection, which is made again, so that no
// part of it leaves in front of the next frame.
TEST(TcpLinks, ASendThatCannotGoOutWholeLeavesNothingBehind)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    FakeSettingsStore settings;
    QtLinkOpener links(settings);
    LinkOpening opening = links.open("tcp://127.0.0.1:" + std::to_string(server.serverPort()), LinkLine{});
    ASSERT_TRUE(opening.link) << opening.message;
    ASSERT_TRUE(server.waitForNewConnection(2000));
    QTcpSocket* stalled = server.nextPendingConnection();
    stalled->setReadBufferSize(1);

    // More than the loopback's buffers hold.
    const ByteArray flood(64 * 1024 * 1024, 0x55);
    const LinkWrite cut = opening.link->send(flood.data(), flood.size(), 200ms);
    EXPECT_EQ(cut.status, LinkStatus::Ok);
    EXPECT_EQ(cut.written, 0u);

    ASSERT_TRUE(server.waitForNewConnection(2000));
    QTcpSocket* fresh = server.nextPendingConnection();
    const ByteArray request = AppendCRC({0x01, 0x03, 0x00, 0x28, 0x00, 0x01});
    EXPECT_TRUE(opening.link->write(request));
    ByteArray got;
    while (got.size() < request.size() && fresh->waitForReadyRead(2000)) {
        const QByteArray chunk = fresh->readAll();
        got.insert(got.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(got, request);
}

} // namespace
