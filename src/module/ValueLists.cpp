/*
 * Backs the value lists with static tables built on first use and returned by reference. The
 * baud-rate list's texts are drawn from the rates table, the sensor type list comes from the input
 * type catalogue, and the other lists are fixed.
 */
#include "ValueLists.h"

#include "InputTypes.h"

int value_lists::GuardedBaudPosition(int position)
{
    // Position 8 becomes position 5 (9600); any other position, even one outside the list, is
    // returned unchanged.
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

std::vector<std::string> BaudTexts()
{
    std::vector<std::string> texts;
    // The text count is the current position, so positions 0 and 1 (300, 600) get the not-offered
    // text and position 2 on get the rate's digits.
    for (const value_lists::BaudRate& baud : value_lists::BaudRates())
        texts.push_back(texts.size() < static_cast<std::size_t>(value_lists::kFirstOfferedBaudPosition) ? "不支持" : std::to_string(baud.rate));
    return texts;
}

} // namespace

const std::vector<std::string>& ValueListTexts(ValueList list)
{
    static const std::vector<std::string> baud = BaudTexts();
    static const std::vector<std::string> stopBits{"1.0", "1.5", "2.0"};
    static const std::vector<std::string> parity{"NONE", "ODD", "EVEN"};
    static const std::vector<std::string> samplingRate{"20HZ", "40HZ", "90HZ", "160HZ", "300HZ", "600HZ", "1000HZ"};
    static const std::vector<std::string> protocol{"协议1", "协议2"};
    static const std::vector<std::string> sensorType = InputTypeListTexts();
    // Returned for ValueList::None and for any value the switch does not name.
    static const std::vector<std::string> none;
    switch (list) {
    case ValueList::ModuleBaud:
        return baud;
    case ValueList::StopBits:
        return stopBits;
    case ValueList::Parity:
        return parity;
    case ValueList::SamplingRate:
        return samplingRate;
    case ValueList::AutoSendProtocol:
        return protocol;
    case ValueList::SensorType:
        return sensorType;
    case ValueList::None:
        break;
    }
    return none;
}
