#pragma once
// The module's value lists: the texts the window shows for a register that holds a
// list position, position 0 first. The sensor type's list is the input type
// catalogue (InputTypes.h), since its register holds a type code. Plain C++.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace value_lists {

// The lists by the name of the window's control that shows them.
inline constexpr std::string_view kModuleBaud = "bt";           // 0x001F
inline constexpr std::string_view kStopBits = "usart_stop";     // 0x0022
inline constexpr std::string_view kParity = "usart_PS";         // 0x0023
inline constexpr std::string_view kSamplingRate = "UP_speed1";  // 0x0258
inline constexpr std::string_view kAutoSendProtocol = "protocol"; // 0x0007
inline constexpr std::string_view kSensorType = "IN_Type";      // 0x00DC, by type code

// The module cannot run at "43000": the baud-rate list never shows that position and
// shows "9600" instead, whether the operator chose it or a reply reported it.
constexpr int kUnsupportedBaudPosition = 8;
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

// The texts of a list, position 0 first; empty for a name that is no list.
const std::vector<std::string>& ValueListTexts(std::string_view listName);
