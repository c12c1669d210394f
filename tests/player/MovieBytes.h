#pragma once
// Small movie files built byte by byte for the movie reader's tests: tags with short or
// long headers, the frame header, and the three containers.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <zlib.h>

#include "base/lzma/LzmaCodec.h"

namespace movietest {

using Bytes = std::vector<uint8_t>;

enum class Container { Fws, Cws, Zws };

inline void appendU16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void appendU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void appendString(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

inline Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline Bytes u16(uint32_t v) {
    Bytes out;
    appendU16(out, v);
    return out;
}

inline Bytes u32(uint32_t v) {
    Bytes out;
    appendU32(out, v);
    return out;
}

inline Bytes str(const std::string& text) {
    Bytes out;
    appendString(out, text);
    return out;
}

// A tag with the short header when its body allows one, or the long header when asked.
inline Bytes tag(uint16_t code, const Bytes& body = {}, bool longHeader = false) {
    Bytes out;
    if (!longHeader && body.size() < 0x3F) {
        appendU16(out, static_cast<uint32_t>(code) << 6 | static_cast<uint32_t>(body.size()));
    } else {
        appendU16(out, static_cast<uint32_t>(code) << 6 | 0x3F);
        appendU32(out, static_cast<uint32_t>(body.size()));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Bits written MSB first, padded with zeros to a whole byte.
class BitWriter {
public:
    void put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) m_bits.push_back((value >> i) & 1);
    }
    Bytes bytes() const {
        Bytes out;
        for (size_t i = 0; i < m_bits.size(); i += 8) {
            int byte = 0;
            for (size_t j = i; j < i + 8; ++j) byte = byte << 1 | (j < m_bits.size() ? m_bits[j] : 0);
            out.push_back(static_cast<uint8_t>(byte));
        }
        return out;
    }

private:
    std::vector<int> m_bits;
};

// A RECT of 0..width by 0..height twips with 16-bit fields.
inline Bytes rect16(int32_t width, int32_t height) {
    BitWriter bits;
    bits.put(16, 5);
    for (int32_t field : {0, width, 0, height}) bits.put(static_cast<uint32_t>(field), 16);
    return bits.bytes();
}

// The identity MATRIX with no scale, no rotation and zero-bit translation: one byte.
inline Bytes identityMatrix() {
    return {0x00};
}

struct MovieOptions {
    Container container = Container::Fws;
    int version = 10;
    uint16_t frameRate = 24 << 8;
    uint16_t frameCount = 1;
    std::string signature = {};  // replaces the container's when set
    int64_t fileLength = -1;     // replaces the true length when set
};

inline Bytes movieFile(const Bytes& tags, const MovieOptions& options = {}) {
    Bytes body = concat({rect16(11000, 8000), u16(options.frameRate), u16(options.frameCount), tags});
    uint32_t fileLength = options.fileLength >= 0 ? static_cast<uint32_t>(options.fileLength)
                                                  : static_cast<uint32_t>(8 + body.size());
    const char* signature = options.container == Container::Fws   ? "FWS"
                            : options.container == Container::Cws ? "CWS"
                                                                  : "ZWS";
    if (!options.signature.empty()) signature = options.signature.c_str();
    Bytes file(signature, signature + 3);
    file.push_back(static_cast<uint8_t>(options.version));
    appendU32(file, fileLength);
    if (options.container == Container::Fws) {
        file.insert(file.end(), body.begin(), body.end());
    } else if (options.container == Container::Cws) {
        uLongf size = compressBound(body.size());
        Bytes packed(size);
        compress2(packed.data(), &size, body.data(), body.size(), 9);
        file.insert(file.end(), packed.begin(), packed.begin() + static_cast<long>(size));
    } else {
        size_t size = body.size() + body.size() / 2 + 1024;
        Bytes packed(size);
        uint8_t props[5];
        size_t propsSize = 5;
        Zunder::LzmaCompress(packed.data(), &size, body.data(), body.size(), props, &propsSize);
        appendU32(file, static_cast<uint32_t>(size));
        file.insert(file.end(), props, props + 5);
        file.insert(file.end(), packed.begin(), packed.begin() + static_cast<long>(size));
    }
    return file;
}

// Sprites nested `levels` deep (at most 65534): the one frame of sprite n + 1 places
// character n at depths 1..`copies`, character 1 being an empty shape. A placement of
// the outermost sprite, levels + 1, asks for copies + copies^2 + ... + copies^levels
// objects below it.
inline Bytes nestedSprites(int levels, int copies) {
    Bytes tags = tag(2, concat({u16(1), rect16(200, 200), bytes({0, 0, 0})}));
    for (int id = 2; id <= levels + 1; ++id) {
        Bytes frame;
        for (int depth = 1; depth <= copies; ++depth) {
            const Bytes place = tag(26, concat({bytes({0x06}), u16(static_cast<uint32_t>(depth)),
                                                u16(static_cast<uint32_t>(id - 1)), bytes({0})}));
            frame.insert(frame.end(), place.begin(), place.end());
        }
        const Bytes sprite = tag(39, concat({u16(static_cast<uint32_t>(id)), u16(1), frame, tag(1), tag(0)}));
        tags.insert(tags.end(), sprite.begin(), sprite.end());
    }
    return tags;
}

// Cuts a file into chunks whose sizes come from a small linear congruential sequence
// seeded by `seed`, each between 1 and `largest` bytes.
inline std::vector<Bytes> seededChunks(const Bytes& file, uint32_t seed, uint32_t largest = 40) {
    std::vector<Bytes> chunks;
    uint32_t state = seed * 2654435761u + 1;
    for (size_t at = 0; at < file.size();) {
        state = state * 1664525u + 1013904223u;
        size_t size = 1 + (state >> 8) % largest;
        size = std::min(size, file.size() - at);
        chunks.emplace_back(file.begin() + static_cast<long>(at),
                            file.begin() + static_cast<long>(at + size));
        at += size;
    }
    return chunks;
}

// Cuts a file into chunks of `size` bytes, the last one shorter.
inline std::vector<Bytes> chunksOf(const Bytes& file, size_t size) {
    std::vector<Bytes> chunks;
    for (size_t at = 0; at < file.size(); at += size)
        chunks.emplace_back(file.begin() + static_cast<long>(at),
                            file.begin() + static_cast<long>(std::min(at + size, file.size())));
    return chunks;
}

}  // namespace movietest
