// The serial library on a real device: a pseudo-terminal mapped as COM9 through the
// settings store.
#include "FakePlatform.h"
#include "PseudoTerminal.h"
#include "platform/SettingsStore.h"
#include "platform/os/VirtualLink.h"
#include "platform/qt/QtLink.h"
#include "platform/qt/QtSerialLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int32_t kPort = 9;
constexpr std::int32_t kBaud9600 = 12;
constexpr std::int32_t kLine8N1 = sio::kParityNone | sio::kDataBits8 | sio::kStopBits1;

void mapPort(FakeSettingsStore& settings, std::int32_t port, const std::string& path)
{
    settings.SaveSetting(settings_keys::kAppName, settings_keys::kSectionPorts, QStringLiteral("COM%1").arg(port),
                         QString::fromStdString(path));
}

class QtSerialLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        mapPort(settings, kPort, pty.devicePath());
    }

    // Opens COM9 as the serial port object does: 9600 None 8 1, no flow, DTR and RTS raised.
    void openLikeTheTool(std::int32_t baudCode = kBaud9600, std::int32_t lineMode = kLine8N1)
    {
        ASSERT_EQ(serial.sio_open(kPort), sio::kOk);
        ASSERT_EQ(serial.sio_ioctl(kPort, baudCode, lineMode), sio::kOk);
        ASSERT_EQ(serial.sio_flowctrl(kPort, 0), sio::kOk);
        ASSERT_EQ(serial.sio_DTR(kPort, 1), sio::kOk);
        ASSERT_EQ(serial.sio_RTS(kPort, 1), sio::kOk);
    }

    // Polls like the serial port object's timer does, with the event loop running in
    // between, until the count has arrived or two seconds have passed.
    std::vector<std::uint8_t> readUntil(std::size_t expected, std::int32_t maxCount = 1024)
    {
        std::vector<std::uint8_t> got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (got.size() < expected && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            std::uint8_t buffer[1024];
            const std::int32_t n = serial.sio_read(kPort, buffer, maxCount);
            if (n < 0)
                break;
            if (n > maxCount) {
                ADD_FAILURE() << "read " << n << " bytes, asked for at most " << maxCount;
                break;
            }
            got.insert(got.end(), buffer, buffer + n);
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return got;
    }

    PseudoTerminal pty;
    FakeSettingsStore settings;
    QtSerialLibrary serial{settings};
};

TEST_F(QtSerialLibraryTest, OpensAt9600None8OneAndTheDeviceGetsIt)
{
    openLikeTheTool();
    EXPECT_EQ(serial.sio_getbaud(kPort), 9600);
    EXPECT_EQ(serial.devicePath(kPort), pty.devicePath());

    const termios t = pty.settings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & PARODD);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
}

TEST_F(QtSerialLibraryTest, BytesGoOutAndComeIn)
{
    openLikeTheTool();
    const std::vector<std::uint8_t> request = {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCC};
    EXPECT_EQ(serial.sio_write(kPort, request.data(), static_cast<std::int32_t>(request.size())), 8);
    EXPECT_EQ(pty.receive(request.size()), request);

    const std::vector<std::uint8_t> reply = {0x01, 0x03, 0x02, 0x00, 0x03, 0xF8, 0x45};
    ASSERT_TRUE(pty.send(reply));
    EXPECT_EQ(readUntil(reply.size()), reply);

    // Nothing more has arrived: a read gives 0 at once.
    std::uint8_t buffer[16];
    EXPECT_EQ(serial.sio_read(kPort, buffer, sizeof buffer), 0);
}

TEST_F(QtSerialLibraryTest, ReadTakesAtMostTheCountAskedFor)
{
    openLikeTheTool();
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(pty.send(bytes));

    const auto first = readUntil(4, 4);
    EXPECT_EQ(first, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4));
    const auto rest = readUntil(6);
    EXPECT_EQ(rest, std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end()));
}

struct LineCase {
    const char* label;
    std::int32_t baudCode;
    std::int32_t lineMode;
    std::int32_t rate;
    speed_t speed;
    bool twoStopBits;
    bool oddParity;   // PARODD
    bool stickParity; // CMSPAR: Mark and Space
};

