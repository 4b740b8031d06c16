// The real window against an independent Modbus slave: Debian's pymodbus playing the
// module as an RTU server on one end of a socat pseudo-terminal pair, the other end
// mapped as a COM number in the settings store.

#include "PymodbusPeer.h"
#include "platform/qt/QtSettingsStore.h"
#include "serial/cComm.h"
#include "ToolSession.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kPymodbusCom = 7;
const QString kPymodbusEntry = QStringLiteral("COM7");

class ToolAndPymodbus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pair_.ok()) << "socat (scripts/setup.sh installs it): " << pair_.socat.Error()
                                << pair_.socat.Printed();
        module_ = pymodbus_peer::StartPymodbus({"--rtu", pair_.moduleEnd()});
        ASSERT_TRUE(module_->Ready()) << "pymodbus (python3-pymodbus): " << module_->Error();
        store_.SaveSetting(settings_keys::kAppName, settings_keys::kSectionPorts, kPymodbusEntry,
                           QString::fromStdString(pair_.toolEnd()));
        tool_ = std::make_unique<e2e::ToolSession>(); // its port list reads the map now
    }

    void TearDown() override
    {
        tool_.reset(); // closes its port first
        store_.DeleteSetting(settings_keys::kAppName, settings_keys::kSectionPorts, kPymodbusEntry);
    }

    e2e::ToolSession& tool() { return *tool_; }

private:
    pymodbus_peer::SocatPair pair_;
    std::unique_ptr<SimProcess> module_;
    QtSettingsStore store_;
    std::unique_ptr<e2e::ToolSession> tool_;
};

// At its own station and at station 0, which reaches every module: the temperature in
// its box, and the request and pymodbus's reply frame for frame.
TEST_F(ToolAndPymodbus, ShowsTheTemperature)
{
    ASSERT_GE(tool().list("ComboPort")->findText(kPymodbusEntry), 0) << "the port list does not offer COM7";
    tool().openPort(kPymodbusCom);
    ASSERT_TRUE(tool().window.comm().PortOpen());

    struct Case {
        const char* station;
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {"1", "01 03 00 28 00 01 04 02", "01 03 02 00 F7 F9 C2"},
        {"0", "00 03 00 28 00 01 05 D3", "00 03 02 00 F7 C4 02"},
    };
    for (const Case& c : cases) {
        tool().type("Slaveaddr", c.station);
        tool().box("TC")->clear();
        ASSERT_TRUE(tool().clickAndAwaitReply("Command8")) << c.station << "\n"
                                                           << tool().window.monitorText().toStdString();
        EXPECT_TRUE(tool().messages.shown.empty()) << c.station;
        EXPECT_EQ(tool().box("TC")->text(), "24.7") << c.station;
        const QString monitor = tool().window.monitorText();
        EXPECT_TRUE(monitor.contains(c.request)) << c.station << "\n" << monitor.toStdString();
        EXPECT_TRUE(monitor.contains(c.reply)) << c.station << "\n" << monitor.toStdString();
    }
}

} // namespace
