// Image tags from outside, decoded header only and then in full. The first byte picks
// the tag (its value modulo 6: DefineBits, DefineBitsLossless, DefineBitsJPEG2, 3,
// DefineBitsLossless2, DefineBitsJPEG4); for DefineBits the second byte is the length
// of the shared JPEG tables that follow it. The rest is the tag's body, id first,
// behind a long tag header. Bitmaps up to kMaxPixels are allowed, so the decoders run
// over the pixels without exhausting the fuzzer's memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/containers/SharedDataBuffer.h"
#include "render/bitmaps/BitmapCache.h"
#include "render/bitmaps/ImageDecoding.h"
#include "render/bitmaps/SBitmapCore.h"

namespace {

constexpr int64_t kMaxPixels = 1 << 20;
constexpr uint16_t kTagCodes[] = {6, 20, 21, 35, 36, 90};

struct Host final : render::BitmapDecodeHost {
    bool isBitmapSizeAllowed(int32_t width, int32_t height) override {
        return width >= 0 && height >= 0 && int64_t(width) * height <= kMaxPixels;
    }
    void signalResourceLimitHit() override {}
    render::BitmapCache* bitmapCache() override { return &cache; }
    bool jpegTables(const uint8_t*& data, size_t& length) override {
        if (tables.empty()) return false;
        data = tables.data();
        length = tables.size();
        return true;
    }

    std::vector<uint8_t> tables;
    render::BitmapCache cache;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint16_t code = kTagCodes[data[0] % 6];
    size_t pos = 1;
    Host host;
    if (code == 6 && size > 1) {
        const size_t tablesLength = std::min<size_t>(data[1], size - 2);
        host.tables.assign(data + 2, data + 2 + tablesLength);
        pos = 2 + tablesLength;
    }
    const size_t bodyLength = size - pos;
    std::vector<uint8_t> tag = {uint8_t((code << 6 | 0x3F) & 0xFF), uint8_t(code >> 2)};
    for (int shift = 0; shift < 32; shift += 8) tag.push_back(uint8_t(bodyLength >> shift));
    tag.insert(tag.end(), data + pos, data + size);
    // Exactly the tag's bytes, so a read past its end reaches memory the sanitizer guards.
    std::vector<uint8_t> exact(tag);
    render::ImageTagDecoder decoder(host);
    auto* buffer = Zunder::SharedDataBuffer::create(exact.data(), int32_t(exact.size()), false, nullptr);
    {
        render::SBitmapCore bitmap(buffer, exact.data(), int32_t(exact.size()));
        decoder.decodeSync(bitmap, true);
        decoder.decodeSync(bitmap, false);
        bitmap.lockBits(false);
        if (bitmap.lockedBits.get() && bitmap.getWidth() > 0 && bitmap.getHeight() > 0) {
            bitmap.fetch(bitmap.getWidth() - 1, bitmap.getHeight() - 1);
            if (render::SBitmapCore* level = bitmap.getHalfSizeLevel(&host.cache, &decoder)) {
                level->lockBits(false);
                level->unlockBits();
            }
        }
        bitmap.unlockBits();
    }
    buffer->release();
    return 0;
}
