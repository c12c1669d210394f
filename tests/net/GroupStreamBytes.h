#pragma once
// Bytes of a multicast stream as a server or an IP multicast sender would make them: a
// stream's metadata record, and the fragments of a stream whose messages are one
// fragment each.

#include <cstdint>
#include <string>
#include <vector>

#include "net/p2p/groups/MulticastStream.h"
#include "net/p2p/support/DataBuffer.h"
#include "net/p2p/support/Vlu.h"

namespace net::p2p::streambytes {

constexpr char kStreamName[] = "live";

// Its name and a 32-byte id of `idSeed` bytes.
inline std::vector<uint8_t> description(uint8_t idSeed, const char* name = kStreamName) {
    DataBuffer record;
    const uint8_t mark = MulticastStream::kMetadataMark;
    record.append(&mark, 1);
    appendOption(MulticastStream::kOptionName, name, uint32_t(std::char_traits<char>::length(name)), &record);
    const std::vector<uint8_t> id(MulticastStream::kStreamIdLength, idSeed);
    appendOption(MulticastStream::kOptionStreamId, id.data(), uint32_t(id.size()), &record);
    return std::vector<uint8_t>(record.bytes(), record.bytes() + record.length());
}

inline std::vector<uint8_t> payload(uint8_t sequence) {
    return {uint8_t(0x09), sequence, uint8_t(sequence * 3), uint8_t(sequence * 5)};
}

// The first fragment of its message, the sequence number, the data.
inline std::vector<uint8_t> fragment(uint8_t sequence) {
    std::vector<uint8_t> bytes = {MulticastStream::kFirstFragment, sequence};
    const std::vector<uint8_t> data = payload(sequence);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

}  // namespace net::p2p::streambytes
