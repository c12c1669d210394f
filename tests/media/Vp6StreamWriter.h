#pragma once
// Hand-built VP6 frames for the decoder tests: a header written with a boolean encoder,
// followed by pseudo-random bytes. The decoder turns any bytes into decisions drawn from
// its own models, so the random tail exercises the model updates, macroblock types,
// vectors and tokens of real streams; ffmpeg's decoder of the same bytes is the oracle.
// The writer also wraps frames into an FLV file of codec 4.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/media/FfmpegOracle.h"

namespace mediatest {

// The boolean encoder matching the decoder's arithmetic, equiprobable reads included.
class Vp6BoolEncoder {
public:
    void write(int bit, uint32_t probability) {
        const uint32_t split = 1 + (((m_range - 1) * probability) >> 8);
        decide(bit, split);
        while (m_range < 128) doubling();
    }
    void writeEven(int bit) {
        decide(bit, (m_range + 1) >> 1);
        doubling();
    }
    void field(uint32_t value, int bits) {
        while (bits-- > 0) writeEven(int((value >> bits) & 1));
    }
    std::vector<uint8_t> finish() {
        for (int i = 0; i < 40; ++i) doubling();
        return m_out;
    }

private:
    void decide(int bit, uint32_t split) {
        if (bit) {
            m_low += uint64_t(split) << 24;
            m_range -= split;
        } else {
            m_range = split;
        }
    }
    void doubling() {
        m_range <<= 1;
        m_low <<= 1;
        if (++m_shifts == 8) {
            m_shifts = 0;
            uint64_t byte = m_low >> 32;
            if (byte > 255) {
                for (size_t at = m_out.size(); at-- > 0;) {
                    if (++m_out[at] != 0) break;
                }
                byte -= 256;
            }
            m_out.push_back(uint8_t(byte));
            m_low &= 0xFFFFFFFFu;
        }
    }
    uint32_t m_range = 255;
    uint64_t m_low = 0;
    int m_shifts = 0;
    std::vector<uint8_t> m_out;
};

struct Vp6FrameLayout {
    bool key = true;
    uint32_t quantizer = 20;
    bool multistream = false;
    uint32_t version = 6, profile = 0;   // key frames
    uint32_t mbRows = 2, mbColumns = 3;  // key frames
    // Filter settings (advanced profile): -1 none on inter frames; 0 bilinear, 1 four-tap,
    // 2 adaptive with the threshold and length code.
    int filterMode = -1;
    uint32_t varianceThreshold = 0, maxVectorLength = 0, filterSelection = 0;
    bool golden = false;
    uint32_t loopFilter = 0;  // 0, 2 or 3 (inter frames, advanced profile)
    bool huffman = false;
    uint32_t seed = 1;
    uint32_t modeBytes = 400, tokenBytes = 800;
    bool interlace = false;
};

// One frame; the version and profile of inter frames are those of the last key frame,
// given again in `layout`.
inline std::vector<uint8_t> makeVp6Frame(const Vp6FrameLayout& layout) {
    std::vector<uint8_t> frame;
    frame.push_back(
        uint8_t((layout.key ? 0 : 0x80) | (layout.quantizer & 63) << 1 | (layout.multistream ? 1 : 0)));
    if (layout.key)
        frame.push_back(uint8_t(layout.version << 3 | layout.profile << 1 | (layout.interlace ? 1 : 0)));
    const bool separate = layout.multistream || layout.profile == 0;
    const size_t offsetAt = frame.size();
    if (separate) frame.insert(frame.end(), {0, 0});
    Vp6BoolEncoder encoder;
    auto filterSettings = [&](bool key) {
        encoder.write(layout.filterMode == 2, 128);
        if (layout.filterMode == 2) {
            encoder.field(layout.varianceThreshold, 5);
            encoder.field(layout.maxVectorLength, 3);
        } else {
            encoder.write(layout.filterMode == 1, 128);
        }
        if (!key || layout.version >= 8) encoder.field(layout.filterSelection, 4);
    };
    if (layout.key) {
        encoder.field(layout.mbRows, 8);
        encoder.field(layout.mbColumns, 8);
        encoder.field(layout.mbRows, 8);
        encoder.field(layout.mbColumns, 8);
        encoder.field(0, 2);
        if (layout.profile != 0) filterSettings(true);
    } else {
        encoder.write(layout.golden, 128);
        if (layout.profile != 0) {
            encoder.write(layout.loopFilter != 0, 128);
            if (layout.loopFilter) encoder.write(layout.loopFilter == 3, 128);
            if (layout.version >= 8) {
                encoder.write(layout.filterMode >= 0, 128);
                if (layout.filterMode >= 0) filterSettings(false);
            }
        }
    }
    encoder.write(layout.huffman, 128);
    const std::vector<uint8_t> header = encoder.finish();
    frame.insert(frame.end(), header.begin(), header.end());
    std::mt19937 random(layout.seed);
    for (uint32_t i = 0; i < layout.modeBytes; ++i) frame.push_back(uint8_t(random()));
    if (separate) {
        frame[offsetAt] = uint8_t(frame.size() >> 8);
        frame[offsetAt + 1] = uint8_t(frame.size());
        for (uint32_t i = 0; i < layout.tokenBytes; ++i) frame.push_back(uint8_t(random()));
    }
    return frame;
}

// An FLV file of VP6 video (codec 4, adjustment byte 0), one tag per frame.
inline std::vector<uint8_t> makeVp6Flv(const std::vector<std::vector<uint8_t>>& frames,
                                       const std::vector<bool>& keyFrames) {
    std::vector<uint8_t> types;
    for (const bool key : keyFrames) types.push_back(key ? 1 : 2);
    return makeVideoFlv(frames, types, 4, true);
}

}  // namespace mediatest
