#pragma once
// A peer transport buffer's bytes, for comparisons in tests.

#include <cstdint>
#include <vector>

#include "net/p2p/support/DataBuffer.h"

namespace net::p2p {

inline std::vector<uint8_t> bytesOf(const DataBuffer& buffer) {
    return std::vector<uint8_t>(buffer.bytes(), buffer.bytes() + buffer.length());
}

}  // namespace net::p2p
