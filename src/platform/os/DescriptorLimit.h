#pragma once
// How many descriptors (files, sockets, pipes) the process may hold: a program that
// opens a connection for each of hundreds of buses raises its own limit first. One
// file per system (DescriptorLimit*.cpp).

#include <cstddef>
#include <optional>

// Raises the process's limit as far as the system allows (on POSIX the soft limit up
// to the hard one) and returns it; nothing when the system sets no such limit.
std::optional<std::size_t> RaiseDescriptorLimit();
