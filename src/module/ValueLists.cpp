#include "ValueLists.h"

#include "InputTypes.h"

#include <map>

int value_lists::GuardedBaudPosition(int position)
{
    return position == kUnsupportedBaudPosition ? kBaudFallbackPosition : position;
}

const std::vector<value_lists::BaudRate>& value_lists::BaudRates()
{
    static const std::vector<BaudRate> rates = {{300, true},   {600, true},   {1200, true},  {2400, true},
                                                {4800, true},  {9600, true},  {19200, true}, {38400, true},
                                                {43000, false}, {56000, false}, {57600, true}, {115200, true}};
    return rates;
}

namespace {

// Positions 0 and 1 of the baud-rate list are rates the module reports (300, 600)
// but the window does not offer.
constexpr std::size_t kFirstOfferedBaud = 2;

std::vector<std::string> BaudTexts()
{
    std::vector<std::string> texts;
    for (const value_lists::BaudRate& baud : value_lists::BaudRates())
        texts.push_back(texts.size() < kFirstOfferedBaud ? "不支持" : std::to_string(baud.rate));
    return texts;
}

} // namespace

const std::vector<std::string>& ValueListTexts(std::string_view listName)
{
    static const std::map<std::string_view, std::vector<std::string>> lists = {
        {value_lists::kModuleBaud, BaudTexts()},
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
