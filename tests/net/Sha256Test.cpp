#include "net/p2p/support/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string hexOf(const uint8_t* bytes, size_t length) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += kHexDigits[bytes[i] >> 4];
        text += kHexDigits[bytes[i] & 15];
    }
    return text;
}

TEST(Sha256, DigestsOfTheStandardVectors) {
    struct Case {
        std::string message;
        const char* digest;
    };
    for (const auto& [message, digest] : {
             Case{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
             {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
             {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
             {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
         }) {
        uint8_t out[net::p2p::kSha256DigestLength] = {};
        ASSERT_TRUE(net::p2p::sha256(reinterpret_cast<const uint8_t*>(message.data()), message.size(), out));
        EXPECT_EQ(hexOf(out, sizeof out), digest) << message.size() << " bytes";
    }
}

}  // namespace