// A pseudo-terminal keeps the rate, the stop bits and the parity kind it is given,
// but always reports 8 data bits and no parity enable (the kernel clears PARENB), so
// those are the settings a test can see arrive.
const LineCase kLineCases[] = {
    {"9600 None 1", 12, sio::kParityNone | sio::kDataBits8 | sio::kStopBits1, 9600, B9600, false, false, false},
    {"115200 Odd 2", 16, sio::kParityOdd | sio::kDataBits8 | sio::kStopBits2, 115200, B115200, true, true, false},
    {"300 Even 1", 5, sio::kParityEven | sio::kDataBits8, 300, B300, false, false, false},
    {"50 None 2, the lowest code", 0, sio::kDataBits8 | sio::kStopBits2, 50, B50, true, false, false},
    {"921600 None 1, the highest code", 19, sio::kDataBits8, 921600, B921600, false, false, false},
    {"Mark parity", 12, sio::kParityMark | sio::kDataBits8, 9600, B9600, false, true, true},
    {"Space parity", 12, sio::kParitySpace | sio::kDataBits8, 9600, B9600, false, false, true},
};

class QtSerialLibraryLineTest : public QtSerialLibraryTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(QtSerialLibraryLineTest, SettingsReachTheDevice)
{
    const LineCase& c = GetParam();
    openLikeTheTool(c.baudCode, c.lineMode);
    EXPECT_EQ(serial.sio_getbaud(kPort), c.rate);

    const termios t = pty.settings();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.oddParity);
    EXPECT_EQ((t.c_cflag & CMSPAR) != 0, c.stickParity);
}

