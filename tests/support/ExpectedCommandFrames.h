#pragma once
// The frame each command button of the main window puts on the wire, with the
// inputs set before its click and station address 1 in Slaveaddr. Shared by the
// window tests on the fake serial library and the window on a pseudo-terminal, so
// both hold the window to the same frames. The CRCs were worked out apart from the
// codec.

#include "module/ModuleRegisters.h"

#include <vector>

namespace expected_frames {

static_assert(module::kResetGuard == 0xA55A, "Command28's frame below carries the reset guard A5 5A");
static_assert(module::kRestartGuard == 0x5AA5, "Command38's frame below carries the restart guard 5A A5");

struct TextInput {
    const char* box;
    const char* text;
};
struct ListInput {
    const char* list;
    int position;
};

struct CommandFrame {
    const char* button;
    std::vector<TextInput> texts; // typed before the click
    std::vector<ListInput> picks; // selected before the click
    bool adHigh = false;          // the AD_High check box at the click
    const char* wire = "";        // the whole frame, CRC low byte first
};

// Exactly the command buttons the window shows, in its order.
inline const std::vector<CommandFrame>& ShownButtonFrames()
{
    static const std::vector<CommandFrame> frames{
        {"Command8", {}, {}, false, "01 03 00 28 00 01 04 02"},
        {"Command21", {{"fhGPRSaddr", "300"}}, {}, false, "01 06 00 1E 01 2C E9 81"},
        {"Command20", {}, {}, false, "01 03 00 1E 00 01 E4 0C"},
        {"Command13", {}, {{"IN_Type", 11}}, false, "01 06 00 DC 00 10 49 FC"}, // "K", code 16
        {"Command12", {}, {}, false, "01 03 00 DC 00 01 45 F0"},
        {"Command34", {}, {{"UP_speed1", 6}}, false, "01 06 02 58 00 06 89 A3"},
        {"Command35", {}, {}, false, "01 03 02 58 00 01 04 61"},
        {"Command25", {}, {}, false, "00 03 00 20 00 01 84 11"}, // station 00
        {"Command6", {}, {{"bt", 11}}, false, "01 06 00 1F 00 0B F9 CB"},
        {"Command7", {}, {}, false, "01 03 00 1F 00 01 B5 CC"},
        {"Command64", {}, {{"usart_stop", 2}}, false, "01 06 00 22 00 02 A8 01"},
        {"Command65", {}, {}, false, "01 03 00 22 00 01 24 00"},
        {"Command60", {}, {{"usart_PS", 1}}, false, "01 06 00 23 00 01 B9 C0"},
        {"Command55", {}, {}, false, "01 03 00 23 00 01 75 C0"},
        {"Command9", {{"tadjust", "-12.8"}}, {}, false, "01 06 02 F8 FF 80 49 D3"},
        {"Command10", {}, {}, false, "01 03 02 F8 00 01 04 43"},
        {"Command36", {}, {}, false, "01 03 00 21 00 01 D4 00"},
        {"Command15", {{"Conversion_H", "12.3"}}, {}, false, "01 06 00 3C 00 7B 09 E5"},
        {"Command14", {}, {}, false, "01 03 00 3C 00 01 44 06"},
        {"Command17", {{"Conversion_L", "12.3"}}, {}, false, "01 06 00 50 00 78 89 F9"}, // keeps no tenths
        {"Command16", {}, {}, false, "01 03 00 50 00 01 84 1B"},
        {"Command18", {}, {}, false, "01 03 01 90 00 01 85 DB"},
        {"Command18", {}, {}, true, "01 03 03 34 00 02 85 81"}, // AD_High: 32 bits
        {"Command11", {}, {}, false, "01 03 02 A8 00 02 44 53"},
        {"Command47", {}, {}, false, "01 03 00 00 00 01 84 0A"},
        {"Command46", {}, {}, false, "01 04 00 00 00 01 31 CA"},
        {"Command28", {}, {}, false, "01 06 01 09 A5 5A A3 5F"},
        {"Command38", {}, {}, false, "01 06 00 25 5A A5 62 DA"},
    };
    return frames;
}

// The hidden auto-send groups: clicked from code, the operator never sees them.
inline const std::vector<CommandFrame>& HiddenButtonFrames()
{
    static const std::vector<CommandFrame> frames{
        {"Command19", {}, {}, false, "01 06 00 05 00 01 58 0B"},
        {"Command22", {}, {}, false, "01 06 00 05 00 00 99 CB"},
        {"Command2", {}, {}, false, "01 03 00 05 00 01 94 0B"},
        {"Command27", {{"SNEDTIME", "25"}}, {}, false, "01 06 00 06 00 19 A8 01"},
        {"Command26", {}, {}, false, "01 03 00 06 00 01 64 0B"},
        {"Command3", {}, {{"protocol", 1}}, false, "01 06 00 07 00 01 F9 CB"},
        {"Command3", {}, {{"protocol", -1}}, false, "01 06 00 07 00 FF 78 4B"}, // no check: -1 -> 00 FF
        {"Command24", {}, {}, false, "01 03 00 07 00 01 35 CB"},
    };
    return frames;
}

} // namespace expected_frames
