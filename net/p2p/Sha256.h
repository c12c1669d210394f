#pragma once
// The engine's SHA-256 (the standard initial values), over the system's crypto library.

#include <cstddef>
#include <cstdint>

namespace net::p2p {

constexpr size_t kSha256DigestLength = 32;

// Writes the digest of `length` bytes at `data` to `digest`; false when hashing fails,
// and then `digest` is left as it was.
bool sha256(const uint8_t* data, size_t length, uint8_t digest[kSha256DigestLength]);

}  // namespace net::p2p
