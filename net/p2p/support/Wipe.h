#pragma once
// Zeroes key material in a way the compiler may not drop as a dead store, and compares
// secrets in time that does not depend on where they differ.

#include <openssl/crypto.h>

#include <cstddef>

namespace net::p2p {

inline void wipe(void* memory, size_t length) {
    OPENSSL_cleanse(memory, length);
}

inline bool equalInConstantTime(const void* a, const void* b, size_t length) {
    return CRYPTO_memcmp(a, b, length) == 0;
}

}  // namespace net::p2p
