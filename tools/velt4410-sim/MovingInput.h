#pragma once
// The signal on the input terminals as a reference bench moves it: a new signal is
// followed with a first-order lag, as a sensor in a dry-block follows its setpoint,
// and noise of a given standard deviation may sit on it. Plain C++; time comes in as
// an argument, so the lag and the noise are tested without waiting.

#include "SensorInput.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

// Milliseconds on a steady clock; the simulator starts at 0.
using Milliseconds = std::int64_t;

class MovingInput {
public:
    // lagSeconds: the time constant (0: the signal jumps); noise: the standard
    // deviation in mA, mV or °C, as the signal's quantity.
    MovingInput(std::optional<InputSignal> initial, double lagSeconds, double noise, std::uint32_t seed);

    // A new signal from `now` on, approached from where the signal is at that moment.
    // A signal of another quantity than the last (12mA after 100C) is taken at once.
    void Set(const InputSignal& signal, Milliseconds now);

    // The signal at `now` (noise included), or nothing when none was ever given. The
    // noise is fixed by the seed and the millisecond: reads at one moment agree.
    std::optional<InputSignal> At(Milliseconds now) const;

private:
    std::optional<InputSignal> Lagged(Milliseconds now) const;

    std::optional<InputSignal> from_; // where the signal was when the last one was set
    std::optional<InputSignal> to_;   // the last signal set
    Milliseconds since_ = 0;
    double lagSeconds_ = 0;
    double noise_ = 0;
    std::uint32_t seed_ = 1;
};

// A line on standard input: "input 100C", "input 12mA" (the units of --input).
// Nothing for any other line.
std::optional<InputSignal> ParseInputCommand(const std::string& line);

} // namespace sim
