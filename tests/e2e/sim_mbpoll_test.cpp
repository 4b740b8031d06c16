// Conformance against an independent master: mbpoll (libmodbus) reads and writes
// the simulator over its pseudo-terminal at 9600 8N1, station address 1.

#include "SimProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test starts the simulator with a 4~20mA sensor at 12 mA and runs mbpoll as a separate
// process against its device.
class MbpollConformance : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty MBPOLL_PATH means the program was not found; ASSERT in SetUp stops the test
        // before any run.
        ASSERT_FALSE(std::string(MBPOLL_PATH).empty()) << "mbpoll is not installed (scripts/setup.sh installs it)";
        ASSERT_TRUE(sim_.Ready()) << sim_.Error();
    }

    // One poll; -0: register numbers as on the wire, not from 1.
    ProgramResult Mbpoll(const std::vector<std::string>& arguments)
    {
        // RTU at 9600 with no parity to station 1, one poll (-1) and zero-based references (-0).
        // The caller's options come next and the device path last.
        std::vector<std::string> argv{MBPOLL_PATH, "-m", "rtu", "-b", "9600", "-P", "none", "-a", "1", "-1", "-0"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        argv.push_back(sim_.DevicePath());
        return RunProgram(argv);
    }

    ProgramResult MbpollWrite(const std::vector<std::string>& arguments, const std::string& value)
    {
        std::vector<std::string> argv{MBPOLL_PATH, "-m", "rtu", "-b", "9600", "-P", "none", "-a", "1", "-1", "-0"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        argv.push_back(sim_.DevicePath());
        // mbpoll takes the values to write after the device path, which turns the run into a
        // write.
        argv.push_back(value);
        return RunProgram(argv);
    }

    static bool Shows(const ProgramResult& result, const std::string& text)
    {
        // Output and error text are searched together, so the expected text may appear on either.
        return (result.output + result.errors).find(text) != std::string::npos;
    }

    // A fixed input makes the register values predictable: 12 mA is (12 - 4) × 20000 / 16 = 10000
    // on channel 1.
    SimProcess sim_{{"--sensor", "4~20mA", "--input", "12mA"}};
};

TEST_F(MbpollConformance, ReadsHoldingRegisters)
{
    const ProgramResult address = Mbpoll({"-t", "4", "-r", "30"});
    EXPECT_EQ(address.exitCode, 0) << address.output << address.errors;
    EXPECT_TRUE(Shows(address, "[30]: \t1\n")) << address.output << address.errors;

    // Two registers: station address 1 and baud position 5, which is 9600 in the tool's list.
    const ProgramResult line = Mbpoll({"-t", "4", "-r", "30", "-c", "2"}); // address, baud position
    EXPECT_EQ(line.exitCode, 0) << line.output << line.errors;
    EXPECT_TRUE(Shows(line, "[30]: \t1\n[31]: \t5\n")) << line.output << line.errors;

    const ProgramResult channel = Mbpoll({"-t", "4", "-r", "400"}); // (12 - 4) x 20000 / 16
    EXPECT_TRUE(Shows(channel, "[400]: \t10000\n")) << channel.output;

    // Read as one 32-bit integer, ten times the 16-bit channel.
    const ProgramResult channel32 = Mbpoll({"-t", "4:int", "-B", "-r", "820"}); // most significant word first
    EXPECT_TRUE(Shows(channel32, "[820]: \t100000\n")) << channel32.output;

    const ProgramResult sensor = Mbpoll({"-t", "4", "-r", "220"});
    EXPECT_TRUE(Shows(sensor, "[220]: \t66\n")) << sensor.output;
}

TEST_F(MbpollConformance, ReadsInputRegisters)
{
    // The expected 32768 is that value rounded up.
    const ProgramResult protocol2 = Mbpoll({"-t", "3", "-r", "0"}); // 8 x 65535 / 16 = 32767.5
    EXPECT_EQ(protocol2.exitCode, 0) << protocol2.output;
    EXPECT_TRUE(Shows(protocol2, "[0]: \t32768")) << protocol2.output;
}

TEST_F(MbpollConformance, WriteIsReadBack)
{
    const ProgramResult write = MbpollWrite({"-t", "4", "-r", "60"}, "1234"); // upper limit 123.4
    EXPECT_EQ(write.exitCode, 0) << write.output;
    EXPECT_TRUE(Shows(write, "Written 1 references.")) << write.output;

    const ProgramResult read = Mbpoll({"-t", "4", "-r", "60"});
    EXPECT_EQ(read.exitCode, 0) << read.output;
    EXPECT_TRUE(Shows(read, "[60]: \t1234\n")) << read.output;
}

TEST_F(MbpollConformance, UnknownRegisterIsAnException)
{
    // Register 36 is not in the map, so the simulator answers with an exception instead of data.
    const ProgramResult holding = Mbpoll({"-t", "4", "-r", "36"}); // 0x0024
    EXPECT_NE(holding.exitCode, 0);
    EXPECT_TRUE(Shows(holding, "Illegal data address")) << holding.output;

    // Input register 1 is refused the same way.
    const ProgramResult input = Mbpoll({"-t", "3", "-r", "1"});
    EXPECT_NE(input.exitCode, 0);
    EXPECT_TRUE(Shows(input, "Illegal data address")) << input.output;
}

TEST_F(MbpollConformance, RefusedValueIsAnException)
{
    // Position 8 lies in the rate list but is not selectable, so the write is refused with an
    // exception and the rate stays as it was.
    const ProgramResult write = MbpollWrite({"-t", "4", "-r", "31"}, "8"); // baud 43000
    EXPECT_NE(write.exitCode, 0);
    EXPECT_TRUE(Shows(write, "Illegal data value")) << write.output;
}

} // namespace
