#include "MovingInput.h"

#include <cmath>
#include <random>

namespace sim {

MovingInput::MovingInput(std::optional<InputSignal> initial, double lagSeconds, double noise, std::uint32_t seed)
    : from_(initial), to_(initial), lagSeconds_(lagSeconds), noise_(noise), seed_(seed)
{
}

void MovingInput::Set(const InputSignal& signal, Milliseconds now)
{
    const std::optional<InputSignal> where = Lagged(now);
    from_ = where && where->quantity == signal.quantity ? *where : signal;
    to_ = signal;
    since_ = now;
}

std::optional<InputSignal> MovingInput::Lagged(Milliseconds now) const
{
    if (!to_ || !from_ || lagSeconds_ <= 0)
        return to_;
    // x(t) = to + (from - to) e^(-t / lag): 63 % of a step after one lag, 99 % after 4.6.
    const double elapsed = static_cast<double>(now - since_) / 1000.0;
    InputSignal signal = *to_;
    signal.value += (from_->value - to_->value) * std::exp(-elapsed / lagSeconds_);
    return signal;
}

std::optional<InputSignal> MovingInput::At(Milliseconds now) const
{
    std::optional<InputSignal> signal = Lagged(now);
    if (!signal || noise_ <= 0)
        return signal;
    // A generator seeded by the seed and the millisecond: the same noise for every read
    // at one moment, and for every run of one seed.
    std::mt19937 rng(seed_ ^ static_cast<std::uint32_t>(now * 2654435761LL));
    std::normal_distribution<double> gauss(0.0, noise_);
    signal->value += gauss(rng);
    return signal;
}

std::optional<InputSignal> ParseInputCommand(const std::string& line)
{
    const std::string command = "input ";
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.rfind(command, 0) != 0)
        return std::nullopt;
    return ParseInputSignal(text.substr(command.size()));
}

} // namespace sim
