// SHA-256 on Windows: CNG's provider, opened once for the program's life, hashing in
// one call (BCryptHash).

#include "platform/os/Sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <climits>

namespace {

// The provider, or null when it would not open.
BCRYPT_ALG_HANDLE Provider()
{
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        return BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ? opened
                                                                                                          : nullptr;
    }();
    return provider;
}

} // namespace

std::optional<Sha256Digest> Sha256(const std::string& bytes)
{
    const BCRYPT_ALG_HANDLE provider = Provider();
    // CNG counts its input in 32 bits: a record line is far shorter.
    if (!provider || bytes.size() > ULONG_MAX)
        return std::nullopt;
    Sha256Digest digest{};
    // CNG takes its input as non-const; it does not write to it.
    const auto input = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    if (!BCRYPT_SUCCESS(::BCryptHash(provider, nullptr, 0, input, static_cast<ULONG>(bytes.size()), digest.data(),
                                     static_cast<ULONG>(digest.size()))))
        return std::nullopt;
    return digest;
}
