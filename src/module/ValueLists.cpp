#include "ValueLists.h"

#include "InputTypes.h"

int value_lists::GuardedBaudPosition(int position)
{
    return position == kUnsupportedBaudPosition ? kBaudFallbackPosition : position;
}

const std::vector<std::string>& ValueListTexts(ValueList list)
{
    // Positions 0 and 1 of the baud-rate list are rates the module reports (300, 600)
    // but the window does not offer.
    static const std::vector<std::string> baud{"不支持", "不支持", "1200",  "2400",  "4800",  "9600",
                                               "19200",  "38400",  "43000", "56000", "57600", "115200"};
    static const std::vector<std::string> stopBits{"1.0", "1.5", "2.0"};
    static const std::vector<std::string> parity{"NONE", "ODD", "EVEN"};
    static const std::vector<std::string> samplingRate{"20HZ", "40HZ", "90HZ", "160HZ", "300HZ", "600HZ", "1000HZ"};
    static const std::vector<std::string> protocol{"协议1", "协议2"};
    static const std::vector<std::string> sensorType = InputTypeListTexts();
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
