// RS-485 direction control as the one opener sets it up, for the command-line tool
// and the window alike, on a pseudo-terminal: a device with no RTS line and no
// RS-485 mode, which must say so rather than open and never switch a transmitter.
#include "FakePlatform.h"
#include "PseudoTerminal.h"
#include "platform/SettingsStore.h"
#include "platform/qt/LinkOptionsSetting.h"
#include "platform/qt/QtLink.h"
#include "platform/qt/QtSerialLibrary.h"
#include "platform/qt/SioCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Direction {
    const char* setting; // [Line] Direction
    bool opens;
    std::vector<std::string> saying; // what the refusal says, besides the device
};

const std::vector<Direction> kDirections = {
    {"auto", true, {}},
    {"rts", false, {"has no RTS line", "--rs485 rts", "[Line] Direction=rts", "--rs485 auto"}},
    {"kernel", false,
     {"cannot do RS-485 mode", "its driver has none", "--rs485 kernel", "--rs485 rts", "--rs485 auto"}},
};

class DirectionControlOnAPseudoTerminal : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()); }

    void setDirection(const char* direction)
    {
        settings.SaveSetting(settings_keys::kAppName, settings_keys::kSectionLine, settings_keys::kKeyDirection,
                             QString::fromUtf8(direction));
        settings.SaveSetting(settings_keys::kAppName, settings_keys::kSectionPorts, QStringLiteral("COM9"),
                             QString::fromStdString(pty.devicePath()));
    }

    PseudoTerminal pty;
    FakeSettingsStore settings;
};

TEST_F(DirectionControlOnAPseudoTerminal, TheCommandLineLinkOpensOnlyWhereTheDeviceCan)
{
    for (const Direction& d : kDirections) {
        setDirection(d.setting);
        QtLinkOpener links(settings);
        const LinkOpening opening = links.open(pty.devicePath(), LinkLine{});
        EXPECT_EQ(bool(opening.link), d.opens) << d.setting << ": " << opening.message;
        if (d.opens)
            continue;
        EXPECT_EQ(opening.error, LinkOpenError::Unable) << d.setting;
        EXPECT_EQ(opening.message.rfind(pty.devicePath() + " ", 0), 0u) << opening.message;
        for (const std::string& words : d.saying)
            EXPECT_NE(opening.message.find(words), std::string::npos) << d.setting << ": " << opening.message;
    }
}

// The window reads the same [Line] setting through the same opener: a port whose
// device cannot do it does not open, and is not left locked for the next try.
TEST_F(DirectionControlOnAPseudoTerminal, TheWindowsPortOpensOnlyWhereTheDeviceCan)
{
    for (const Direction& d : kDirections) {
        setDirection(d.setting);
        QtSerialLibrary window(settings);
        EXPECT_EQ(window.sio_open(9), d.opens ? sio::kOk : sio::kBadPort) << d.setting;
        if (d.opens) {
            EXPECT_EQ(window.sio_RTS(9, 1), sio::kOk);
        }
        window.sio_close(9);
    }
    setDirection("auto");
    QtSerialLibrary window(settings);
    EXPECT_EQ(window.sio_open(9), sio::kOk) << "a refused port is let go of";
}

// The [Line] settings of direction control, as the opener reads them: a value that is
// missing or not understood falls back quietly to what every port can do.
TEST(DirectionSettings, ReadWithSafeFallbacks)
{
    struct Case {
        const char* direction;
        const char* before;
        const char* after;
        DirectionControl readDirection;
        std::chrono::microseconds readBefore;
        std::chrono::microseconds readAfter;
    };
    using std::chrono::microseconds;
    const Case cases[] = {
        {nullptr, nullptr, nullptr, DirectionControl::Auto, microseconds(0), microseconds(0)},
        {"rts", "500", "1200", DirectionControl::Rts, microseconds(500), microseconds(1200)},
        {" Kernel ", "1000000", "0", DirectionControl::Kernel, microseconds(1'000'000), microseconds(0)},
        {"RTS", " 250 ", "", DirectionControl::Rts, microseconds(250), microseconds(0)},
        {"half", "-1", "1000001", DirectionControl::Auto, microseconds(0), microseconds(0)},
        {"", "0.5", "1e3", DirectionControl::Auto, microseconds(0), microseconds(0)},
    };
    for (const Case& c : cases) {
        FakeSettingsStore settings;
        const auto save = [&](const char* key, const char* value) {
            if (value)
                settings.SaveSetting(settings_keys::kAppName, settings_keys::kSectionLine, key, value);
        };
        save(settings_keys::kKeyDirection, c.direction);
        save(settings_keys::kKeyRtsDelayBefore, c.before);
        save(settings_keys::kKeyRtsDelayAfter, c.after);
        const LinkOptions options = LinkOptionsSetting(settings);
        const std::string label = c.direction ? c.direction : "(none)";
        EXPECT_EQ(options.direction, c.readDirection) << label;
        EXPECT_EQ(options.rtsDelayBefore, c.readBefore) << label << " " << (c.before ? c.before : "");
        EXPECT_EQ(options.rtsDelayAfter, c.readAfter) << label << " " << (c.after ? c.after : "");
    }
}

} // namespace