INSTANTIATE_TEST_SUITE_P(Lines, QtSerialLibraryLineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) {
                             std::string name = info.param.label;
                             for (char& ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// A pseudo-terminal keeps what it was given across opens, and drops the parity enable
// and data bits it cannot hold; the same frame again must still open, as must every
// data-bits code.
TEST_F(QtSerialLibraryTest, APseudoTerminalOpensWithAnyFrameAgainAndAgain)
{
    for (const std::int32_t parity : {sio::kParityOdd, sio::kParityOdd, sio::kParityEven, sio::kParityEven}) {
        for (const std::int32_t dataBits : {sio::kDataBits5, sio::kDataBits7, sio::kDataBits8}) {
            SCOPED_TRACE(testing::Message() << "parity " << parity << " data bits code " << dataBits);
            ASSERT_EQ(serial.sio_open(kPort), sio::kOk);
            EXPECT_EQ(serial.sio_ioctl(kPort, kBaud9600, parity | dataBits), sio::kOk);
            EXPECT_EQ((pty.settings().c_cflag & PARODD) != 0, parity == sio::kParityOdd);
            ASSERT_EQ(serial.sio_close(kPort), sio::kOk);
        }
    }
}

TEST_F(QtSerialLibraryTest, FlowModesReachTheDevice)
{
    ASSERT_EQ(serial.sio_open(kPort), sio::kOk);

    ASSERT_EQ(serial.sio_flowctrl(kPort, sio::kFlowHardware), sio::kOk);
    EXPECT_TRUE(pty.settings().c_cflag & CRTSCTS);
    // The driver owns RTS under hardware flow control.
    EXPECT_NE(serial.sio_RTS(kPort, 1), sio::kOk);

    ASSERT_EQ(serial.sio_flowctrl(kPort, sio::kFlowSoftware), sio::kOk);
    termios t = pty.settings();
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_TRUE(t.c_iflag & IXON);
    EXPECT_TRUE(t.c_iflag & IXOFF);

    ASSERT_EQ(serial.sio_flowctrl(kPort, 0), sio::kOk);
    t = pty.settings();
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
}

TEST_F(QtSerialLibraryTest, CodesOutsideTheTablesAreRefused)
{
    ASSERT_EQ(serial.sio_open(kPort), sio::kOk);
    EXPECT_EQ(serial.sio_ioctl(kPort, -1, kLine8N1), sio::kBadParameter);
    EXPECT_EQ(serial.sio_ioctl(kPort, 20, kLine8N1), sio::kBadParameter);
    EXPECT_EQ(serial.sio_ioctl(kPort, kBaud9600, 0x10 | sio::kDataBits8), sio::kBadParameter);
    EXPECT_EQ(serial.sio_flowctrl(kPort, sio::kFlowHardware | sio::kFlowSoftware), sio::kBadParameter);
    EXPECT_EQ(serial.sio_DTR(kPort, 2), sio::kBadParameter);
    EXPECT_EQ(serial.sio_SetWriteTimeouts(kPort, 0), sio::kBadParameter);
    // A refused code leaves the port as it was.
    EXPECT_EQ(serial.sio_getbaud(kPort), 9600);
}

TEST_F(QtSerialLibraryTest, EveryRoutineOnAClosedPortIsRefused)
{
    std::uint8_t buffer[4] = {};
    std::int32_t ms = 0;
    const std::pair<const char*, std::int32_t> results[] = {
        {"sio_close", serial.sio_close(kPort)},
        {"sio_ioctl", serial.sio_ioctl(kPort, kBaud9600, kLine8N1)},
        {"sio_flowctrl", serial.sio_flowctrl(kPort, 0)},
        {"sio_DTR", serial.sio_DTR(kPort, 1)},
        {"sio_RTS", serial.sio_RTS(kPort, 1)},
        {"sio_getbaud", serial.sio_getbaud(kPort)},
        {"sio_GetWriteTimeouts", serial.sio_GetWriteTimeouts(kPort, ms)},
        {"sio_SetWriteTimeouts", serial.sio_SetWriteTimeouts(kPort, 100)},
        {"sio_write", serial.sio_write(kPort, buffer, 4)},
        {"sio_read", serial.sio_read(kPort, buffer, 4)},
    };
    for (const auto& [routine, result] : results)
        EXPECT_LT(result, 0) << routine;

    // And once more after an open and a close.
    ASSERT_EQ(serial.sio_open(kPort), sio::kOk);
    EXPECT_EQ(serial.sio_close(kPort), sio::kOk);
    EXPECT_LT(serial.sio_read(kPort, buffer, 4), 0);
    EXPECT_NE(serial.sio_close(kPort), sio::kOk);
}

TEST_F(QtSerialLibraryTest, ADeviceHeldElsewhereDoesNotOpen)
{
    FakeSettingsStore otherSettings;
    mapPort(otherSettings, 3, pty.devicePath());
    QtSerialLibrary otherProgram(otherSettings);

    ASSERT_EQ(serial.sio_open(kPort), sio::kOk);
    EXPECT_NE(otherProgram.sio_open(3), sio::kOk);
    // Nor twice through the same library.
    EXPECT_NE(serial.sio_open(kPort), sio::kOk);

    ASSERT_EQ(serial.sio_close(kPort), sio::kOk);
    EXPECT_EQ(otherProgram.sio_open(3), sio::kOk);
    EXPECT_NE(serial.sio_open(kPort), sio::kOk);
}

TEST_F(QtSerialLibraryTest, NumbersWithoutADeviceDoNotOpen)
{
    FakeSettingsStore gone;
    mapPort(gone, 5, "/dev/velt-no-such-device");
    QtSerialLibrary lib(gone);
    for (std::int32_t port : {-1, 0, 5, 101}) {
        EXPECT_NE(lib.sio_open(port), sio::kOk) << port;
        EXPECT_NE(lib.sio_close(port), sio::kOk) << port;
    }
    EXPECT_EQ(lib.devicePath(5), "/dev/velt-no-such-device");
    EXPECT_EQ(lib.devicePath(101), "");
}

// COM20 stored as a link to a device, in a library of its own.
struct LinkedCom20 {
    explicit LinkedCom20(const std::string& target)
    {
        linkTo(target);
        mapPort(settings, 20, link.toStdString());
    }
    bool linkTo(const std::string& target)
    {
        QFile::remove(link);
        return QFile::link(QString::fromStdString(target), link);
    }

    QTemporaryDir dir;
    const QString link = dir.filePath("velt-link");
    FakeSettingsStore settings;
    QtSerialLibrary lib{settings};
};

TEST_F(QtSerialLibraryTest, AStoredLinkOpensTheDeviceItPointsTo)
{
    LinkedCom20 linked(pty.devicePath());
    QtSerialLibrary& lib = linked.lib;

    EXPECT_EQ(lib.devicePath(20), pty.devicePath());
    ASSERT_EQ(serial.sio_open(kPort), sio::kOk);
    // One device, one lock, whichever name reaches it.
    EXPECT_NE(lib.sio_open(20), sio::kOk);
}

// One device, one lock, however its path is spelt. Qt's lock file is named after the
// path it opens, and root passes a terminal's exclusive mode: both the window's
// library and the command-line link open the real path, so that a second open through
// a link or a path with "." or ".." finds the device busy, whichever opened first.
TEST_F(QtSerialLibraryTest, OneDeviceOneLockHoweverItsPathIsSpelt)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("velt-link");
    ASSERT_TRUE(QFile::link(QString::fromStdString(pty.devicePath()), link));
    const std::string name = pty.devicePath().substr(pty.devicePath().rfind('/') + 1);
    const std::vector<std::string> spellings = {link.toStdString(), "/dev/../dev/pts/" + name,
                                                "/dev/pts/./" + name};
    QtLinkOpener cli(settings);
    for (const std::string& spelling : spellings) {
        FakeSettingsStore otherSettings;
        mapPort(otherSettings, 3, spelling);
        QtSerialLibrary window(otherSettings);

        // Held by the window through the real path.
        ASSERT_EQ(serial.sio_open(kPort), sio::kOk);
        EXPECT_EQ(window.sio_open(3), sio::kBusy) << spelling;
        const LinkOpening second = cli.open(spelling, LinkLine{});
        EXPECT_EQ(second.error, LinkOpenError::Busy) << spelling << ": " << second.message;
        ASSERT_EQ(serial.sio_close(kPort), sio::kOk);

        // Held by the command-line link through the spelling.
        const LinkOpening held = cli.open(spelling, LinkLine{});
        ASSERT_TRUE(held.link) << spelling << ": " << held.message;
        EXPECT_EQ(serial.sio_open(kPort), sio::kBusy) << spelling;
        EXPECT_EQ(cli.open(pty.devicePath(), LinkLine{}).error, LinkOpenError::Busy) << spelling;
    }
}

// A pseudo-terminal carries bytes at once: the opener tells it as a link whose bytes
// take no line time, whatever link names it, unless [Line] LineTiming says otherwise.
TEST_F(QtSerialLibraryTest, APseudoTerminalIsALinkWithoutLineTime)
{
    EXPECT_TRUE(IsPseudoTerminal(pty.devicePath()));
    EXPECT_FALSE(IsPseudoTerminal("/dev/null")) << "a character device elsewhere";
    EXPECT_FALSE(IsPseudoTerminal("/dev/pts/999999")) << "no such device";

    QTemporaryDir dir;
    const QString link = dir.filePath("velt-pair");
    ASSERT_TRUE(QFile::link(QString::fromStdString(pty.devicePath()), link));
    struct Case {
        const char* setting;
        bool bytesTakeLineTime;
    };
    const Case cases[] = {{"", false}, {"auto", false}, {"on", true}, {" On ", true}, {"off", false},
                          {"sometimes", false}};
    for (const Case& c : cases) {
        FakeSettingsStore lineSettings;
        lineSettings.SaveSetting(settings_keys::kAppName, settings_keys::kSectionLine, settings_keys::kKeyLineTiming,
                                 QString::fromUtf8(c.setting));
        QtLinkOpener opener(lineSettings);
        for (const std::string& name : {pty.devicePath(), link.toStdString()}) {
            const LinkOpening opening = opener.open(name, LinkLine{});
            ASSERT_TRUE(opening.link) << name << ": " << opening.message;
            EXPECT_EQ(opening.link->traits().bytesTakeLineTime, c.bytesTakeLineTime) << c.setting << ", " << name;
            EXPECT_TRUE(opening.link->traits().busRunsAtGivenLine) << name;
        }
    }
}

TEST_F(QtSerialLibraryTest, WriteTimeoutsAreKeptPerPort)
{
    ASSERT_EQ(serial.sio_open(kPort), sio::kOk);
    std::int32_t ms = 0;
    ASSERT_EQ(serial.sio_GetWriteTimeouts(kPort, ms), sio::kOk);
    EXPECT_EQ(ms, QtSerialLibrary::kDefaultWriteTimeoutMs);

    ASSERT_EQ(serial.sio_SetWriteTimeouts(kPort, 512), sio::kOk);
    ASSERT_EQ(serial.sio_GetWriteTimeouts(kPort, ms), sio::kOk);
    EXPECT_EQ(ms, 512);

    ASSERT_EQ(serial.sio_close(kPort), sio::kOk);
    ASSERT_EQ(serial.sio_open(kPort), sio::kOk);
    ASSERT_EQ(serial.sio_GetWriteTimeouts(kPort, ms), sio::kOk);
    EXPECT_EQ(ms, 512);
}

TEST_F(QtSerialLibraryTest, AWriteTheDeviceCannotTakeEndsAtTheTimeout)
{
    openLikeTheTool();
    ASSERT_EQ(serial.sio_SetWriteTimeouts(kPort, 100), sio::kOk);
    // Nobody reads the other side: the terminal's buffers fill long before 4 MB.
    const std::vector<std::uint8_t> flood(4 * 1024 * 1024, 0x55);
    const std::int32_t written = serial.sio_write(kPort, flood.data(), static_cast<std::int32_t>(flood.size()));
    EXPECT_GE(written, 0);
    EXPECT_LT(written, static_cast<std::int32_t>(flood.size()));
}

// Polls as the serial port object does until a read gives something other than
// "nothing yet", or a hundred polls have passed.
std::int32_t readUntilSomething(QtSerialLibrary& lib, std::int32_t port, std::uint8_t (&buffer)[16])
{
    std::int32_t n = 0;
    for (int poll = 0; poll < 100 && n == 0; ++poll) {
        QCoreApplication::processEvents();
        n = lib.sio_read(port, buffer, sizeof buffer);
    }
    return n;
}

// A hung-up terminal is a device that went away, as a pulled adapter is: found by a
// read or by a write, and every call on the number says so until it is closed.
TEST_F(QtSerialLibraryTest, AHungUpDeviceIsGoneUntilClosed)
{
    const std::uint8_t frame[] = {0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
    std::uint8_t buffer[16];
    for (const bool foundByWrite : {false, true}) {
        SCOPED_TRACE(foundByWrite ? "found by a write" : "found by a read");
        PseudoTerminal device;
        ASSERT_TRUE(device.ok());
        FakeSettingsStore settings;
        mapPort(settings, kPort, device.devicePath());
        QtSerialLibrary lib(settings);
        ASSERT_EQ(lib.sio_open(kPort), sio::kOk);
        ASSERT_EQ(lib.sio_ioctl(kPort, kBaud9600, kLine8N1), sio::kOk);
        device.hangUp();

        if (foundByWrite)
            EXPECT_EQ(lib.sio_write(kPort, frame, sizeof frame), sio::kDeviceGone);
        else
            EXPECT_EQ(readUntilSomething(lib, kPort, buffer), sio::kDeviceGone);
        EXPECT_EQ(lib.sio_read(kPort, buffer, sizeof buffer), sio::kDeviceGone);
        EXPECT_EQ(lib.sio_write(kPort, frame, sizeof frame), sio::kDeviceGone);
        EXPECT_EQ(lib.sio_getbaud(kPort), sio::kDeviceGone);
        EXPECT_EQ(lib.sio_ioctl(kPort, kBaud9600, kLine8N1), sio::kDeviceGone);
        EXPECT_EQ(lib.sio_open(kPort), sio::kBusy) << "the number stays taken until closed";

        EXPECT_EQ(lib.sio_close(kPort), sio::kOk);
        EXPECT_EQ(lib.sio_read(kPort, buffer, sizeof buffer), sio::kNotOpen);
        EXPECT_NE(lib.sio_open(kPort), sio::kOk) << "the device is not back";
    }
}

// A device that comes back under the link the number is stored with opens again
// without a restart: the link is followed at each opening.
TEST_F(QtSerialLibraryTest, ADeviceBackUnderItsLinkOpensAgain)
{
    LinkedCom20 linked(pty.devicePath());
    QtSerialLibrary& lib = linked.lib;
    // Made while the first is still there, so that it cannot get the same number.
    PseudoTerminal second;
    ASSERT_TRUE(second.ok());

    ASSERT_EQ(lib.sio_open(20), sio::kOk);
    pty.hangUp();
    std::uint8_t buffer[16];
    ASSERT_EQ(readUntilSomething(lib, 20, buffer), sio::kDeviceGone);
    ASSERT_EQ(lib.sio_close(20), sio::kOk);

    ASSERT_TRUE(linked.linkTo(second.devicePath()));
    EXPECT_EQ(lib.devicePath(20), second.devicePath());
    ASSERT_EQ(lib.sio_open(20), sio::kOk);
    ASSERT_TRUE(second.send({0x5A}));
    EXPECT_EQ(readUntilSomething(lib, 20, buffer), 1);
    EXPECT_EQ(buffer[0], 0x5A);
    EXPECT_EQ(lib.sio_close(20), sio::kOk);
}

} // namespace
