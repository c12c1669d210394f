/*
 * Seals and opens datagrams in buffers the caller supplies: sealing pads, encrypts and then
 * authenticates the ciphertext, and opening runs the same steps backwards with the MAC first.
 */
#include "net/p2p/groups/GroupDatagram.h"

#include <cstring>

#include "net/p2p/support/AesCipher.h"
#include "net/p2p/support/Sha256.h"
#include "net/p2p/support/Wipe.h"

namespace net::p2p::groupdatagram {

namespace {

constexpr uint32_t kBlock = AesCipher::kBlockSize;

bool macOf(HmacSha256& mac, const uint8_t* bytes, uint32_t length, uint8_t out[kSha256DigestLength]) {
    mac.restart();
    return mac.update(bytes, length) && mac.finish(out);
}

}  // namespace

uint32_t seal(uint8_t* work, uint32_t plainLength, const AesCipher& encrypt, HmacSha256& mac) {
    // Rounds up to whole 16-byte blocks: 20 bytes become 32, and with the MAC a datagram of 40. An
    // empty plaintext stays 0 and gives a datagram that is the MAC alone.
    const uint32_t padded = (plainLength + kBlock - 1) / kBlock * kBlock;
    // 8184 is no multiple of 16, so the longest plaintext that passes is 8176 bytes.
    if (padded > kMaxPlaintext) return 0;
    std::memset(work + plainLength, 0, padded - plainLength);
    uint8_t iv[kBlock] = {};
    if (padded && !encrypt.encryptCbc(iv, work, padded / kBlock, work)) return 0;
    uint8_t digest[kSha256DigestLength];
    if (!macOf(mac, work, padded, digest)) return 0;
    std::memcpy(work + padded, digest, kMacLength);
    return padded + kMacLength;
}

int32_t open(const uint8_t* bytes, uint32_t length, const AesCipher& decrypt, HmacSha256& mac, uint8_t* out) {
    if (!bytes || length < kMacLength || length > kMaxLength || (length - kMacLength) % kBlock) return -1;
    const uint32_t cipherLength = length - kMacLength;
    uint8_t digest[kSha256DigestLength];
    if (!macOf(mac, bytes, cipherLength, digest) ||
        !equalInConstantTime(digest, bytes + cipherLength, kMacLength))
        return -1;
    uint8_t iv[kBlock] = {};
    if (cipherLength && !decrypt.decryptCbc(iv, bytes, cipherLength / kBlock, out)) return -1;
    // The count still includes the zero padding, as nothing in the datagram tells its length.
    return int32_t(cipherLength);
}

}  // namespace net::p2p::groupdatagram
