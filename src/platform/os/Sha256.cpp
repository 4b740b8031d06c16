/*
 * Spells a digest out as lowercase hex, two digits per byte.
 */
#include "platform/os/Sha256.h"

std::string HexOf(const Sha256Digest& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        // The high nibble comes first, so byte 0x3A gives "3a".
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}
