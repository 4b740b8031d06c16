#pragma once
// The module's operations, in its own terms: read these registers with this function
// (03, 04), or write a value to this register (06), with how the value becomes two
// bytes and what the reply's bytes mean. Whoever frames a request gets its bytes
// here; the window's command table (src/console/rules) and the module's parameter
// table (Parameters.h) both name these operations. Plain C++.

#include "ModuleRegisters.h"
#include "ValueLists.h"
#include "codec/FrameCodec.h"

#include <cstdint>
#include <optional>
#include <string>

namespace module {

// Where the value of a write comes from, and how it becomes two bytes (high first).
enum class ValueEncoding {
    Fixed,                 // the operation's own value: on/off, a guard value
    ListPosition,          // A: a list position in the low byte
    WholeNumber,           // B: a typed whole number, rounded
    WholeNumberOfPosition, // B applied to a list position (-1 for none gives 00 FF)
    TenthsMultipliedFirst, // C: round(text x 10)
    TenthsRoundedFirst,    // D: round(text) x 10
    SensorTypeCode,        // high 00, low the type code of a sensor-type list position
};

// What the bytes of a reply mean.
enum class Decoding {
    None,           // a write's echo: nothing to show
    Temperature01,  // signed tenths; "错误" at -2048
    Tenths,         // signed tenths, -2048 included
    Temperature001, // two registers, signed hundredths; "错误" at -20480
    UnsignedWord,   // a whole number 0 to 65535
    ListPosition,   // a position of the operation's list
    InputType,      // a sensor type code, shown as its list position
    ResetEcho,      // the echo of the reset guard confirms the reset
    OnOff,          // auto-send: 0 off, anything else on
    AdProtocol1,    // analog readings: count and the signal of the input type
    AdProtocol2,
    Channel1,       // 16 bits, or 32 bits with the two-register read
};

struct Operation {
    std::uint8_t function = 0;        // kReadHolding, kReadInput or kWriteSingle
    std::uint16_t registerNumber = 0;
    std::uint16_t countOrValue = 0;   // registers read, or the value written with Fixed
    ValueEncoding encoding = ValueEncoding::Fixed; // writes
    Decoding decoding = Decoding::None;            // what the reply means
    ValueList list = ValueList::None;              // the list a position belongs to

