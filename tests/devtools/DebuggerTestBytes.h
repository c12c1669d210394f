#pragma once
// Byte helpers of the debugger tests: texts with their zero byte and little-endian words.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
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

// Reads a payload front to back.
struct Reader {
    const Bytes& bytes;
    size_t at = 0;
    // A little-endian number of at most 8 bytes.
    uint64_t number(int size) {
        uint64_t value = 0;
        for (int i = 0; i < size && at < bytes.size(); ++i) value |= uint64_t(bytes[at++]) << (8 * i);
        return value;
    }
    void skip(size_t count) { at = std::min(bytes.size(), at + count); }
    std::string text() {
        std::string out;
        while (at < bytes.size() && bytes[at] != 0) out.push_back(char(bytes[at++]));
        ++at;
        return out;
    }
    bool done() const { return at >= bytes.size(); }
};

// A value record's parent id, name, type, flags and body text (numbers and strings as
// sent, booleans as "true"/"false", objects as their type text) and an object's id.
struct Record {
    uint64_t parentId = 0;
    uint16_t type = 0;
    uint32_t flags = 0;
    std::string value;
    uint64_t objectId = 0;
};
// The records in order, each with its name.
inline std::vector<std::pair<std::string, Record>> readRecordList(Reader& in) {
    std::vector<std::pair<std::string, Record>> records;
    while (!in.done()) {
        Record record;
        record.parentId = in.number(8);
        const std::string name = in.text();
        record.type = uint16_t(in.number(2));
        record.flags = uint32_t(in.number(4));
        switch (coreplayer::DebugValueType(record.type)) {
            case coreplayer::DebugValueType::Number:
            case coreplayer::DebugValueType::String:
                record.value = in.text();
                break;
            case coreplayer::DebugValueType::Boolean:
                record.value = in.number(1) ? "true" : "false";
                break;
            case coreplayer::DebugValueType::Object:
            case coreplayer::DebugValueType::MovieClip:
                record.objectId = in.number(8);
                in.skip(4 + 2 + 2);
                record.value = in.text();
                break;
            default:
                break;
        }
        records.emplace_back(name, record);
    }
    return records;
}

inline std::map<std::string, Record> readRecords(Reader& in) {
    std::map<std::string, Record> records;
    for (auto& [name, record] : readRecordList(in)) records[name] = record;
    return records;
}

}  // namespace debuggertest
