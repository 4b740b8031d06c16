#pragma once
// What the serial library's codes ask of a port, decoded without touching one: a baud
// code and a line mode become a rate and a frame, a flow mode becomes a flow control.
// A code outside the tables decodes to nothing.

#include "platform/Line.h"

#include <cstdint>
#include <optional>

std::optional<LineSettings> DecodeLineCodes(std::int32_t baudCode, std::int32_t lineMode);

// Hardware and software flow control together (3 | 12) cannot be given to a port at
// once, so that mode decodes to nothing, as any other unknown mode.
std::optional<FlowControl> DecodeFlowMode(std::int32_t flowMode);