    bool isWrite() const { return function == kWriteSingle; }
};
bool operator==(const Operation& a, const Operation& b);

constexpr Operation Read(std::uint16_t registerNumber, std::uint16_t count, Decoding decoding,
                         ValueList list = ValueList::None)
{
    return Operation{kReadHolding, registerNumber, count, ValueEncoding::Fixed, decoding, list};
}
constexpr Operation ReadInput(std::uint16_t registerNumber, std::uint16_t count, Decoding decoding)
{
    return Operation{kReadInput, registerNumber, count, ValueEncoding::Fixed, decoding, ValueList::None};
}
constexpr Operation Write(std::uint16_t registerNumber, ValueEncoding encoding, ValueList list = ValueList::None)
{
    return Operation{kWriteSingle, registerNumber, 0, encoding, Decoding::None, list};
}
constexpr Operation WriteFixed(std::uint16_t registerNumber, std::uint16_t value, Decoding decoding = Decoding::None)
{
    return Operation{kWriteSingle, registerNumber, value, ValueEncoding::Fixed, decoding, ValueList::None};
}

// Every operation the module offers.
namespace op {
inline constexpr Operation kReadTemperature01 = Read(kTemperature01, 1, Decoding::Temperature01);
inline constexpr Operation kReadTemperature001 = Read(kTemperature001, 2, Decoding::Temperature001);
inline constexpr Operation kReadModuleTemperature = Read(kModuleTemperature, 1, Decoding::Temperature01);
inline constexpr Operation kReadHardwareId = Read(kHardwareId, 1, Decoding::UnsignedWord);
inline constexpr Operation kReadStationAddress = Read(kStationAddress, 1, Decoding::UnsignedWord);
inline constexpr Operation kSetStationAddress = Write(kStationAddress, ValueEncoding::WholeNumber);
inline constexpr Operation kReadBaudRate = Read(kBaudRate, 1, Decoding::ListPosition, ValueList::ModuleBaud);
inline constexpr Operation kSetBaudRate = Write(kBaudRate, ValueEncoding::ListPosition, ValueList::ModuleBaud);
inline constexpr Operation kReadStopBits = Read(kStopBits, 1, Decoding::ListPosition, ValueList::StopBits);
inline constexpr Operation kSetStopBits = Write(kStopBits, ValueEncoding::ListPosition, ValueList::StopBits);
inline constexpr Operation kReadParity = Read(kParity, 1, Decoding::ListPosition, ValueList::Parity);
inline constexpr Operation kSetParity = Write(kParity, ValueEncoding::ListPosition, ValueList::Parity);
inline constexpr Operation kReadSensorType = Read(kSensorType, 1, Decoding::InputType, ValueList::SensorType);
inline constexpr Operation kSetSensorType = Write(kSensorType, ValueEncoding::SensorTypeCode, ValueList::SensorType);
inline constexpr Operation kReadSamplingRate = Read(kSamplingRate, 1, Decoding::ListPosition, ValueList::SamplingRate);
inline constexpr Operation kSetSamplingRate = Write(kSamplingRate, ValueEncoding::ListPosition, ValueList::SamplingRate);
inline constexpr Operation kReadOffset = Read(kOffset, 1, Decoding::Tenths);
inline constexpr Operation kSetOffset = Write(kOffset, ValueEncoding::TenthsMultipliedFirst);
inline constexpr Operation kReadUpperLimit = Read(kUpperLimit, 1, Decoding::Tenths);
inline constexpr Operation kSetUpperLimit = Write(kUpperLimit, ValueEncoding::TenthsMultipliedFirst);
inline constexpr Operation kReadLowerLimit = Read(kLowerLimit, 1, Decoding::Tenths);
inline constexpr Operation kSetLowerLimit = Write(kLowerLimit, ValueEncoding::TenthsRoundedFirst); // keeps no tenths
inline constexpr Operation kReadChannel1 = Read(kChannel1Ad16, 1, Decoding::Channel1);
inline constexpr Operation kReadChannel1Wide = Read(kChannel1Ad32, 2, Decoding::Channel1);
inline constexpr Operation kReadAdProtocol1 = Read(kAdValue16, 1, Decoding::AdProtocol1);
inline constexpr Operation kReadAdProtocol2 = ReadInput(kAdValue16, 1, Decoding::AdProtocol2);
inline constexpr Operation kResetCommunication = WriteFixed(kResetComm, kResetGuard, Decoding::ResetEcho);
inline constexpr Operation kRestartModule = WriteFixed(kRestart, kRestartGuard);
inline constexpr Operation kSwitchAutoSendOn = WriteFixed(kAutoSendOn, 1);
inline constexpr Operation kSwitchAutoSendOff = WriteFixed(kAutoSendOn, 0);
inline constexpr Operation kReadAutoSend = Read(kAutoSendOn, 1, Decoding::OnOff);
inline constexpr Operation kReadAutoSendInterval = Read(kAutoSendInterval, 1, Decoding::UnsignedWord);
inline constexpr Operation kSetAutoSendInterval = Write(kAutoSendInterval, ValueEncoding::WholeNumber);
inline constexpr Operation kReadAutoSendProtocol =
    Read(kAutoSendProtocol, 1, Decoding::ListPosition, ValueList::AutoSendProtocol);
inline constexpr Operation kSetAutoSendProtocol =
    Write(kAutoSendProtocol, ValueEncoding::WholeNumberOfPosition, ValueList::AutoSendProtocol);
} // namespace op

// The value a write carries: a typed text or a list position, as its encoding needs.
struct WriteValue {
    std::string text;
    int position = -1; // -1 for no selection
};

// The two value bytes of an operation: the count for a read, the fixed value or the
// encoded given value for a write. Nothing when a typed number does not suit the
// encoding (not a number, out of range).
std::optional<std::uint16_t> OperationValue(const Operation& operation, const WriteValue& value = {});

// The request without its CRC: station, function, register (high, low), count or
// value (high, low).
ByteArray RequestMessage(std::uint8_t station, const Operation& operation, std::uint16_t countOrValue);

// The request frame, CRC included, low byte first.
ByteArray RequestFrame(std::uint8_t station, const Operation& operation, std::uint16_t countOrValue);

} // namespace module
