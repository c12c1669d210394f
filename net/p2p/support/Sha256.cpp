#include "net/p2p/support/Sha256.h"

#include <cstring>

#include "net/p2p/support/Wipe.h"
namespace net::p2p {

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr uint32_t rotateRight(uint32_t value, int shift) {
    return (value >> shift) | (value << (32 - shift));
}

}  // namespace

Sha256::~Sha256() {
    wipe(m_block, sizeof m_block);
}

void Sha256::reset() {
    std::memcpy(m_state, kInitialState, sizeof m_state);
    m_bitCountLow = m_bitCountHigh = 0;
    m_blockIndex = 0;
    std::memset(m_block, 0, sizeof m_block);
    m_computed = m_corrupted = false;
}

void Sha256::compress() {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(m_block[4 * i]) << 24 | uint32_t(m_block[4 * i + 1]) << 16 |
               uint32_t(m_block[4 * i + 2]) << 8 | m_block[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25)) +
                            ((e & f) ^ (~e & g)) + kRoundConstants[i] + w[i];
        const uint32_t t2 =
            (rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    m_state[5] += f;
    m_state[6] += g;
    m_state[7] += h;
    wipe(w, sizeof w);
}

bool Sha256::update(const void* data, size_t length) {
    if (!length) return true;
    if (!data) return false;
    if (m_computed) m_corrupted = true;
    if (m_corrupted) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) {
        m_block[m_blockIndex++] = bytes[i];
        m_bitCountLow += 8;
        if (m_bitCountLow == 0) ++m_bitCountHigh;
        if (m_blockIndex == int32_t(kBlockSize)) {
            compress();
            m_blockIndex = 0;
        }
    }
    return true;
}

bool Sha256::finish(uint8_t digest[kSha256DigestLength]) {
    if (!digest || m_corrupted) return false;
    if (!m_computed) {
        m_block[m_blockIndex++] = 0x80;
        if (m_blockIndex > 56) {
            std::memset(m_block + m_blockIndex, 0, kBlockSize - m_blockIndex);
            compress();
            m_blockIndex = 0;
        }
        std::memset(m_block + m_blockIndex, 0, 56 - m_blockIndex);
        for (int i = 0; i < 4; ++i) {
            m_block[56 + i] = uint8_t(m_bitCountHigh >> (24 - 8 * i));
            m_block[60 + i] = uint8_t(m_bitCountLow >> (24 - 8 * i));
        }
        compress();
        wipe(m_block, sizeof m_block);
        m_bitCountLow = m_bitCountHigh = 0;
        m_blockIndex = 0;
        m_computed = true;
    }
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) digest[4 * i + k] = uint8_t(m_state[i] >> (24 - 8 * k));
    return true;
}

bool Sha256::copyFrom(const Sha256* other) {
    if (!other || other->m_corrupted) return false;
    std::memcpy(m_state, other->m_state, sizeof m_state);
    m_bitCountLow = other->m_bitCountLow;
    m_bitCountHigh = other->m_bitCountHigh;
    m_blockIndex = other->m_blockIndex;
    std::memcpy(m_block, other->m_block, sizeof m_block);
    m_computed = other->m_computed;
    m_corrupted = other->m_corrupted;
    return true;
}

bool sha256(const uint8_t* data, size_t length, uint8_t digest[kSha256DigestLength]) {
    Sha256 context;
    uint8_t result[kSha256DigestLength];
    if (!context.update(data, length) || !context.finish(result)) return false;
    std::memcpy(digest, result, kSha256DigestLength);
    return true;
}

bool HmacSha256::setKey(const void* key, size_t length) {
    if (!key && length) return false;
    uint8_t padded[Sha256::kBlockSize] = {};
    if (length > Sha256::kBlockSize) {
        if (!sha256(static_cast<const uint8_t*>(key), length, padded)) return false;
    } else if (length) {
        std::memcpy(padded, key, length);
    }
    uint8_t pad[Sha256::kBlockSize];
    m_inner.reset();
    m_outer.reset();
    for (uint32_t i = 0; i < Sha256::kBlockSize; ++i) pad[i] = padded[i] ^ 0x36;
    m_inner.update(pad, sizeof pad);
    for (uint32_t i = 0; i < Sha256::kBlockSize; ++i) pad[i] = padded[i] ^ 0x5c;
    m_outer.update(pad, sizeof pad);
    wipe(pad, sizeof pad);
    wipe(padded, sizeof padded);
    return m_work.copyFrom(&m_inner);
}

bool HmacSha256::finish(uint8_t mac[kSha256DigestLength]) {
    if (m_outer.isCorrupted()) return false;
    Sha256 outer;
    uint8_t inner[kSha256DigestLength];
    const bool done = m_work.finish(inner) && outer.copyFrom(&m_outer) && outer.update(inner, sizeof inner) &&
                      outer.finish(mac);
    wipe(inner, sizeof inner);
    return done;
}

bool hmacSha256(const void* key, size_t keyLength, const void* data, size_t dataLength,
                uint8_t mac[kSha256DigestLength]) {
    HmacSha256 hmac;
    return hmac.setKey(key, keyLength) && hmac.update(data, dataLength) && hmac.finish(mac);
}

}  // namespace net::p2p
