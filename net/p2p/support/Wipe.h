#pragma once
// Zeroes key material in a way the compiler may not drop as a dead store.

#include <openssl/crypto.h>

#include <cstddef>

namespace net::p2p {

inline void wipe(void* memory, size_t length) {
    OPENSSL_cleanse(memory, length);
}

}  // namespace net::p2p
