#pragma once
// SHA-256 as the operating system gives it: OpenSSL's libcrypto on POSIX systems,
// CNG (bcrypt) on Windows; one file per system (Sha256*.cpp). The records' checksums
// are made with it.

#include <array>
#include <optional>
#include <string>

using Sha256Digest = std::array<unsigned char, 32>;

// The digest of `bytes`; nothing when the system's library could not compute it
// (no memory, a provider that will not load).
std::optional<Sha256Digest> Sha256(const std::string& bytes);

// 64 lowercase hex digits, as records write a digest.
std::string HexOf(const Sha256Digest& digest);
