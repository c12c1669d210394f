#pragma once
// SHA-256 (run by the system's crypto library) and HMAC-SHA256 over it. A hash context
// used after its digest was taken is corrupted for good: every later update and finish
// fails until `reset`. Hash state and MAC pads are wiped before their memory goes.

#include <cstddef>
#include <cstdint>

#include "net/p2p/support/RefCounted.h"

struct evp_md_ctx_st;

namespace net::p2p {

constexpr size_t kSha256DigestLength = 32;

class Sha256 : public RefCounted {
public:
    static constexpr uint32_t kBlockSize = 64;

    Sha256();
    ~Sha256() override;

    void reset();
    // A zero length succeeds at once; null data fails.
    bool update(const void* data, size_t length);
    // Pads and finalises once; a second finish writes the same digest again.
    bool finish(uint8_t digest[kSha256DigestLength]);
    bool copyFrom(const Sha256* other);
    bool isCorrupted() const { return m_corrupted; }

private:
    evp_md_ctx_st* m_context;
    uint8_t m_digest[kSha256DigestLength] = {};
    bool m_computed = false;
    bool m_corrupted = false;
};

// The digest of `length` bytes; false when hashing fails, and then `digest` is left as
// it was.
bool sha256(const uint8_t* data, size_t length, uint8_t digest[kSha256DigestLength]);

class HmacSha256 : public RefCounted {
public:
    // A key over 64 bytes is replaced by its digest; null with a length fails.
    bool setKey(const void* key, size_t length);
    bool update(const void* data, size_t length) { return m_work.update(data, length); }
    // The MAC of the message; the message is finished, and a later update fails until
    // `restart`.
    bool finish(uint8_t mac[kSha256DigestLength]);
    // Starts the next message under the same key.
    void restart() { m_work.copyFrom(&m_inner); }

private:
    Sha256 m_inner;
    Sha256 m_outer;
    Sha256 m_work;
    Sha256 m_outerWork;  // the outer hash of one finish, so a MAC makes no new context
};

bool hmacSha256(const void* key, size_t keyLength, const void* data, size_t dataLength,
                uint8_t mac[kSha256DigestLength]);

}  // namespace net::p2p
