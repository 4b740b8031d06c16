// CalcCRC against libmodbus. libmodbus keeps its CRC to itself, so the test lets it
// frame each message for real: it writes to the slave side of a pseudo-terminal
// and the test reads the framed bytes from the master side.

#include "RandomMessages.h"
#include "codec/FrameCodec.h"
#include "console/rules/LegacyCodec.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kReadTimeoutMs = 2000;

class LibmodbusFraming : public ::testing::Test {
protected:
    void SetUp() override
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0) << "posix_openpt: " << std::strerror(errno);
        ASSERT_EQ(grantpt(master_), 0) << "grantpt: " << std::strerror(errno);
        ASSERT_EQ(unlockpt(master_), 0) << "unlockpt: " << std::strerror(errno);
        const char* slavePath = ptsname(master_);
        ASSERT_NE(slavePath, nullptr) << "ptsname: " << std::strerror(errno);

        // Raw, so the line discipline passes every byte through unchanged.
        termios settings{};
        ASSERT_EQ(tcgetattr(master_, &settings), 0) << std::strerror(errno);
        cfmakeraw(&settings);
        ASSERT_EQ(tcsetattr(master_, TCSANOW, &settings), 0) << std::strerror(errno);

        ctx_ = modbus_new_rtu(slavePath, 9600, 'N', 8, 1);
        ASSERT_NE(ctx_, nullptr) << "modbus_new_rtu: " << modbus_strerror(errno);
        ASSERT_EQ(modbus_connect(ctx_), 0) << "modbus_connect " << slavePath << ": " << modbus_strerror(errno);
    }

    void TearDown() override
    {
        if (ctx_ != nullptr) {
            modbus_close(ctx_);
            modbus_free(ctx_);
        }
        if (master_ >= 0)
            close(master_);
    }

    // Lets libmodbus frame the message and returns what reached the wire.
    ByteArray frameByLibmodbus(const ByteArray& message)
    {
        const int sent = modbus_send_raw_request(ctx_, message.data(), static_cast<int>(message.size()));
        EXPECT_EQ(sent, static_cast<int>(message.size()) + 2) << modbus_strerror(errno);
        if (sent < 0)
            return {};
        return readFromMaster(static_cast<std::size_t>(sent));
    }

    ByteArray readFromMaster(std::size_t expected)
    {
        ByteArray received;
        while (received.size() < expected) {
            pollfd ready{master_, POLLIN, 0};
            const int polled = poll(&ready, 1, kReadTimeoutMs);
            if (polled <= 0) {
                ADD_FAILURE() << "no bytes from the pseudo-terminal after " << received.size() << " of " << expected;
                break;
            }
            std::uint8_t chunk[256];
            const ssize_t got = read(master_, chunk, std::min(sizeof chunk, expected - received.size()));
            if (got <= 0) {
                ADD_FAILURE() << "read: " << std::strerror(errno);
                break;
            }
            received.insert(received.end(), chunk, chunk + got);
        }
        return received;
    }

    int master_ = -1;
    modbus_t* ctx_ = nullptr;
};

TEST_F(LibmodbusFraming, CalcCRCMatchesTheCrcLibmodbusAppends)
{
    // libmodbus wants at least station and function, and at most a PDU plus the
    // station; real requests are a few dozen bytes.
    const auto messages = randomMessages(300, 2, 40, 4410);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const auto& message = messages[i];
        SCOPED_TRACE("message " + std::to_string(i) + ": " + BytesToHex(message));
        const ByteArray wire = frameByLibmodbus(message);
        ASSERT_EQ(wire.size(), message.size() + 2);
        // The message itself goes out unchanged, so the stream is still in step.
        ASSERT_EQ(ByteArray(wire.begin(), wire.end() - 2), message);

        std::uint8_t crcL = 0;
        std::uint8_t crcH = 0;
        CalcCRC(message, static_cast<std::int16_t>(message.size()), crcL, crcH);
        EXPECT_EQ(wire[wire.size() - 2], crcL);
        EXPECT_EQ(wire[wire.size() - 1], crcH);
        EXPECT_EQ(AppendCRC(message), wire);
        EXPECT_TRUE(CheckFrameCRC(wire, static_cast<std::int16_t>(wire.size())));
    }
}

} // namespace
