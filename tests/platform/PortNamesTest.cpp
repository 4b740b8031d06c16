/*
 * Checks how DevicePathOf turns a port name into a device path under each naming rule: under Posix
 * a bare name gains "/dev/", while names with a slash stay as given; under Windows every case
 * passes through unchanged, whatever its case or prefix.
 */
#include "platform/os/PortNames.h"

#include <gtest/gtest.h>

namespace {

struct NamingCase {
    const char* label;
    PortNaming naming;
    const char* name;
    const char* device;
};

class PortNamesTest : public testing::TestWithParam<NamingCase> {};

TEST_P(PortNamesTest, NameBecomesTheSystemsDevice)
{
    const NamingCase& c = GetParam();
    EXPECT_EQ(DevicePathOf(c.name, c.naming), c.device);
}

const NamingCase kCases[] = {
    {"posix_bare_name_under_dev", PortNaming::Posix, "ttyUSB0", "/dev/ttyUSB0"},
    {"posix_path_as_is", PortNaming::Posix, "/dev/serial/by-id/usb-x-if00", "/dev/serial/by-id/usb-x-if00"},
    {"posix_relative_path_as_is", PortNaming::Posix, "./pty", "./pty"},
    {"windows_com5", PortNaming::Windows, "COM5", "COM5"},
    {"windows_com10_no_dev_prefix", PortNaming::Windows, "COM10", "COM10"},
    {"windows_com101", PortNaming::Windows, "COM101", "COM101"},
    {"windows_device_path_as_is", PortNaming::Windows, R"(\\.\COM101)", R"(\\.\COM101)"},
    {"windows_lower_case_as_is", PortNaming::Windows, "com7", "com7"},
};

// The last argument names each instance after its label, so every label must be unique and made
// only of letters, digits and underscores, as Google Test requires.
INSTANTIATE_TEST_SUITE_P(Rules, PortNamesTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<NamingCase>& info) { return info.param.label; });

TEST(HostPortNaming, IsTheRuleOfTheSystemBuiltFor)
{
#ifdef _WIN32
    EXPECT_EQ(HostPortNaming(), PortNaming::Windows);
    // The one-argument call follows the host's rule, so its result matches the Windows case above.
    EXPECT_EQ(DevicePathOf("COM12"), "COM12");
#else
    EXPECT_EQ(HostPortNaming(), PortNaming::Posix);
    // Here the bare name gains "/dev/", as in the Posix cases.
    EXPECT_EQ(DevicePathOf("ttyS1"), "/dev/ttyS1");
#endif
}

} // namespace
