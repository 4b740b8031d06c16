/*
 * Maps a simulated input signal onto the module's sensor types and the raw AD counts the module
 * reports. The catalogue gives every type its code and text, and gives the analog ones a quantity
 * and a range. The lookups find a type by code or text, and ParseInputSignal turns option text
 * into a signal in mA, mV or degrees. SignalInTypeUnit converts that signal into the type's unit.
 * CountsForSignal and RangeFraction then turn the value into register counts and a position in the
 * range. LoopStateOf decides the fault codes that CountsForSignal puts on channel 1 at "4~20mA".
 */
#include "SensorInput.h"

#include "RegisterMap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace sim {

namespace {

// The sign of a range's low end sorts the analog types: it is negative for the "±" types, positive
// only for "4~20mA", and zero for the "0~" types and for every non-analog type.
bool IsBipolar(const SensorType& type) { return type.low < 0; }
bool IsLiveZero(const SensorType& type) { return type.low > 0; } // 4~20mA

// Rounds half away from zero, then clamps to T's range: 70000 as uint16 gives 65535, and -3 gives
// 0.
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
    // Examples: 0.5 V at "0~1V" arrives here as 0.5 and gives P = 5000, and 12 mA at "0~20mA"
    // gives P = 12000.
    if (type.quantity == Quantity::Current)
        return 1000;
    if (type.unitInBase == 1000) // volts
        return 10000;
    return type.high == 15 ? 1000 : 100000;
}

SensorType Resistance(std::uint8_t code, const char* text) { return SensorType{code, text, SensorKind::Resistance}; }
SensorType Thermocouple(std::uint8_t code, const char* text) { return SensorType{code, text, SensorKind::Thermocouple}; }
SensorType Analog(std::uint8_t code, const char* text, Quantity quantity, double unitInBase, double low, double high)
{
    return SensorType{code, text, SensorKind::Analog, quantity, unitInBase, low, high};
}

} // namespace

// The input types of REGISTERS.md, in the order of the tool's list. The codes come in
// blocks with gaps: none at 11 to 15, 24 to 31, 36, 37, 42 to 63, above 66.
const std::vector<SensorType>& SensorCatalogue()
{
    // Built once on the first call and kept for the rest of the run, so the pointers the lookups
    // return stay valid.
    static const std::vector<SensorType> catalogue = {
        Resistance(0, "PT100"),
        Resistance(1, "PT1000"),
        Resistance(2, "PT10"),
        Resistance(3, "PT500"),
        Resistance(4, "PT800"),
        Resistance(5, "CU10"),
        Resistance(6, "CU50"),
        Resistance(7, "CU100"),
        Resistance(8, "BA1"),
        Resistance(9, "BA2"),
        Resistance(10, "G53"),
        Thermocouple(16, "K"),
        Thermocouple(17, "J"),
        Thermocouple(18, "R"),
        Thermocouple(19, "S"),
        Thermocouple(20, "T"),
        Thermocouple(21, "E"),
        Thermocouple(22, "B"),
        Thermocouple(23, "N"),
        Analog(32, "0~15mV", Quantity::Voltage, 1, 0, 15),
        Analog(33, "±15mV", Quantity::Voltage, 1, -15, 15),
        Analog(34, "0~100mV", Quantity::Voltage, 1, 0, 100),
        Analog(35, "±100mV", Quantity::Voltage, 1, -100, 100),
        Analog(38, "0~1V", Quantity::Voltage, 1000, 0, 1),
        Analog(39, "±1V", Quantity::Voltage, 1000, -1, 1),
        Analog(40, "0~2V", Quantity::Voltage, 1000, 0, 2),
        Analog(41, "±2V", Quantity::Voltage, 1000, -2, 2),
        Analog(64, "0~20mA", Quantity::Current, 1, 0, 20),
        Analog(65, "±20mA", Quantity::Current, 1, -20, 20),
        Analog(66, "4~20mA", Quantity::Current, 1, 4, 20),
    };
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
    // Only text that parses entirely as a decimal number counts as a code. "66" does, while
    // "4~20mA" stops at "~" and is matched as text. A number outside 0 to 255, or one in a gap of
    // the catalogue, gives nullptr.
    if (!name.empty() && *end == '\0')
        return code >= 0 && code <= 255 ? SensorByCode(static_cast<std::uint8_t>(code)) : nullptr;

    std::string text = name;
    // Only a leading "+-" is replaced, so "+-15mV" matches "±15mV".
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

    // The unit is everything after the number and must match exactly, so "12 mA" with a space is
    // refused.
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
    // Dividing by unitInBase turns mV into volts for the volt types: 500 mV at "±1V" gives 0.5.
    if (signal && signal->quantity == type.quantity)
        return signal->value / type.unitInBase;
    // Takes the middle of the range's positive part: (0 + 15) / 2 = 7.5 at "±15mV", and (4 + 20) /
    // 2 = 12 at "4~20mA".
    return (std::max(type.low, 0.0) + type.high) / 2;
}

