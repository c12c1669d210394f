// JPEG data from outside through the JPEG decoder. The first byte picks the run: its low
// two bits the reduction (1, 2, 4 or 8), bit 2 a decode of the header alone, bits 3-7 the
// caller's deblocking strength (0 for none). Images up to kMaxPixels are decoded, so the
// decoder runs over the pixels without exhausting the fuzzer's memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/ImageCodecs.h"

namespace {

constexpr int64_t kMaxPixels = 1 << 20;

struct Limit final : codecs::ImageSizeLimit {
    bool isSizeAllowed(int32_t width, int32_t height) override {
        return width >= 0 && height >= 0 && int64_t(width) * height <= 4 * kMaxPixels;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t switches = data[0];
    // Exactly the image's bytes, so a read past their end reaches guarded memory.
    std::vector<uint8_t> image(data + 1, data + size);
    Limit limit;
    codecs::ImageSource source;
    source.data = image.data();
    source.length = image.size();
    source.reduction = 1 << (switches & 3);
    source.deblocking = uint32_t(switches >> 3) * 97;
    source.limit = &limit;
    codecs::ImageHeader header;
    if (codecs::readImageHeader(codecs::ImageKind::kJpeg, source, header) != codecs::DecodeStatus::kDone)
        return 0;
    if ((switches & 4) || header.width <= 0 || header.height <= 0 ||
        int64_t(header.width) * header.height > kMaxPixels)
        return 0;
    std::vector<uint32_t> pixels(size_t(header.width) * size_t(header.height));
    codecs::decodeImage(codecs::ImageKind::kJpeg, source, header, reinterpret_cast<uint8_t*>(pixels.data()),
                        header.width * 4);
    return 0;
}
