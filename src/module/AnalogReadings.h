#pragma once
// The raw AD readings and their conversion into the input signal of the selected
// input type (IN_Type positions 19 to 29), shown in the label MAV as a number and
// its unit. At any other position, or with no selection, MAV is left alone.
// Plain C++; called by the reply decoder for the codes 60, 61 and 37.

#include "ReplyValues.h"

#include <string>

// Code 60, protocol 1: U and S from positions 3, 4; CH_data16Bit <- U; MAV from U,
// the count taken as an offset from 32767 (except "4~20mA").
void DecodeAdProtocol1(const ByteArray& reply, WorkingValues& wv, const WindowState& ws, ReplyUpdates& updates);

// Code 61, protocol 2: U and S from positions 3, 4; CH_data16BitX2 <- U; MAV from U
// (the "0~" types and "4~20mA") or S (the "±" types).
void DecodeAdProtocol2(const ByteArray& reply, WorkingValues& wv, const WindowState& ws, ReplyUpdates& updates);

// Code 37, channel 1: R (32-bit, AD_High ticked) or S (16-bit) into ADCH1, "错误"
// above 300000 or 30000; P (R / 10 with a half to even, or S) left in WorkLong;
// MAV from P.
void DecodeChannel1(const ByteArray& reply, WorkingValues& wv, const WindowState& ws, ReplyUpdates& updates);

// The label text limited to +-limit: its leading number is read back as shown; above
// limit it becomes limit in "0.000" and the unit, then below -limit it becomes -limit.
// Both comparisons are strict.
std::string ClampedLabel(const std::string& label, double limit, const std::string& unit);