LoopState LoopStateOf(const SensorType& type, double signalInTypeUnit)
{
    if (!IsLiveZero(type))
        return LoopState::Normal;
    // The bounds themselves count as normal, so exactly 3.6 mA and 21.0 mA read as Normal.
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
        // At 12 mA, (12 - 4) x 65535 / 16 = 32767.5, which rounds to 32768. A signal below 4 mA
        // clamps both protocol counts to 0.
        counts.protocol1 = RoundClamped<std::uint16_t>((v - type.low) * 65535 / span);
        counts.protocol2 = counts.protocol1;
        // At 12 mA, P = 8 x 20000 / 16 = 10000, and channel32 is 100000.
        channel1 = (v - type.low) * 20000 / span;
    } else {
        const double fullScale = type.high;
        // Protocol 1 is an offset count, U - 32767 over 32768 for the "0~" types and
        // over 32767 for the "±" types; "0~20mA" is read like "±20mA".
        const bool divideBy32767 = IsBipolar(type) || type.quantity == Quantity::Current;
        // At 10 mA on "0~20mA", protocol 1 is 32767 + 10 x 32767 / 20 = 49150.5, rounded to 49151,
        // and protocol 2 is 10 x 65535 / 20 = 32767.5, rounded to 32768. At -7.5 mV on "±15mV",
        // protocol 1 is 32767 - 16383.5, rounded to 16384, and protocol 2 is -16384, stored as
        // 0xC000.
        counts.protocol1 = RoundClamped<std::uint16_t>(32767 + v * (divideBy32767 ? 32767 : 32768) / fullScale);
        // Protocol 2: unsigned over 65535, or signed over 32767 for the "±" types.
        counts.protocol2 = IsBipolar(type) ? AsRegister(RoundClamped<std::int16_t>(v * 32767 / fullScale))
                                           : RoundClamped<std::uint16_t>(v * 65535 / fullScale);
        channel1 = v * Channel1Scale(type);
    }
    counts.channel16 = RoundClamped<std::int16_t>(channel1);
    // channel32 comes from the unrounded P, so it keeps the extra digit: P = 1234.56 gives
    // channel16 1235 and channel32 12346.
    counts.channel32 = RoundClamped<std::int32_t>(channel1 * 10);

    // Only channel 1 takes the loop codes, and the protocol counts keep the clamped values the
    // signal gave. channel32 takes ten times the code, so an open loop gives 327520.
    switch (LoopStateOf(type, v)) {
    case LoopState::OpenCircuit:
        counts.channel16 = static_cast<std::int16_t>(kOpenLoopCode);
        counts.channel32 = kOpenLoopCode * 10;
        break;
    case LoopState::ShortCircuit:
        counts.channel16 = static_cast<std::int16_t>(kShortedLoopCode);
        counts.channel32 = kShortedLoopCode * 10;
        break;
    case LoopState::Normal:
        break;
    }
    return counts;
}

double RangeFraction(const SensorType& type, double signalInTypeUnit)
{
    // 12 mA at "4~20mA" gives (12 - 4) / 16 = 0.5.
    return (signalInTypeUnit - type.low) / (type.high - type.low);
}

} // namespace sim
