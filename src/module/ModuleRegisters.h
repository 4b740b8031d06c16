#pragma once
// The module's register map and guard values, shared by the module's operations
// (Operations.h), its reply decoding and the simulated module. Plain C++.

#include <cstdint>

namespace module {

// Function codes.
constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kReadInput = 0x04;
constexpr std::uint8_t kWriteSingle = 0x06;
constexpr std::uint8_t kExceptionFlag = 0x80;

// Exception codes.
constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalAddress = 0x02;
constexpr std::uint8_t kIllegalValue = 0x03;
constexpr std::uint8_t kServerDeviceFailure = 0x04; // the module cannot act now

// Registers.
constexpr std::uint16_t kAdValue16 = 0x0000;        // 03 protocol 1, 04 protocol 2
constexpr std::uint16_t kAutoSendOn = 0x0005;
constexpr std::uint16_t kAutoSendInterval = 0x0006; // 0.1 s units
constexpr std::uint16_t kAutoSendProtocol = 0x0007;
constexpr std::uint16_t kStationAddress = 0x001E;
constexpr std::uint16_t kBaudRate = 0x001F;         // position in the tool's module-rate list
constexpr std::uint16_t kModuleTemperature = 0x0020;
constexpr std::uint16_t kHardwareId = 0x0021;
constexpr std::uint16_t kStopBits = 0x0022;         // 0 "1.0", 1 "1.5", 2 "2.0"
constexpr std::uint16_t kParity = 0x0023;           // 0 none, 1 odd, 2 even
constexpr std::uint16_t kRestart = 0x0025;
constexpr std::uint16_t kTemperature01 = 0x0028;    // tenths
constexpr std::uint16_t kUpperLimit = 0x003C;       // tenths
constexpr std::uint16_t kLowerLimit = 0x0050;       // tenths
constexpr std::uint16_t kSensorType = 0x00DC;
constexpr std::uint16_t kResetComm = 0x0109;
constexpr std::uint16_t kChannel1Ad16 = 0x0190;
constexpr std::uint16_t kSamplingRate = 0x0258;
constexpr std::uint16_t kTemperature001 = 0x02A8;   // hundredths, two registers
constexpr std::uint16_t kOffset = 0x02F8;           // tenths
constexpr std::uint16_t kChannel1Ad32 = 0x0334;     // two registers

// Guard values: the module restarts, or restores its default communication
// parameters, only when these exact values are written (high byte first).
constexpr std::uint16_t kRestartGuard = 0x5AA5;
constexpr std::uint16_t kResetGuard = 0xA55A;

// Codes the module reports for channel 1 at "4~20mA".
constexpr std::int32_t kOpenCircuitCode = 32752;  // 0x7FF0
constexpr std::int32_t kShortCircuitCode = 32767; // 0x7FFF

} // namespace module
