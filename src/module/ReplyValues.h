#pragma once
// What a reply decoding works on and hands back: the window's working values, the
// window state it reads, the decoded value it returns, and the steps that read reply bytes
// into the working values. Shared by the reply decoder and the analog readings.
// Plain C++.
//
// Reply positions count from 0 over the whole reply, CRC included: a read reply holds
// its first register in positions 3 (high) and 4 (low).

#include "codec/FrameCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The window's working values. They keep their contents from one reply to the next,
// so a short reply builds on what the previous one left.
struct WorkingValues {
    float Nums = 0;
    std::int32_t WorkLong = 0;
    std::int16_t WorkInt = 0;
};

// The window state the decoding depends on, read at decoding time; the command-line
// tool gives the sensor type the module reports and the width it reads.
struct WindowState {
    int inTypePosition = -1; // IN_Type's selected position, -1 for none
    bool adHigh = false;     // AD_High ("32位") ticked
};

// What a reply says about the value an operation reads. A decoding that needs a reply
// position the reply does not have leaves its field empty.
struct DecodedValue {
    std::optional<std::string> text;          // the value as the window shows it
    std::optional<std::string> signal;        // analog readings: the input signal and its unit
    std::optional<int> listPosition;          // lists: a position the list has, as the module reports it
    // The input type: a code the catalogue does not know (the window still selects
    // position 0; the command-line tool says it is unknown).
    std::optional<std::uint8_t> unknownTypeCode;
    std::optional<std::uint8_t> switchState;  // on/off: the byte the module reports, 0 for off
    bool resetConfirmed = false;              // the echo carried the reset guard
};
bool operator==(const DecodedValue& a, const DecodedValue& b);

// ---- Steps that build the working values, shared by the reply decoder and the
// analog readings. Each does nothing for a position the reply does not have. ----

// The byte at a reply position, or nothing when the reply is shorter.
std::optional<std::uint8_t> ReplyByte(const ByteArray& reply, std::size_t position);

// The signed value of a (high) and B (low) in Nums, and left in WorkLong as well.
void byte_to_Integer(WorkingValues& wv, std::uint8_t a, std::uint8_t B);

// Positions 3 (high) and 4 (low) into Nums and WorkLong through byte_to_Integer;
// nothing unless both exist.
void NumsFromReply(const ByteArray& reply, WorkingValues& wv);

// Unsigned 16-bit: WorkLong <- byte 3, then WorkLong <- WorkLong * 256 + byte 4.
void UnsignedWordFromReply(const ByteArray& reply, WorkingValues& wv);

// Signed 16-bit in WorkInt: byte 4 into its low byte, then byte 3 into its high byte.
void SignedWordFromReply(const ByteArray& reply, WorkingValues& wv);

// Signed 32-bit in WorkLong, one byte at a time: byte 6 least significant, then 5, 4,
// and byte 3 most significant.
void SignedLongFromReply(const ByteArray& reply, WorkingValues& wv);
