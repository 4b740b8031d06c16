#pragma once
// The module's input: the sensor types it knows, the simulated signal on its input
// terminals, and the raw AD counts it reports for that signal. Plain C++.
//
// The counts are the inverse of the tool's conversions, so that the tool shows the
// simulated signal again (rounded to a count). 12 mA at "4~20mA" gives channel 1
// P = (12 - 4) x 20000 / 16 = 10000, which the tool shows as 10000 x 16 / 20000 + 4.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class Quantity { Current, Voltage, Temperature };

enum class SensorKind { Resistance, Thermocouple, Analog };

struct SensorType {
    std::uint8_t code = 0;
    const char* text = "";       // as the tool's list shows it
    SensorKind kind = SensorKind::Resistance;
    // Analog ranges only: the signal range in the unit of the text (mV, V or mA).
    Quantity quantity = Quantity::Temperature;
    double unitInBase = 1;       // mV per unit for voltages (1000 for V), 1 for mA
    double low = 0;
    double high = 0;
};

// The 30 types, in the order of the tool's list.
const std::vector<SensorType>& SensorCatalogue();
const SensorType* SensorByCode(std::uint8_t code);
// A type code ("66") or a list text ("4~20mA"; "+-" may stand for "±").
const SensorType* SensorByName(const std::string& name);

// The simulated signal: mA for a current, mV for a voltage, degrees Celsius.
struct InputSignal {
    Quantity quantity = Quantity::Current;
    double value = 0;
};

// "12mA", "5mV", "0.5V", "-3.2mV", "85C" (or "85°C"). Nothing for other text.
std::optional<InputSignal> ParseInputSignal(const std::string& text);

// The signal an analog type measures, in the unit of its text: the given signal when
// it is of the type's quantity, else the middle of the type's positive range (12 mA
// at "4~20mA", 7.5 mV at "±15mV"). Only for analog types.
double SignalInTypeUnit(const SensorType& type, const std::optional<InputSignal>& signal);

// At "4~20mA" the module reports a broken loop below 3.6 mA and a shorted one above
// 21 mA (the NAMUR failure bands), with the codes of REGISTERS.md.
enum class LoopState { Normal, OpenCircuit, ShortCircuit };
LoopState LoopStateOf(const SensorType& type, double signalInTypeUnit);

// The raw counts of an analog type for a signal in the type's unit.
struct AnalogCounts {
    std::uint16_t protocol1 = 0; // 0x0000 by function 03
    std::uint16_t protocol2 = 0; // 0x0000 by function 04 (two's complement for the ± types)
    std::int16_t channel16 = 0;  // 0x0190, P
    std::int32_t channel32 = 0;  // 0x0334, 10 x P with one more digit
};
AnalogCounts CountsForSignal(const SensorType& type, double signalInTypeUnit);

// Where the signal lies in the type's range, 0 at its low end and 1 at its high end;
// the range limits map it onto the physical quantity.
double RangeFraction(const SensorType& type, double signalInTypeUnit);

} // namespace sim
