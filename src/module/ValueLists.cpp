#include "ValueLists.h"

#include "InputTypes.h"

#include <map>

int value_lists::GuardedBaudPosition(int position)
{
    return position == kUnsupportedBaudPosition ? kBaudFallbackPosition : position;
}

const std::vector<std::string>& ValueListTexts(std::string_view listName)
{
    // Positions 0 and 1 of the baud-rate list are rates the module reports (300, 600)
    // but the window does not offer.
    static const std::map<std::string_view, std::vector<std::string>> lists = {
        {value_lists::kModuleBaud,
         {"不支持", "不支持", "1200", "2400", "4800", "9600", "19200", "38400", "43000", "56000", "57600", "115200"}},
        {value_lists::kStopBits, {"1.0", "1.5", "2.0"}},
        {value_lists::kParity, {"NONE", "ODD", "EVEN"}},
        {value_lists::kSamplingRate, {"20HZ", "40HZ", "90HZ", "160HZ", "300HZ", "600HZ", "1000HZ"}},
        {value_lists::kAutoSendProtocol, {"协议1", "协议2"}},
        {value_lists::kSensorType, InputTypeListTexts()},
    };
    static const std::vector<std::string> none;
    const auto found = lists.find(listName);
    return found == lists.end() ? none : found->second;
}
