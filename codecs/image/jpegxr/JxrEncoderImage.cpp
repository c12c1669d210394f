/*
 * Turns a caller's 32-bit pixels into a complete JPEG XR file appended to a byte vector.
 * encodeJxrFile checks the input, configures a codec from the settings, writes the container's
 * directory and then lets the codec pull its pixels through readSourceMacroblock, which finds the
 * settings through the codec's user-data pointer. The settings and their pixels must therefore
 * stay valid and unchanged until encodeImage returns. The container is finished before its bytes
 * are copied, and a failure returns before that copy, so the output vector then keeps its old
 * contents.
 */
#include "codecs/image/jpegxr/JxrEncoderImage.h"

#include <cstring>

#include "base/geom/ColorARGB.h"

#include "codecs/image/jpegxr/JxrCodec.h"
#include "codecs/image/jpegxr/JxrContainer.h"
#include "codecs/image/jpegxr/JxrStream.h"

namespace codecs::jpegxr {

namespace {

// The pixel formats the file announces: 24-bit RGB, or 32-bit RGB with straight alpha.
constexpr uint32_t kOpaqueFormat = 1;
constexpr uint32_t kAlphaFormat = 11;

// One macroblock of the padded image: the pixels inside the image, zeros outside
// (the encoder repeats the edges itself).
int readSourceMacroblock(JxrCodec& codec, uint32_t column, uint32_t row, int32_t* samples) {
    const auto& settings = *static_cast<const JxrEncodeSettings*>(codec.getUserData());
    const uint32_t channels = settings.alpha ? 4 : 3;
    for (uint32_t y = 0; y < 16; ++y) {
        const uint64_t py = uint64_t(row) * 16 + y;
        if (py >= settings.height) break;
        // The offset is signed and 64 bits wide, so a negative rowBytes can walk a bottom-up image
        // when the pixels pointer addresses its top row.
        const uint8_t* line = settings.pixels + int64_t(py) * settings.rowBytes;
        for (uint32_t x = 0; x < 16; ++x) {
            const uint64_t px = uint64_t(column) * 16 + x;
            if (px >= settings.width) break;
            uint32_t word;
            std::memcpy(&word, line + px * 4, 4);
            if (settings.premultiplied) word = Zunder::unpremultiplyARGB(word);
            // Samples are interleaved, 3 or 4 per pixel: with alpha, the pixel at x = 3, y = 2
            // starts at (2 * 16 + 3) * 4 = 140.
            int32_t* out = samples + (y * 16 + x) * channels;
            out[0] = int32_t((word >> 16) & 255);
            out[1] = int32_t((word >> 8) & 255);
            out[2] = int32_t(word & 255);
            if (settings.alpha) out[3] = int32_t(word >> 24);
        }
    }
    return 0;
}

}  // namespace

// Three straight pieces, steepest at the fine end: 15 gives 30, 16 gives 34, 48 gives 66, 49 gives
// 69 and 100 gives 120, which larger values also get.
uint8_t jxrQuantizerOfQuality(uint32_t q) {
    if (q <= 15) return uint8_t(q * 2);
    if (q <= 48) return uint8_t(q + 18);
    return uint8_t(q > 100 ? 120 : q + 20);
}

int32_t encodeJxrFile(const JxrEncodeSettings& settings, std::vector<uint8_t>& out) {
    if (!settings.pixels || settings.width == 0 || settings.height == 0) return -1;
    if (settings.sizeLimit &&
        !settings.sizeLimit->isSizeAllowed(int32_t(settings.width), int32_t(settings.height)))
        return -6;
    std::unique_ptr<JxrContainer> container = JxrContainer::create();
    if (!container) return -6;
    JxrCodec::Margins margins;
    JxrCodec::Owned codec(JxrCodec::createForSize(settings.width, settings.height, margins));
    if (!codec) return -6;
    codec->setSizeLimit(settings.sizeLimit);
    codec->setInternalColorFormat(settings.internalFormat, 3);
    codec->setOutputColorFormat(7);
    codec->setOutputBitDepth(1);
    codec->setBandsPresent(settings.bands);
    codec->setTrimFlexbits(settings.alpha ? 0 : settings.trimFlexbits);
    codec->setOverlapMode(settings.overlap);
    codec->setHardTilingFlag(1);
    codec->setProfile(111);
    codec->setLevel(255);
    codec->setLongWordFlag(1);
    codec->setAlphaPlane(settings.alpha ? 1 : 0);
    if (settings.quantization == 0)
        codec->setLossless();
    else
        codec->setUniformQp(jxrQuantizerOfQuality(settings.quantization));
    codec->setUserData(const_cast<JxrEncodeSettings*>(&settings));
    codec->setMacroblockSource(readSourceMacroblock);
    // A failure recorded while configuring is caught here, before anything is put into the
    // container.
    if (codec->getError()) return codec->getError();
    container->beginWrite();
    container->addImage();
    container->setPixelFormatIndex(settings.alpha ? kAlphaFormat : kOpaqueFormat);
    container->setImageSize(settings.width, settings.height);
    container->writeIfd();
    if (container->getError()) return container->getError();
    if (int32_t result = codec->encodeImage(*container)) return result;
    if (int32_t result = container->finishImage()) return result;
    JxrStream& stream = container->stream();
    out.insert(out.end(), stream.writtenBytes(), stream.writtenBytes() + stream.length());
    return 0;
}

}  // namespace codecs::jpegxr
