#pragma once
// The raw AD readings and their conversion into the input signal of the selected
// input type (sensor-type positions 19 to 29), as a number and its unit (the signal,
// which the window shows in its label MAV). At any other position, or with no
// selection, there is no signal. Plain C++; called by the reply decoder for the reads
// of the AD values.

#include "ReplyValues.h"

#include <string>

// Protocol 1 (03 at 0x0000): U and S from positions 3, 4; the text is U; the signal from U,
// the count taken as an offset from 32767 (except "4~20mA").
void DecodeAdProtocol1(const ByteArray& reply, WorkingValues& wv, const WindowState& ws, DecodedValue& value);

// Protocol 2 (04 at 0x0000): U and S from positions 3, 4; the text is U; the signal from U
// (the "0~" types and "4~20mA") or S (the "±" types).
void DecodeAdProtocol2(const ByteArray& reply, WorkingValues& wv, const WindowState& ws, DecodedValue& value);

// Channel 1: R (32-bit, AD_High ticked) or S (16-bit) as the text, "错误"
// above 300000 or 30000; P (R / 10 with a half to even, or S) left in WorkLong;
// the signal from P.
void DecodeChannel1(const ByteArray& reply, WorkingValues& wv, const WindowState& ws, DecodedValue& value);

// Channel 1's signal with the unit its number is in: the window's label names the
// volt types' signal "mV" over a number in volts (P / 10000), so a tool that takes the
// signal as a measurement gets "1.000V" where the window shows "1.000mV". Other
// labels ("开路", the other types) as they are.
std::string Channel1SignalInItsUnit(const std::string& label, int inTypePosition);

// The label text limited to +-limit: its leading number is read back as shown; above
// limit it becomes limit in "0.000" and the unit, then below -limit it becomes -limit.
// Both comparisons are strict.
std::string ClampedLabel(const std::string& label, double limit, const std::string& unit);
