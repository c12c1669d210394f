#pragma once
// A movie with a Spark video of its own, written byte by byte: the video's
// DefineVideoStream and VideoFrame tags in the first frame, and one timeline frame per
// ratio that places (then moves) the video at depth 1 with that ratio.

#include <cstdint>
#include <string>
#include <vector>

namespace rendertest {

using Bytes = std::vector<uint8_t>;

inline void putLE(Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

inline void putTag(Bytes& out, uint16_t code, const Bytes& body) {
    putLE(out, uint32_t(code) << 6 | 0x3F, 2);
    putLE(out, uint32_t(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
}

// A movie of one timeline frame per entry of `ratios`: the video (character 1, the
// Spark frames of `pictures`, all defined in the first frame) at depth 1, its ratio
// set to the entry. `flags` is the DefineVideoStream flag byte; a non-empty `name` is
// the video's instance name.
inline Bytes embeddedVideoMovie(const std::vector<Bytes>& pictures, const std::vector<uint16_t>& ratios,
                                uint8_t flags, int32_t width, int32_t height, const std::string& name = {}) {
    Bytes file = {'F', 'W', 'S', 10, 0, 0, 0, 0};
    // The frame rectangle, 14 bits a field (sides below 409 pixels).
    const uint32_t fields[] = {0, uint32_t(width) * 20, 0, uint32_t(height) * 20};
    uint64_t bits = 14;
    int count = 5;
    for (uint32_t field : fields) {
        bits = bits << 14 | field;
        count += 14;
    }
    bits <<= (8 - count % 8) % 8;
    count += (8 - count % 8) % 8;
    for (int at = count - 8; at >= 0; at -= 8) file.push_back(uint8_t(bits >> at));
    putLE(file, 12 << 8, 2);
    putLE(file, uint32_t(ratios.size()), 2);
    putTag(file, 9, {0x10, 0x20, 0x30});
    Bytes define;
    putLE(define, 1, 2);
    putLE(define, uint32_t(pictures.size()), 2);
    putLE(define, uint32_t(width), 2);
    putLE(define, uint32_t(height), 2);
    define.push_back(flags);
    define.push_back(2);
    putTag(file, 60, define);
    for (size_t i = 0; i < pictures.size(); ++i) {
        Bytes frame;
        putLE(frame, 1, 2);
        putLE(frame, uint32_t(i), 2);
        frame.insert(frame.end(), pictures[i].begin(), pictures[i].end());
        putTag(file, 61, frame);
    }
    for (size_t i = 0; i < ratios.size(); ++i) {
        const bool named = i == 0 && !name.empty();
        Bytes place = {uint8_t((i == 0 ? 0x12 : 0x11) | (named ? 0x20 : 0))};
        putLE(place, 1, 2);
        if (i == 0) putLE(place, 1, 2);
        putLE(place, ratios[i], 2);
        if (named) {
            place.insert(place.end(), name.begin(), name.end());
            place.push_back(0);
        }
        putTag(file, 26, place);
        putTag(file, 1, {});
    }
    putTag(file, 0, {});
    const uint32_t length = uint32_t(file.size());
    for (int i = 0; i < 4; ++i) file[4 + size_t(i)] = uint8_t(length >> (8 * i));
    return file;
}

}  // namespace rendertest
