#pragma once
// Zeroes key material in a way the compiler may not drop as a dead store.

#include <cstddef>
#include <cstdint>

namespace net::p2p {

inline void wipe(void* memory, size_t length) {
    volatile uint8_t* bytes = static_cast<volatile uint8_t*>(memory);
    while (length--) *bytes++ = 0;
}

}  // namespace net::p2p
