// GIF data from outside through the GIF decoder, header first and then the first image.
// Screens up to kMaxPixels are allocated, so the decoder runs over the pixels without
// exhausting the fuzzer's memory; larger ones are refused as the player's limit would.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/image/gif/GifDecoder.h"

namespace {

constexpr int64_t kMaxPixels = 1 << 20;

struct Target final : codecs::GifTarget {
    uint8_t* allocateIndexed(int32_t width, int32_t height, const uint32_t* paletteWithCount, bool,
                             int32_t& rowBytes) override {
        if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels) return nullptr;
        palette.assign(paletteWithCount, paletteWithCount + 257);
        pixels.assign(size_t(width) * size_t(height), 0);
        rowBytes = width;
        return pixels.data();
    }
    std::vector<uint32_t> palette;
    std::vector<uint8_t> pixels;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    Target target;
    codecs::GifDecoder decoder(file.data(), file.size(), &target);
    if (decoder.readHeader()) decoder.decodeFirstImage();
    return 0;
}
