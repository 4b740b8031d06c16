#pragma once
// Line-setting tables: each text paired with the serial library's code at the same
// position.

#include <array>
#include <cstdint>
#include <string>

struct LineSettingTables {
    std::array<std::string, 20> BaudNames;
    std::array<std::int16_t, 20> BaudCodes{};
    std::array<std::string, 5> ParityNames;
    std::array<std::int16_t, 5> ParityCodes{};
    std::array<std::string, 4> DataBitsNames;
    std::array<std::int16_t, 4> DataBitsCodes{};
    std::array<std::string, 2> StopBitsNames;
    std::array<std::int16_t, 2> StopBitsCodes{};
};

// Fills the tables on the first call; later calls return at once.
void InitTables();
const LineSettingTables& Tables();

// The library's baud code for a rate, or -1 when the rate has none (43000, 56000).
std::int32_t BaudToCode(std::int32_t rate);
