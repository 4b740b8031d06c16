// The system's SHA-256 against the published test vectors (FIPS 180-2's "abc", its
// two-block message and its million "a"s), on Windows too (the Windows check).

#include "platform/os/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Sha256, PublishedVectors)
{
    const struct {
        const char* label;
        std::string input;
        const char* digest;
    } cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // Every byte counts, a zero byte too: the input is not a C string.
        {"a zero byte inside", std::string("abc\0def", 7),
         "516a5e926ce20c5f4d80f00e1a01abdf14986def6588d6abeed9fce090bc660c"},
    };
    for (const auto& c : cases) {
        const auto digest = Sha256(c.input);
        ASSERT_TRUE(digest) << c.label;
        EXPECT_EQ(HexOf(*digest), c.digest) << c.label;
    }
}

} // namespace
