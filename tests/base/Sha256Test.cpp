/*
 * Checks the hex digest of whole strings against known SHA-256 values, with each message passing
 * through Hex in a single call.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Sha256.h"

namespace {

std::string Hex(const std::string& s)
{
    return base::Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

TEST(Sha256, KnownDigests)
{
    EXPECT_EQ(Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the first padding block.
    EXPECT_EQ(Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
        "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million bytes are exactly 15625 blocks of 64, so the padding takes a block of its own.
    EXPECT_EQ(Hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}
