// SHA-256 on a POSIX system: OpenSSL's libcrypto, in one call.

#include "platform/os/Sha256.h"

#include <openssl/evp.h>

std::optional<Sha256Digest> Sha256(const std::string& bytes)
{
    Sha256Digest digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size())
        return std::nullopt;
    return digest;
}
