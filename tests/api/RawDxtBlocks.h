#pragma once
// Raw DXT1 ZQT blocks for the compressed upload tests: the blocks of each level filled
// from a seed, and a whole texture of them made by the writer.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/zqt/ZqtWriter.h"

namespace Quenvar {
namespace rawdxt {

constexpr uint8_t kRawCompressed = 3;

// `count` 8-byte blocks, byte i holding seed + 7 i.
inline std::vector<uint8_t> blocks(size_t count, uint8_t seed) {
    std::vector<uint8_t> bytes(count * 8);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

// A raw DXT1 texture of `log2Side` with `levels` levels (one face, or six), level L of
// face f holding blocks seeded with 16 f + L; the PVRTC and ETC1 sections are absent.
inline std::vector<uint8_t> rawDxt(uint8_t log2Side, uint8_t levels, bool cube = false, int version = -1,
                                   const zqtwriter::ZqtFaults& faults = {}) {
    zqtwriter::ZqtWriter writer({kRawCompressed, cube, log2Side, log2Side, levels, version});
    for (int face = 0; face < (cube ? 6 : 1); ++face)
        for (uint8_t level = 0; level < levels; ++level) {
            const uint32_t side = std::max(1u, (1u << log2Side) >> level);
            writer
                .subStream(
                    blocks(std::max(1u, side / 4) * std::max(1u, side / 4), uint8_t(16 * face + level)))
                .absent()
                .absent();
            if (version >= 3) writer.absent();
        }
    return writer.bytes(faults);
}

}  // namespace rawdxt
}  // namespace Quenvar
