#include "media/sound/Id3Tags.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace coreplayer {

namespace {

constexpr size_t kHeaderBytes = 10;
constexpr size_t kVersion1Bytes = 128;

void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

std::string latin1Text(const uint8_t* p, size_t size) {
    std::string out;
    for (size_t i = 0; i < size && p[i]; ++i) appendUtf8(out, p[i]);
    return out;
}

// UTF-16 from a byte-order mark (encoding 1) or big-endian (encoding 2); an unpaired
// surrogate is dropped.
std::string utf16Text(const uint8_t* p, size_t size, bool bigEndian) {
    size_t at = 0;
    if (size >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
        bigEndian = p[0] == 0xFE;
        at = 2;
    }
    std::string out;
    uint32_t high = 0;
    for (; at + 2 <= size; at += 2) {
        const uint32_t unit = bigEndian ? uint32_t(p[at] << 8 | p[at + 1]) : uint32_t(p[at + 1] << 8 | p[at]);
        if (unit == 0) break;
        if (unit >= 0xD800 && unit < 0xDC00) {
            high = unit;
            continue;
        }
        if (unit >= 0xDC00 && unit < 0xE000) {
            if (high) appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            high = 0;
            continue;
        }
        high = 0;
        appendUtf8(out, unit);
    }
    return out;
}

// The text of a frame body that starts with its encoding byte.
std::string encodedText(uint8_t encoding, const uint8_t* p, size_t size) {
    switch (encoding) {
        case 1:
        case 2:
            return utf16Text(p, size, encoding == 2);
        case 3:
            return std::string(reinterpret_cast<const char*>(p),
                               strnlen(reinterpret_cast<const char*>(p), size));
        default:
            return latin1Text(p, size);
    }
}

// Where a comment's text starts after its language and NUL-ended description.
size_t commentTextStart(uint8_t encoding, const uint8_t* p, size_t size) {
    size_t at = 3;
    if (encoding == 1 || encoding == 2) {
        while (at + 2 <= size && (p[at] | p[at + 1])) at += 2;
        return at + 2;
    }
    while (at < size && p[at]) ++at;
    return at + 1;
}

const char* mappedProperty(std::string_view id) {
    static constexpr const char* kTable[][2] = {{"TALB", "album"},    {"TCON", "genre"}, {"TPE1", "artist"},
                                                {"TIT2", "songName"}, {"TYER", "year"},  {"TRCK", "track"},
                                                {"COMM", "comment"}};
    for (const auto& [frame, property] : kTable)
        if (id == frame) return property;
    return nullptr;
}

void readVersion1(const uint8_t* block, Id3Fields& out) {
    const bool hasTrack = block[125] == 0;
    out.fields.push_back({"songName", latin1Text(block + 3, 30)});
    out.fields.push_back({"artist", latin1Text(block + 33, 30)});
    out.fields.push_back({"album", latin1Text(block + 63, 30)});
    out.fields.push_back({"year", latin1Text(block + 93, 4)});
    out.fields.push_back({"comment", latin1Text(block + 97, hasTrack ? 28 : 30)});
    if (hasTrack) out.fields.push_back({"track", std::to_string(block[126])});
    out.fields.push_back({"genre", std::to_string(block[127])});
}

void readVersion2(const uint8_t* bytes, size_t size, Id3Fields& out) {
    if (size < kHeaderBytes || std::memcmp(bytes, "ID3", 3) != 0) return;
    const uint8_t major = bytes[3];
    if ((major != 3 && major != 4) || ((bytes[6] | bytes[7] | bytes[8] | bytes[9]) & 0x80)) return;
    const size_t body = size_t(bytes[6]) << 21 | size_t(bytes[7]) << 14 | size_t(bytes[8]) << 7 | bytes[9];
    const size_t end = std::min(size, kHeaderBytes + body);
    for (size_t at = kHeaderBytes; at + kHeaderBytes <= end;) {
        const uint8_t* frame = bytes + at;
        if (frame[0] == 0) break;  // padding
        const size_t frameSize =
            major == 4 ? size_t(frame[4] & 0x7F) << 21 | size_t(frame[5] & 0x7F) << 14 |
                             size_t(frame[6] & 0x7F) << 7 | (frame[7] & 0x7F)
                       : size_t(frame[4]) << 24 | size_t(frame[5]) << 16 | size_t(frame[6]) << 8 | frame[7];
        if (frameSize > end - at - kHeaderBytes) break;
        const std::string_view id(reinterpret_cast<const char*>(frame), 4);
        const uint8_t* data = frame + kHeaderBytes;
        if (frameSize >= 1 && (id[0] == 'T' || id == "COMM")) {
            const uint8_t encoding = data[0];
            const size_t start = id == "COMM" ? 1 + commentTextStart(encoding, data + 1, frameSize - 1) : 1;
            const std::string text =
                start < frameSize ? encodedText(encoding, data + start, frameSize - start) : "";
            if (const char* property = mappedProperty(id)) out.fields.push_back({property, text});
            if (id == "COMM")
                out.comments.push_back(text);
            else
                out.fields.push_back({std::string(id), text});
        }
        at += kHeaderBytes + frameSize;
    }
}

}  // namespace

Id3Fields readId3Fields(const uint8_t* bytes, size_t size, bool complete) {
    Id3Fields out;
    if (!bytes) return out;
    if (complete && size >= kVersion1Bytes && std::memcmp(bytes + size - kVersion1Bytes, "TAG", 3) == 0)
        readVersion1(bytes + size - kVersion1Bytes, out);
    readVersion2(bytes, size, out);
    return out;
}

}  // namespace coreplayer
