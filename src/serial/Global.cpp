/*
 * Builds the line-setting tables once, on first use, by copying name and code pairs into the
 * parallel arrays of one file-local LineSettingTables, and answers baud lookups from them.
 * Tables() and BaudToCode() both go through InitTables(), so callers need not initialise anything
 * first.
 */
#include "Global.h"

#include <cerrno>
#include <cstdlib>

namespace {

LineSettingTables tables;
bool TablesReady = false;

// Splits each pair into a name and a code at the same index, so the arrays stay aligned by
// position.
template <std::size_t N>
void fill(std::array<std::string, N>& names, std::array<std::int16_t, N>& codes,
          const std::array<std::pair<const char*, std::int16_t>, N>& pairs)
{
    for (std::size_t i = 0; i < N; ++i) {
        names[i] = pairs[i].first;
        codes[i] = pairs[i].second;
    }
}

} // namespace

void InitTables()
{
    if (TablesReady)
        return;
    fill<20>(tables.BaudNames, tables.BaudCodes,
             {{{"50", 0}, {"75", 1}, {"110", 2}, {"134", 3}, {"150", 4},
               {"300", 5}, {"600", 6}, {"1200", 7}, {"1800", 8}, {"2400", 9},
               {"4800", 10}, {"7200", 11}, {"9600", 12}, {"19200", 13}, {"38400", 14},
               {"57600", 15}, {"115200", 16}, {"230400", 17}, {"460800", 18}, {"921600", 19}}});
    fill<5>(tables.ParityNames, tables.ParityCodes,
            {{{"None", 0}, {"Even", 24}, {"Odd", 8}, {"Mark", 40}, {"Space", 56}}});
    fill<4>(tables.DataBitsNames, tables.DataBitsCodes, {{{"5", 0}, {"6", 1}, {"7", 2}, {"8", 3}}});
    fill<2>(tables.StopBitsNames, tables.StopBitsCodes, {{{"1", 0}, {"2", 4}}});
    TablesReady = true;
}

const LineSettingTables& Tables()
{
    InitTables();
    return tables;
}

std::int32_t BaudToCode(std::int32_t rate)
{
    const LineSettingTables& t = Tables();
    for (std::size_t i = 0; i < t.BaudNames.size(); ++i) {
        // Each name is parsed as a decimal number: 9600 matches "9600" at index 12 and returns
        // code 12, while 56000 matches no name.
        if (std::strtol(t.BaudNames[i].c_str(), nullptr, 10) == rate)
            return t.BaudCodes[i];
    }
    return -1;
}
