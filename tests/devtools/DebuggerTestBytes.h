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

inline Bytes u16Bytes(uint16_t value) {
    return Bytes{uint8_t(value), uint8_t(value >> 8)};
}

inline Bytes u64Bytes(uint64_t value) {
    Bytes bytes;
    for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
    return bytes;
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

// Takes the first whole message off the front of the bytes received so far; false while
// it has not all come.
inline bool takeMessage(Bytes& received, Message& message) {
    if (received.size() < 8) return false;
    uint32_t length, code;
    std::memcpy(&length, received.data(), 4);
    std::memcpy(&code, received.data() + 4, 4);
    if (received.size() < 8 + size_t(length)) return false;
    message.code = code;
    message.payload.assign(received.begin() + 8, received.begin() + 8 + length);
    received.erase(received.begin(), received.begin() + 8 + length);
    return true;
}

// A request as the client frames it.
inline Bytes request(coreplayer::DebuggerRequest code, const Bytes& payload = {}) {
    return concat({u32Bytes(uint32_t(payload.size())), u32Bytes(uint32_t(code)), payload});
}

}  // namespace debuggertest
