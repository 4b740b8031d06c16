// The numbers a technician types for check and calibrate: a point, a tolerance or an
// uncertainty ("0.2", "0.25%"), and a list of points ("0,25,50,75,100%"), from
// arbitrary text.
//
// Properties:
// - a number ParseNumber accepts is finite and is what strtod reads from the whole text;
// - a tolerance is a number >= 0, with or without one "%" at its end;
// - a list of points is its pieces between the commas, each a number (blanks around
//   it taken off), all shares of the span (0 to 100) when the list ends in "%";
// - an accepted list printed back with commas (and the "%") reads as the same list.

#include "FuzzCheck.h"
#include "workflow/Calibration.h"

#include <cmath>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (const auto number = ParseNumber(text)) {
        FUZZ_CHECK(std::isfinite(*number));
        char* end = nullptr;
        FUZZ_CHECK(std::strtod(text.c_str(), &end) == *number && end == text.c_str() + text.size());
    }

    if (const auto tolerance = ParseTolerance(text)) {
        FUZZ_CHECK(tolerance->amount >= 0 && std::isfinite(tolerance->amount));
        FUZZ_CHECK(tolerance->percentOfSpan == (!text.empty() && text.back() == '%'));
        FUZZ_CHECK(ToleranceValue(*tolerance, -100, 100) >= 0);
    }

    const auto list = ParsePointList(text);
    if (!list)
        return 0;
    FUZZ_CHECK(!list->values.empty());
    FUZZ_CHECK(list->values.size() == fuzz::Pieces(text, ",").size());
    std::string printed;
    for (std::size_t i = 0; i < list->values.size(); ++i) {
        const double value = list->values[i];
        FUZZ_CHECK(std::isfinite(value));
        if (list->percentOfSpan)
            FUZZ_CHECK(value >= 0 && value <= 100);
        char piece[64];
        std::snprintf(piece, sizeof piece, "%.17g", value);
        printed += (i ? "," : "") + std::string(piece);
    }
    if (list->percentOfSpan)
        printed += "%";
    const auto again = ParsePointList(printed);
    FUZZ_CHECK(again && again->values == list->values && again->percentOfSpan == list->percentOfSpan);
    return 0;
}
