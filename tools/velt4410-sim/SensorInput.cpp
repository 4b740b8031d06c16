#include "SensorInput.h"

#include "module/ModuleRegisters.h"
#include "module/InputTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace sim {

namespace {

SensorType Analog(std::uint8_t code, const char* text, Quantity quantity, double unitInBase, double low, double high)
{
    return SensorType{code, text, SensorKind::Analog, quantity, unitInBase, low, high};
}

bool IsBipolar(const SensorType& type) { return type.low < 0; }
bool IsLiveZero(const SensorType& type) { return type.low > 0; } // 4~20mA

template <typename T>
T RoundClamped(double value)
{
    const double lowest = static_cast<double>(std::numeric_limits<T>::min());
    const double highest = static_cast<double>(std::numeric_limits<T>::max());
    return static_cast<T>(std::clamp(std::round(value), lowest, highest));
}

std::uint16_t AsRegister(std::int16_t value) { return static_cast<std::uint16_t>(value); }

// Channel 1 scale: P per unit of the type's text. The tool divides by 1000 for the
// 15 mV types, by 100000 for the 100 mV types, by 10000 for the volt types and by
// 1000 for the mA types.
double Channel1Scale(const SensorType& type)
{
    if (type.quantity == Quantity::Current)
        return 1000;
    if (type.unitInBase == 1000) // volts
        return 10000;
    return type.high == 15 ? 1000 : 100000;
}

} // namespace

// The physical side of the analog types, by type code: what they measure, in which
// unit, over which range. The list texts and codes are the tool's catalogue.
struct AnalogRange {
    std::uint8_t code;
    Quantity quantity;
    double unitInBase;
    double low;
    double high;
};

constexpr AnalogRange kAnalogRanges[] = {
    {32, Quantity::Voltage, 1, 0, 15},       // "0~15mV"
    {33, Quantity::Voltage, 1, -15, 15},     // "±15mV"
    {34, Quantity::Voltage, 1, 0, 100},      // "0~100mV"
    {35, Quantity::Voltage, 1, -100, 100},   // "±100mV"
    {38, Quantity::Voltage, 1000, 0, 1},     // "0~1V"
    {39, Quantity::Voltage, 1000, -1, 1},    // "±1V"
    {40, Quantity::Voltage, 1000, 0, 2},     // "0~2V"
    {41, Quantity::Voltage, 1000, -2, 2},    // "±2V"
    {64, Quantity::Current, 1, 0, 20},       // "0~20mA"
    {65, Quantity::Current, 1, -20, 20},     // "±20mA"
    {66, Quantity::Current, 1, 4, 20},       // "4~20mA"
};

const std::vector<SensorType>& SensorCatalogue()
{
    static const std::vector<SensorType> catalogue = [] {
        std::vector<SensorType> types;
        for (const InputType& entry : kInputTypes) {
            SensorType type{entry.typeCode, entry.listText, entry.typeCode < 16 ? SensorKind::Resistance
                                                                                : SensorKind::Thermocouple};
            for (const AnalogRange& range : kAnalogRanges) {
                if (range.code == entry.typeCode)
                    type = Analog(range.code, entry.listText, range.quantity, range.unitInBase, range.low, range.high);
            }
            types.push_back(type);
        }
        return types;
    }();
    return catalogue;
}

const SensorType* SensorByCode(std::uint8_t code)
{
    for (const SensorType& type : SensorCatalogue()) {
        if (type.code == code)
            return &type;
    }
    return nullptr;
}

const SensorType* SensorByName(const std::string& name)
{
    char* end = nullptr;
    const long code = std::strtol(name.c_str(), &end, 10);
    if (!name.empty() && *end == '\0')
        return code >= 0 && code <= 255 ? SensorByCode(static_cast<std::uint8_t>(code)) : nullptr;

    std::string text = name;
    if (text.rfind("+-", 0) == 0)
        text = "±" + text.substr(2);
    for (const SensorType& type : SensorCatalogue()) {
        if (text == type.text)
            return &type;
    }
    return nullptr;
}

std::optional<InputSignal> ParseInputSignal(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value))
        return std::nullopt;

    const std::string unit(end);
    if (unit == "mA")
        return InputSignal{Quantity::Current, value};
    if (unit == "mV")
        return InputSignal{Quantity::Voltage, value};
    if (unit == "V")
        return InputSignal{Quantity::Voltage, value * 1000};
    if (unit == "C" || unit == "°C")
        return InputSignal{Quantity::Temperature, value};
    return std::nullopt;
}

double SignalInTypeUnit(const SensorType& type, const std::optional<InputSignal>& signal)
{
    if (signal && signal->quantity == type.quantity)
        return signal->value / type.unitInBase;
    return (std::max(type.low, 0.0) + type.high) / 2;
}

LoopState LoopStateOf(const SensorType& type, double signalInTypeUnit)
{
    if (!IsLiveZero(type))
        return LoopState::Normal;
    if (signalInTypeUnit < 3.6)
        return LoopState::OpenCircuit;
    if (signalInTypeUnit > 21.0)
        return LoopState::ShortCircuit;
    return LoopState::Normal;
}

AnalogCounts CountsForSignal(const SensorType& type, double v)
{
    AnalogCounts counts;
    double channel1 = 0;
    if (IsLiveZero(type)) {
        // The tool: 16 x U / 65535 + 4 for both protocols, P x 16 / 20000 + 4.
        const double span = type.high - type.low;
        counts.protocol1 = RoundClamped<std::uint16_t>((v - type.low) * 65535 / span);
        counts.protocol2 = counts.protocol1;
        channel1 = (v - type.low) * 20000 / span;
    } else {
        const double fullScale = type.high;
        // Protocol 1 is an offset count, U - 32767 over 32768 for the "0~" types and
        // over 32767 for the "±" types; "0~20mA" is read like "±20mA".
        const bool divideBy32767 = IsBipolar(type) || type.quantity == Quantity::Current;
        counts.protocol1 = RoundClamped<std::uint16_t>(32767 + v * (divideBy32767 ? 32767 : 32768) / fullScale);
        // Protocol 2: unsigned over 65535, or signed over 32767 for the "±" types.
        counts.protocol2 = IsBipolar(type) ? AsRegister(RoundClamped<std::int16_t>(v * 32767 / fullScale))
                                           : RoundClamped<std::uint16_t>(v * 65535 / fullScale);
        channel1 = v * Channel1Scale(type);
    }
    counts.channel16 = RoundClamped<std::int16_t>(channel1);
    counts.channel32 = RoundClamped<std::int32_t>(channel1 * 10);

    switch (LoopStateOf(type, v)) {
    case LoopState::OpenCircuit:
        counts.channel16 = static_cast<std::int16_t>(module::kOpenCircuitCode);
        counts.channel32 = module::kOpenCircuitCode * 10;
        break;
    case LoopState::ShortCircuit:
        counts.channel16 = static_cast<std::int16_t>(module::kShortCircuitCode);
        counts.channel32 = module::kShortCircuitCode * 10;
        break;
    case LoopState::Normal:
        break;
    }
    return counts;
}

double RangeFraction(const SensorType& type, double signalInTypeUnit)
{
    return (signalInTypeUnit - type.low) / (type.high - type.low);
}

} // namespace sim
