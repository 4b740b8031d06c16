#pragma once
// The module's input types: the entries of the IN_Type list, in list order, and the
// one-byte type code by which the module knows each of them. The codes come in
// blocks with gaps between them, so both conversions are look-ups in this table;
// there is no arithmetic rule for a value outside it. Plain C++.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct InputType {
    std::uint8_t position = 0;
    const char* listText = ""; // UTF-8, shown exactly
    std::uint8_t typeCode = 0; // low byte of the module's sensor-type register
    // The analog ranges: the signal's range, as the list text names it; none (an
    // empty unit) for the resistance sensors and thermocouples.
    double signalLower = 0;
    double signalUpper = 0;
    const char* signalUnit = "";
};

inline constexpr std::array<InputType, 30> kInputTypes{{
    // Resistance sensors: the code is the position.
    {0, "PT100", 0x00},
    {1, "PT1000", 0x01},
    {2, "PT10", 0x02},
    {3, "PT500", 0x03},
    {4, "PT800", 0x04},
    {5, "CU10", 0x05},
    {6, "CU50", 0x06},
    {7, "CU100", 0x07},
    {8, "BA1", 0x08},
    {9, "BA2", 0x09},
    {10, "G53", 0x0A},
    // Thermocouples.
    {11, "K", 0x10},
    {12, "J", 0x11},
    {13, "R", 0x12},
    {14, "S", 0x13},
    {15, "T", 0x14},
    {16, "E", 0x15},
    {17, "B", 0x16},
    {18, "N", 0x17},
    // Millivolt ranges.
    {19, "0~15mV", 0x20, 0, 15, "mV"},
    {20, "±15mV", 0x21, -15, 15, "mV"},
    {21, "0~100mV", 0x22, 0, 100, "mV"},
    {22, "±100mV", 0x23, -100, 100, "mV"},
    // Volt ranges.
    {23, "0~1V", 0x26, 0, 1, "V"},
    {24, "±1V", 0x27, -1, 1, "V"},
    {25, "0~2V", 0x28, 0, 2, "V"},
    {26, "±2V", 0x29, -2, 2, "V"},
    // Milliampere ranges.
    {27, "0~20mA", 0x40, 0, 20, "mA"},
    {28, "±20mA", 0x41, -20, 20, "mA"},
    {29, "4~20mA", 0x42, 4, 20, "mA"},
}};

// A list position to its type code. A position without an entry (above 29) leaves
// outData as it was: the caller gives outData its starting value.
void ListIndex_to_type(std::uint8_t intype, std::uint8_t& outData);

// A type code to its list position. A code without an entry (11 to 15, 24 to 31,
// 36, 37, 42 to 63, 67 and above) leaves outData as it was.
void type_to_ListIndex(std::uint8_t intype, std::uint8_t& outData);

// The entry of a type code, or of a list position; nothing for one the catalogue
// does not have.
const InputType* InputTypeOfCode(std::uint8_t typeCode);
const InputType* InputTypeAt(int position);

// The texts of IN_Type, position 0 first.
std::vector<std::string> InputTypeListTexts();
