// The Spark decoder over arbitrary pictures, each decoded and converted to 32-bit RGB.
//
// Input: a deblocking-mode byte, the decoder's width and height (a byte each, plus 1),
// then pictures, each a 16-bit big-endian length and that many bytes (the last picture
// takes what is left). Each picture is copied into a buffer of its exact size so that a
// read past its end is caught; a picture of another size makes a decoder of that size,
// as the stream decoder does.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/LengthPrefixedChunks.h"
#include "media/video/codec/QuantTables.h"
#include "media/video/codec/SparkDecoder.h"

using namespace coreplayer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const int16_t* dequant = acquireDequantTable();
    (void)dequant;
    SparkDecoder* decoder = SparkDecoder::create(data[1] + 1, data[2] + 1);
    decoder->setOption({8, uint32_t(data[0] % 4)});
    std::vector<uint32_t> pixels;
    forEachLengthPrefixedChunk(data, size, 3, [&](std::vector<uint8_t>& picture, size_t at) {
        int32_t result = decoder->decode(picture.data(), uint32_t(picture.size()));
        if (result == SparkResult::kSizeChanged) {
            int32_t width = 0, height = 0;
            decoder->parseHeader(picture.data(), uint32_t(picture.size()), nullptr, &width, &height);
            if (width > 1024 || height > 1024) return;
            SparkDecoder::destroy(decoder);
            decoder = SparkDecoder::create(width, height);
            decoder->setOption({8, uint32_t(data[0] % 4)});
            result = decoder->decode(picture.data(), uint32_t(picture.size()));
        }
        if (result != SparkResult::kSuccess) return;
        pixels.assign(size_t(decoder->width) * size_t(decoder->height), 0);
        PixelBufferDesc dest{PixelBufferDesc::kFormat32,   uint32_t(decoder->width),
                             uint32_t(decoder->height),    at & 1,
                             uint32_t(decoder->width) * 4, reinterpret_cast<uint8_t*>(pixels.data())};
        convertPictureToBuffer(decoder, &dest);
    });
    SparkDecoder::destroy(decoder);
    return 0;
}
