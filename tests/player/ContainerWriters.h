#pragma once
// Small writers of FLV tags and MP4 boxes for hand-built container fixtures, and a
// message sink that keeps what a reader delivered.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "media/stream/container/FileMessageSink.h"
#include "media/stream/container/MemoryByteStream.h"

namespace containerfixtures {

using Bytes = std::vector<uint8_t>;

inline void putBE(Bytes& out, uint64_t value, int byteCount) {
    for (int i = byteCount - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

inline void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

inline void appendText(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The FLV file header (header length 9) and the first previous-tag size.
inline Bytes flvHeader(uint8_t flags = 5) {
    Bytes out = {'F', 'L', 'V', 1, flags};
    putBE(out, 9, 4);
    putBE(out, 0, 4);
    return out;
}

// One tag and the previous-tag size after it; `declaredSize` overrides the payload's.
inline Bytes flvTag(uint8_t type, uint32_t timestamp, const Bytes& payload, int64_t declaredSize = -1) {
    Bytes out = {type};
    putBE(out, declaredSize >= 0 ? uint64_t(declaredSize) : payload.size(), 3);
    putBE(out, timestamp & 0xFFFFFF, 3);
    out.push_back(uint8_t(timestamp >> 24));
    putBE(out, 0, 3);
    append(out, payload);
    putBE(out, payload.size() + 11, 4);
    return out;
}

// A box: 32-bit size and type, then the body.
inline Bytes box(const char* type, const Bytes& body) {
    Bytes out;
    putBE(out, body.size() + 8, 4);
    appendText(out, std::string(type, 4));
    append(out, body);
    return out;
}

inline Bytes joinBytes(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) append(out, part);
    return out;
}

inline void fill(coreplayer::MemoryByteStream& stream, const Bytes& bytes) {
    stream.open();
    int64_t end;
    stream.seek(0, coreplayer::MediaByteStream::kFromEnd, end);
    if (!bytes.empty()) stream.write(bytes.data(), bytes.size());
    stream.seek(0, coreplayer::MediaByteStream::kFromBegin, end);
}

struct KeptMessages final : coreplayer::FileMessageSink {
    void deliver(net::RtmpMessage message) override { messages.push_back(std::move(message)); }
    std::vector<net::RtmpMessage> messages;
};

}  // namespace containerfixtures
