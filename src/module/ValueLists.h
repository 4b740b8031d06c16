#pragma once
// The module's value lists: the texts of a register that holds a list position,
// position 0 first. The sensor type's list is the input type catalogue
// (InputTypes.h), since its register holds a type code. Plain C++.

#include <cstdint>
#include <string>
#include <vector>

// The lists by what the register holds.
enum class ValueList {
    None,
    ModuleBaud,       // 0x001F
    StopBits,         // 0x0022
    Parity,           // 0x0023
    SamplingRate,     // 0x0258
    AutoSendProtocol, // 0x0007
    SensorType,       // 0x00DC, by type code
};

namespace value_lists {

inline constexpr ValueList kModuleBaud = ValueList::ModuleBaud;
inline constexpr ValueList kStopBits = ValueList::StopBits;
inline constexpr ValueList kParity = ValueList::Parity;
inline constexpr ValueList kSamplingRate = ValueList::SamplingRate;
inline constexpr ValueList kAutoSendProtocol = ValueList::AutoSendProtocol;
inline constexpr ValueList kSensorType = ValueList::SensorType;

// The module cannot run at "43000": the baud-rate list never shows that position and
// shows "9600" instead, whether the operator chose it or a reply reported it.
constexpr int kUnsupportedBaudPosition = 8;
// Positions 0 and 1 of the baud-rate list are rates the module reports (300, 600) but
// the window does not offer ("不支持").
constexpr int kFirstOfferedBaudPosition = 2;
constexpr int kBaudFallbackPosition = 5;
int GuardedBaudPosition(int position);

// The baud-rate list's rates, position 0 first, and whether a PC's port can run at
// each: it cannot at 43000 or 56000, so a module set to them could not be reached.
// The list's texts are drawn from it.
struct BaudRate {
    std::int32_t rate = 0;
    bool pcCanSet = false;
};
const std::vector<BaudRate>& BaudRates();

} // namespace value_lists

// The texts of a list, position 0 first; empty for ValueList::None.
const std::vector<std::string>& ValueListTexts(ValueList list);
