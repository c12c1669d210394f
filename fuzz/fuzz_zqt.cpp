// ZQT texture blocks from outside through the decoder, for every target: the header,
// the level records, the LZMA and JPEG XR sub-streams of every section and the CPU
// block decoders. Blocks whose header asks for more than kMaxPixels per face are passed
// over, so that the fuzzer's memory holds the output. Each target decodes twice to the
// same image: the decoder keeps nothing between runs but its output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "stage3d/zqt/ZqtDecoder.h"

namespace {

constexpr uint32_t kMaxLog2Pixels = 20;

// The log2 sides of either header form, as the decoder reads them.
bool sidesFit(const uint8_t* data, size_t size) {
    const size_t sides = size > 6 && data[6] == 0xFF ? (size > 7 && data[7] == 0 ? 12 : 13) : 7;
    const uint32_t width = sides < size ? data[sides] : 0, height = sides + 1 < size ? data[sides + 1] : 0;
    return width + height <= kMaxLog2Pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22) || !sidesFit(data, size)) return 0;
    const uint8_t assumedVersion = size > 0 ? data[size - 1] & 3 : 0;
    stage3d::ZqtDecoder decoder(50, data, size, true, assumedVersion);
    stage3d::ZqtDecoder again(50, data, size, true, assumedVersion);
    for (uint32_t target = 0; target <= uint32_t(stage3d::ZqtTarget::Etc1ToRgba); ++target) {
        const bool decoded = decoder.decode(stage3d::ZqtTarget(target));
        if (decoded != again.decode(stage3d::ZqtTarget(target))) std::abort();
        if (!decoded) continue;
        if (decoder.outputSize() != again.outputSize() ||
            std::memcmp(decoder.output(), again.output(), decoder.outputSize()) != 0)
            std::abort();
        for (uint32_t level = 0; level < decoder.levelCount(); ++level)
            if (!decoder.levelData(level, 0)) std::abort();
    }
    return 0;
}
