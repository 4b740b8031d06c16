// The serial driver's pieces beyond Qt, on a pseudo-terminal: a driver without
// RS-485 mode says so, and a drain tells when the bytes have gone.
#include "PseudoTerminal.h"
#include "platform/os/SerialLine.h"

#include <gtest/gtest.h>

namespace {

class SerialLineOnAPseudoTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        fd = ::open(pty.devicePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override
    {
        if (fd >= 0)
            ::close(fd);
    }

    PseudoTerminal pty;
    int fd = -1;
};

TEST_F(SerialLineOnAPseudoTerminal, APseudoTerminalHasNoRs485Mode)
{
    const KernelRs485Opening opening =
        EnableKernelRs485(fd, {std::chrono::microseconds(500), std::chrono::microseconds(0)});
    EXPECT_FALSE(opening.mode);
    EXPECT_EQ(opening.problem, "its driver has none");
}

TEST_F(SerialLineOnAPseudoTerminal, ADrainTellsWhenTheBytesHaveGoneAndNotOnAClosedDevice)
{
    const std::uint8_t request[] = {0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
    ASSERT_EQ(::write(fd, request, sizeof request), static_cast<ssize_t>(sizeof request));
    EXPECT_TRUE(DrainSerialOutput(fd));
    EXPECT_EQ(pty.receive(sizeof request).size(), sizeof request);

    ::close(fd);
    const int closed = fd;
    fd = -1;
    EXPECT_FALSE(DrainSerialOutput(closed));
}

} // namespace
