/*
 * Wraps OpenSSL's digest context for SHA-256 and builds HMAC on top of it. A failed step marks the
 * hash corrupted, and finish() then refuses until reset() or a successful copyFrom(). HmacSha256
 * keeps two keyed states, inner and outer, and copies them into work states, so the key is not
 * hashed again for the outer pass.
 */
#include "net/p2p/support/Sha256.h"

#include <openssl/evp.h>

#include <cstring>

#include "net/p2p/support/Wipe.h"
namespace net::p2p {

Sha256::Sha256() : m_context(EVP_MD_CTX_new()) {
    reset();
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(m_context);
    wipe(m_digest, sizeof m_digest);
}

void Sha256::reset() {
    m_computed = false;
    // A context that could not be allocated leaves the object corrupted after every reset.
    m_corrupted = !m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1;
    wipe(m_digest, sizeof m_digest);
}

bool Sha256::update(const void* data, size_t length) {
    // Empty input succeeds in any state, even with null data.
    if (!length) return true;
    if (!data) return false;
    // More data after finish() would not be part of the stored digest, so it spoils the hash.
    if (m_computed) m_corrupted = true;
    if (m_corrupted) return false;
    if (EVP_DigestUpdate(m_context, data, length) != 1) m_corrupted = true;
    return !m_corrupted;
}

bool Sha256::finish(uint8_t digest[kSha256DigestLength]) {
    if (!digest || m_corrupted) return false;
    // OpenSSL allows one finalisation per initialisation; the stored digest lets finish() be
    // called again with the same result.
    if (!m_computed) {
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(m_context, m_digest, &length) != 1 || length != kSha256DigestLength) {
            m_corrupted = true;
            return false;
        }
        m_computed = true;
    }
    std::memcpy(digest, m_digest, kSha256DigestLength);
    return true;
}

bool Sha256::copyFrom(const Sha256* other) {
    if (!other || other->m_corrupted || !m_context) return false;
    if (EVP_MD_CTX_copy_ex(m_context, other->m_context) != 1) return false;
    std::memcpy(m_digest, other->m_digest, sizeof m_digest);
    m_computed = other->m_computed;
    m_corrupted = false;
    return true;
}

bool sha256(const uint8_t* data, size_t length, uint8_t digest[kSha256DigestLength]) {
    Sha256 context;
    // The result goes through a local buffer, so digest is untouched on failure.
    uint8_t result[kSha256DigestLength];
    if (!context.update(data, length) || !context.finish(result)) return false;
    std::memcpy(digest, result, kSha256DigestLength);
    return true;
}

bool HmacSha256::setKey(const void* key, size_t length) {
    if (!key && length) return false;
    uint8_t padded[Sha256::kBlockSize] = {};
    // A key longer than a block is replaced by its digest; a shorter one is padded with zeros. A
    // 100-byte key becomes 32 digest bytes and 32 zeros.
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
    // copyFrom() refuses a corrupted source, so a failed inner update shows up here; finish()
    // checks the outer state.
    return m_work.copyFrom(&m_inner);
}

bool HmacSha256::finish(uint8_t mac[kSha256DigestLength]) {
    if (m_outer.isCorrupted()) return false;
    uint8_t inner[kSha256DigestLength];
    // Hashes the inner digest after the outer pad. The chain stops at the first failure, so mac is
    // written only on success, and m_outer itself stays unchanged.
    const bool done = m_work.finish(inner) && m_outerWork.copyFrom(&m_outer) &&
                      m_outerWork.update(inner, sizeof inner) && m_outerWork.finish(mac);
    wipe(inner, sizeof inner);
    return done;
}

bool hmacSha256(const void* key, size_t keyLength, const void* data, size_t dataLength,
                uint8_t mac[kSha256DigestLength]) {
    HmacSha256 hmac;
    return hmac.setKey(key, keyLength) && hmac.update(data, dataLength) && hmac.finish(mac);
}

}  // namespace net::p2p
