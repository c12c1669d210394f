#pragma once
// The datagrams a group sends to its IP multicast addresses: an option list padded with
// zero bytes to whole AES blocks, encrypted in CBC with the group key and an all-zero iv,
// then the first 8 bytes of the HMAC-SHA256 of that ciphertext, keyed with the group's
// identity prefix. A receiver compares the MAC before it decrypts anything.

#include <cstdint>

namespace net::p2p {

class AesCipher;
class HmacSha256;

namespace groupdatagram {

constexpr uint32_t kMacLength = 8;
constexpr uint32_t kMaxLength = 8192;
constexpr uint32_t kMaxPlaintext = kMaxLength - kMacLength;

// Pads `plain` (in `work`, room for kMaxLength bytes) and seals it in place; the
// datagram's length, or 0 when the plaintext is too long or a cipher fails.
uint32_t seal(uint8_t* work, uint32_t plainLength, const AesCipher& encrypt, HmacSha256& mac);

// The plaintext length (written to `out`, room for kMaxPlaintext bytes), or -1 for a
// datagram of a wrong length, a MAC that does not match, or a cipher that fails.
int32_t open(const uint8_t* bytes, uint32_t length, const AesCipher& decrypt, HmacSha256& mac, uint8_t* out);

}  // namespace groupdatagram
}  // namespace net::p2p
