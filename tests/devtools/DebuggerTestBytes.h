#pragma once
// Byte helpers of the debugger tests: texts with their zero byte and little-endian words.

#include <cstdint>
#include <cstring>
#include <vector>

#include "devtools/debugger/DebuggerProtocol.h"

namespace debuggertest {

using Bytes = std::vector<uint8_t>;

inline Bytes textBytes(const char* text) {
    return Bytes(text, text + std::strlen(text) + 1);
}

inline Bytes u32Bytes(uint32_t value) {
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One message as the player frames it: its code and payload.
struct Message {
    uint32_t code = UINT32_MAX;
    Bytes payload;
};

// A request as the client frames it.
inline Bytes request(coreplayer::DebuggerRequest code, const Bytes& payload = {}) {
    return concat({u32Bytes(uint32_t(payload.size())), u32Bytes(uint32_t(code)), payload});
}

}  // namespace debuggertest
