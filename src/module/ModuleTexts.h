#pragma once
// The texts the module rules put on screen or in a message, written once. UTF-8.
// The window shows them; the command-line tool prints the same texts.

namespace module_text {

// Readings
inline constexpr const char* kError = "错误";
inline constexpr const char* kOpenCircuit = "开路";
inline constexpr const char* kShortCircuit = "短路";
inline constexpr const char* kNoReading = "---";

// Replies
inline constexpr const char* kExceptionReply = "异常应答: 功能码 %1, 异常码 %2";
inline constexpr const char* kResetDone = "复位成功"; // the echo of the reset carried the guard

// Refused commands
inline constexpr const char* kPleaseSelect = "请先选择";
inline constexpr const char* kInvalidNumber = "输入的数值无效!";

} // namespace module_text
