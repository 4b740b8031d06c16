#pragma once
// The module's Modbus map as REGISTERS.md in this folder documents it: function and
// exception codes, registers, guard values and the loop-fault codes. Written from the
// module's documentation, not taken from the tool's headers, so that a test between
// the tool and the simulator catches a register or a code that the tool has wrong.
// Plain C++.

#include <cstdint>

namespace sim {

namespace function {
constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kReadInput = 0x04;
constexpr std::uint8_t kWriteSingle = 0x06;
constexpr std::uint8_t kExceptionFlag = 0x80; // added to the function code of an exception reply
} // namespace function

namespace exception {
constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalAddress = 0x02;
constexpr std::uint8_t kIllegalValue = 0x03;
constexpr std::uint8_t kDeviceFailure = 0x04; // the module cannot act now (a late reset)
} // namespace exception

namespace registers {
constexpr std::uint16_t kAdValue = 0x0000;          // protocol-1 count by 03, protocol-2 count by 04
constexpr std::uint16_t kAutoSendOn = 0x0005;       // 0 off, 1 on
constexpr std::uint16_t kAutoSendInterval = 0x0006; // units of 0.1 s
constexpr std::uint16_t kAutoSendProtocol = 0x0007; // 0 protocol 1, 1 protocol 2
constexpr std::uint16_t kStationAddress = 0x001E;   // 1 to 247
constexpr std::uint16_t kBaudRate = 0x001F;         // rate position, 0 to 11
constexpr std::uint16_t kModuleTemperature = 0x0020; // tenths, signed
constexpr std::uint16_t kHardwareId = 0x0021;
constexpr std::uint16_t kStopBits = 0x0022;         // 0 one, 1 one and a half, 2 two
constexpr std::uint16_t kParity = 0x0023;           // 0 none, 1 odd, 2 even
constexpr std::uint16_t kRestart = 0x0025;          // write the restart guard
constexpr std::uint16_t kTemperatureTenths = 0x0028; // signed
constexpr std::uint16_t kUpperLimit = 0x003C;       // tenths, signed
constexpr std::uint16_t kLowerLimit = 0x0050;       // tenths, signed
constexpr std::uint16_t kSensorType = 0x00DC;       // input type code
constexpr std::uint16_t kResetComm = 0x0109;        // write the reset guard
constexpr std::uint16_t kChannel1Ad16 = 0x0190;     // signed
constexpr std::uint16_t kSamplingRate = 0x0258;     // rate position, 0 to 6
constexpr std::uint16_t kTemperatureHundredths = 0x02A8; // two registers, signed 32 bits, high word first
constexpr std::uint16_t kOffset = 0x02F8;           // tenths, signed, -128 to 127
constexpr std::uint16_t kChannel1Ad32 = 0x0334;     // two registers, signed 32 bits, high word first
} // namespace registers

// Written to kRestart and kResetComm; any other value is refused.
constexpr std::uint16_t kRestartGuard = 0x5AA5;
constexpr std::uint16_t kResetGuard = 0xA55A;

// Channel 1 at "4~20mA" when the loop is broken or shorted.
constexpr std::int32_t kOpenLoopCode = 32752;    // 0x7FF0
constexpr std::int32_t kShortedLoopCode = 32767; // 0x7FFF

// The markers of a failed measurement in the two temperature registers.
constexpr std::int16_t kFailedTenths = -2048;        // F800
constexpr std::int32_t kFailedHundredths = -20480;   // FFFF B000

} // namespace sim
