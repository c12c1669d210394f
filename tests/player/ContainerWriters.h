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

// A full box: version, flags, then the body.
inline Bytes fullBox(const char* type, uint8_t version, const Bytes& body) {
    Bytes out = {version, 0, 0, 0};
    append(out, body);
    return box(type, out);
}

// A box with a 64-bit size.
inline Bytes largeBox(const char* type, const Bytes& body, uint64_t declaredSize = 0) {
    Bytes out;
    putBE(out, 1, 4);
    appendText(out, std::string(type, 4));
    putBE(out, declaredSize ? declaredSize : body.size() + 16, 8);
    append(out, body);
    return out;
}

// A table box of 32-bit fields: the entry count, then the values.
inline Bytes tableBox(const char* type, uint32_t count, std::initializer_list<uint32_t> values) {
    Bytes body;
    putBE(body, count, 4);
    for (uint32_t value : values) putBE(body, value, 4);
    return fullBox(type, 0, body);
}

inline Bytes movieHeader(uint32_t timescale) {
    Bytes body(8, 0);
    putBE(body, timescale, 4);
    putBE(body, 0, 4);
    body.resize(body.size() + 80, 0);
    return fullBox("mvhd", 0, body);
}

inline Bytes trackHeader(std::initializer_list<int32_t> matrix = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0,
                                                                  0x40000000}) {
    Bytes body(20 + 16, 0);
    for (int32_t value : matrix) putBE(body, uint32_t(value), 4);
    putBE(body, 0, 8);
    return fullBox("tkhd", 0, body);
}

inline Bytes mediaHeader(uint32_t timescale, uint32_t duration, uint16_t language = 0x15C7) {
    Bytes body(8, 0);
    putBE(body, timescale, 4);
    putBE(body, duration, 4);
    putBE(body, language, 2);
    putBE(body, 0, 2);
    return fullBox("mdhd", 0, body);
}

inline Bytes visualEntry(const char* format, uint16_t width, uint16_t height, const Bytes& boxes = {}) {
    Bytes body(6, 0);
    putBE(body, 1, 2);
    body.resize(body.size() + 16, 0);
    putBE(body, width, 2);
    putBE(body, height, 2);
    putBE(body, 0x00480000, 4);
    putBE(body, 0x00480000, 4);
    putBE(body, 0, 4);
    putBE(body, 1, 2);
    body.resize(body.size() + 32, 0);
    putBE(body, 24, 2);
    putBE(body, 0xFFFF, 2);
    append(body, boxes);
    return box(format, body);
}

inline Bytes avcConfiguration(uint8_t profile, uint8_t level) {
    return box("avcC", {1, profile, 0, level, 0xFF, 0xE0, 0x00, 0x01});
}

// An AAC audio entry whose decoder specific info says `objectType`, `rateIndex` and
// `channels`.
inline Bytes aacEntry(uint8_t objectType, uint8_t rateIndex, uint8_t channels) {
    Bytes body(6, 0);
    putBE(body, 1, 2);
    putBE(body, 0, 2);  // version
    body.resize(body.size() + 6, 0);
    putBE(body, 2, 2);
    putBE(body, 16, 2);
    putBE(body, 0, 4);
    putBE(body, 44100u << 16, 4);
    const uint16_t info = uint16_t(objectType << 11 | rateIndex << 7 | channels << 3);
    Bytes esds = {3, 25, 0, 1, 0, 4, 17, 0x40, 0x15};
    esds.resize(esds.size() + 11, 0);
    for (uint8_t byte : {uint8_t(5), uint8_t(2), uint8_t(info >> 8), uint8_t(info)}) esds.push_back(byte);
    append(body, fullBox("esds", 0, esds));
    return box("mp4a", body);
}

inline Bytes sampleDescriptions(std::initializer_list<Bytes> entries) {
    Bytes body;
    putBE(body, entries.size(), 4);
    for (const Bytes& entry : entries) append(body, entry);
    return fullBox("stsd", 0, body);
}

// The sample tables of a track of `sizes` samples of `delta` each, all in one chunk at
// `chunkOffset`; `more` goes inside the sample table box after them.
inline Bytes sampleTables(const Bytes& descriptions, uint32_t delta, std::initializer_list<uint32_t> sizes,
                          uint32_t chunkOffset, const Bytes& more = {}) {
    Bytes sizeBody;
    putBE(sizeBody, 0, 4);
    putBE(sizeBody, sizes.size(), 4);
    for (uint32_t size : sizes) putBE(sizeBody, size, 4);
    return box("stbl", joinBytes({descriptions, tableBox("stts", 1, {uint32_t(sizes.size()), delta}),
                                  tableBox("stsc", 1, {1, uint32_t(sizes.size()), 1}),
                                  fullBox("stsz", 0, sizeBody), tableBox("stco", 1, {chunkOffset}), more}));
}

inline Bytes track(const Bytes& header, const Bytes& media, const Bytes& tables) {
    return box("trak", joinBytes({header, box("mdia", joinBytes({media, box("minf", tables)}))}));
}

inline Bytes movie(std::initializer_list<Bytes> parts, uint32_t timescale = 1000) {
    Bytes body = movieHeader(timescale);
    for (const Bytes& part : parts) append(body, part);
    return box("moov", body);
}

inline Bytes fileType() {
    return box("ftyp", {'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm'});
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
