// Windows sets no per-process limit on sockets and handles that a program could raise
// (the C runtime's own limit on stdio streams is not what a connection takes).

#include "platform/os/DescriptorLimit.h"

std::optional<std::size_t> RaiseDescriptorLimit()
{
    return std::nullopt;
}
