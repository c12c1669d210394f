// The VP6 decoder over arbitrary frames, each decoded and delivered as 32-bit RGB.
//
// Input: a mode byte (bit 0: the frames also go through a second decoder attached as the
// alpha channel; bits 1 to 3: the post-processing level), then frames, each a 16-bit
// big-endian length and that many bytes (the last frame takes what is left). Each frame
// is copied into a buffer of its exact size so that a read past its end is caught. Key
// frames announcing a size above 1024 x 1024 are skipped to keep runs short.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/LengthPrefixedChunks.h"
#include "media/video/codec/Vp6Decoder.h"

using namespace coreplayer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool withAlpha = data[0] & 1;
    Vp6Decoder* decoder = Vp6Decoder::create();
    Vp6Decoder* alpha = withAlpha ? Vp6Decoder::create() : nullptr;
    decoder->setPostProcessing((data[0] >> 1) & 7, 1);
    std::vector<uint32_t> pixels;
    forEachLengthPrefixedChunk(data, size, 1, [&](std::vector<uint8_t>& frame, size_t) {
        uint32_t width = 0, height = 0;
        if (!frame.empty() && !(frame[0] & 0x80)) {
            if (decoder->parseHeader(frame.data(), uint32_t(frame.size()), &width, &height) != 0) return;
            if (width > 1024 || height > 1024) return;
        }
        if (alpha) {
            alpha->decodeFrame(frame.data(), uint32_t(frame.size()));
            alpha->getFrame(nullptr, int32_t(alpha->core()->codedWidth()),
                            int32_t(alpha->core()->codedHeight()), nullptr, nullptr);
            decoder->attachAlpha(alpha);
        }
        if (decoder->decodeFrame(frame.data(), uint32_t(frame.size())) != 0) return;
        const int32_t w = int32_t(decoder->core()->codedWidth()), h = int32_t(decoder->core()->codedHeight());
        pixels.assign(size_t(w) * size_t(h), 0);
        PixelBufferDesc dest{PixelBufferDesc::kFormat32,
                             uint32_t(w),
                             uint32_t(h),
                             0,
                             uint32_t(w) * 4,
                             reinterpret_cast<uint8_t*>(pixels.data())};
        decoder->getFrame(&dest, w, h, nullptr, nullptr);
    });
    Vp6Decoder::destroy(alpha);
    Vp6Decoder::destroy(decoder);
    return 0;
}
