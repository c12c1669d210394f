/*
 * Tells an image's format from its first bytes, reads its size and alpha, and decodes it into
 * 32-bit pixels that the caller allocates. Decoding takes two steps: readImageHeader reports the
 * size, then decodeImage parses the same stream again and fails if the size is not the one the
 * caller passes back. The JPEG, PNG and JPEG XR runners serve both steps, with null pixels meaning
 * the header only. GIF pixels go through decodeIndexedImage and a GifTarget instead, and ZQT is
 * recognised but not decoded here. No state is kept between calls.
 */
#include "codecs/ImageCodecs.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "codecs/image/jpeg/JpegDecoder.h"
#include "codecs/image/jpegxr/JxrImage.h"
#include "codecs/image/png/PngDecoder.h"

namespace codecs {

namespace {

using png::kPngSignature;
constexpr uint8_t kJpegXrSignature[4] = {'I', 'I', 0xBC, 0x01};
// Some writers put an end-of-image and a new start-of-image marker before the image.
// When the image's own start-of-image marker follows, all four bytes go: the decoder
// refuses a stream that starts twice.
constexpr uint8_t kErroneousJpegHeader[4] = {0xFF, 0xD9, 0xFF, 0xD8};
constexpr uint8_t kJpegStart[2] = {0xFF, 0xD8};

// The caller's bytes: null only when there are none.
bool holdsItsBytes(const uint8_t* data, size_t length) {
    // Null with length 0 passes as empty input; null with length 5 does not.
    return data != nullptr || length == 0;
}

// Checks the image and the tables alike. It is used only inside asserts, so a build with NDEBUG
// does not make this check.
bool holdsItsBytes(const ImageSource& source) {
    return holdsItsBytes(source.data, source.length) && holdsItsBytes(source.tables, source.tablesLength);
}

bool startsWith(const uint8_t* data, size_t length, const uint8_t* prefix, size_t prefixLength) {
    // The length is tested first, so memcmp never reads past short input and null data of length 0
    // is simply no match.
    return length >= prefixLength && std::memcmp(data, prefix, prefixLength) == 0;
}

void skipErroneousHeader(const uint8_t*& data, size_t& length) {
    if (startsWith(data, length, kErroneousJpegHeader, sizeof kErroneousJpegHeader)) {
        // FF D9 FF D8 FF D8 loses four bytes and FF D9 FF D8 FF E0 loses two; either way the
        // stream then begins with a single FF D8. Subtracting 4 cannot wrap, as the match above
        // proved that four bytes are there.
        const size_t skipped = startsWith(data + 4, length - 4, kJpegStart, sizeof kJpegStart) ? 4 : 2;
        data += skipped;
        length -= skipped;
    }
}

// The movie's shared tables first, when given, then the image's own stream.
DecodeStatus runJpeg(const ImageSource& source, ImageHeader& header, uint8_t* pixels, int32_t rowBytes) {
    JpegDecoder decoder;
    decoder.setSizeLimit(source.limit);
    ImageStream tables, image;
    bool incomplete = false;
    image.data = source.data;
    image.length = source.length;
    // Moves only the local stream's pointer and length; the caller's source stays as it was.
    skipErroneousHeader(image.data, image.length);
    bool begun = false;
    if (source.tables) {
        tables.data = source.tables;
        tables.length = source.tablesLength;
        // Tables that stop without their end marker are complete all the same.
        tables.complete = true;
        skipErroneousHeader(tables.data, tables.length);
        // The decoder reads the tables first and is then handed the image, so one decoder object
        // must see both streams in this order. If the tables fail, the image is never set.
        begun = decoder.begin(tables, incomplete);
        if (begun) decoder.setStream(image);
    } else {
        begun = decoder.begin(image, incomplete);
    }
    if (!begun || !decoder.readHeader(source.reduction, incomplete)) {
        // Tested first, so input that merely ended early is reported as incomplete and not as a
        // failure.
        if (incomplete) return DecodeStatus::kIncomplete;
        return decoder.outOfMemory() ? DecodeStatus::kLimitHit : DecodeStatus::kFailed;
    }
    if (!pixels) {
        header.width = decoder.getWidth();
        header.height = decoder.getHeight();
        header.alpha = false;
        return DecodeStatus::kDone;
    }
    // The caller sized its buffer from the header it passes in, so a stream of another size must
    // not reach decode, which would write by its own size.
    if (decoder.getWidth() != header.width || decoder.getHeight() != header.height)
        return DecodeStatus::kFailed;
    if (decoder.decode(pixels, rowBytes, incomplete, source.deblocking, source.reduction))
        return DecodeStatus::kDone;
    // Here memory is tested before incompleteness, the reverse of the header step, so running out
    // of memory wins when both hold.
    if (decoder.outOfMemory() || decoder.error() == JpegDecoder::kNoMemory) return DecodeStatus::kLimitHit;
    return incomplete ? DecodeStatus::kIncomplete : DecodeStatus::kFailed;
}

// The caller checks the size against its limits and allocates the pixels; the decoder
// fills them.
struct CallerPixels final : png::PngTarget {
    // Any size may pass here because allocatePixels accepts only the size the caller expects.
    bool isSizeAllowed(int32_t, int32_t) override { return true; }
    uint8_t* allocatePixels(int32_t width, int32_t height, bool, int32_t& stride) override {
        // Returns no buffer when only the header was wanted or the size differs from the expected
        // one. Otherwise the stride is the caller's row distance, which may be larger than four
        // bytes per pixel.
        if (!pixels || width != header.width || height != header.height) return nullptr;
        stride = rowBytes;
        return pixels;
    }
    ImageHeader header;
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
};

DecodeStatus runPng(const ImageSource& source, ImageHeader& header, uint8_t* pixels, int32_t rowBytes) {
    // The decoder takes a 32-bit length. Without this test the cast would turn 2^32 + 10 bytes
    // into 10.
    if (source.length > UINT32_MAX) return DecodeStatus::kFailed;
    CallerPixels target;
    target.header = header;
    target.pixels = pixels;
    target.rowBytes = rowBytes;
    png::PngDecoder decoder(source.data, uint32_t(source.length), target);
    if (!decoder.readHeader()) return DecodeStatus::kFailed;
    if (!pixels) {
        header.width = decoder.width();
        header.height = decoder.height();
        header.alpha = decoder.hasAlpha();
        return DecodeStatus::kDone;
    }
    if (decoder.width() != header.width || decoder.height() != header.height) return DecodeStatus::kFailed;
    return decoder.decode() ? DecodeStatus::kDone : DecodeStatus::kFailed;
}

DecodeStatus readGifHeader(const ImageSource& source, ImageHeader& header) {
    // No target is needed, since only the header is read.
    GifDecoder decoder(source.data, source.length, nullptr);
    if (!decoder.readHeader()) return DecodeStatus::kFailed;
    header.width = decoder.screenWidth();
    header.height = decoder.screenHeight();
    // Reported for every GIF, without looking for a transparent colour in the file.
    header.alpha = true;
    return header.width > 0 && header.height > 0 ? DecodeStatus::kDone : DecodeStatus::kFailed;
}

}  // namespace

// JPEG is the fallback, not a recognised signature: empty or unknown data also gives kJpeg, and it
// is left to the JPEG decoder to refuse it.
ImageKind imageKindOf(const uint8_t* data, size_t length) {
    assert(holdsItsBytes(data, length));
    if (startsWith(data, length, kPngSignature, sizeof kPngSignature)) return ImageKind::kPng;
    if (length >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return ImageKind::kGif;
    if (startsWith(data, length, kJpegXrSignature, sizeof kJpegXrSignature)) return ImageKind::kJpegXr;
    if (length >= 3 && std::memcmp(data, "ZQT", 3) == 0) return ImageKind::kZqt;
    return ImageKind::kJpeg;
}

static DecodeStatus runJpegXr(const ImageSource& source, ImageHeader& header, uint8_t* pixels,
                              int32_t rowBytes) {
    jpegxr::JxrImage image(source.data, source.length, source.limit);
    // This decoder returns non-zero for failure, unlike the others here, so the test is not
    // negated; the same holds for decode below.
    if (image.readHeader()) return DecodeStatus::kFailed;
    // Must come before the assignments below, which overwrite the expected size.
    if (pixels && (image.width() != header.width || image.height() != header.height))
        return DecodeStatus::kFailed;
    header.width = image.width();
    header.height = image.height();
    header.alpha = image.hasAlpha();
    if (!pixels) return DecodeStatus::kDone;
    return image.decode(pixels, rowBytes) ? DecodeStatus::kFailed : DecodeStatus::kDone;
}

DecodeStatus readImageHeader(ImageKind kind, const ImageSource& source, ImageHeader& header) {
    assert(holdsItsBytes(source));
    // Cleared first, so that a failed call does not leave the size of an earlier image behind.
    header = {};
    switch (kind) {
        case ImageKind::kJpeg:
            return runJpeg(source, header, nullptr, 0);
        case ImageKind::kPng:
            return runPng(source, header, nullptr, 0);
        case ImageKind::kGif:
            return readGifHeader(source, header);
        case ImageKind::kJpegXr:
            return runJpegXr(source, header, nullptr, 0);
        case ImageKind::kZqt:
            return DecodeStatus::kNoDecoder;
        default:
            return DecodeStatus::kFailed;
    }
}

DecodeStatus decodeIndexedImage(const ImageSource& source, GifTarget& target) {
    assert(holdsItsBytes(source));
    GifDecoder decoder(source.data, source.length, &target);
    // The header has to be read before the image, and a failed header skips the decoding. Only the
    // first image of the file is decoded.
    return decoder.readHeader() && decoder.decodeFirstImage() ? DecodeStatus::kDone : DecodeStatus::kFailed;
}

DecodeStatus decodeImage(ImageKind kind, const ImageSource& source, const ImageHeader& header,
                         uint8_t* pixels, int32_t rowBytes) {
    assert(holdsItsBytes(source));
    // The product is taken in 64 bits because a width of 600,000,000 needs 2,400,000,000 bytes a
    // row, more than an int32_t holds. A width of 640 needs rowBytes of at least 2560, and
    // negative row distances are refused. The buffer's total size cannot be checked here, so the
    // caller must provide room for all the rows.
    if (!pixels || header.width <= 0 || header.height <= 0 || int64_t(rowBytes) < 4 * int64_t(header.width))
        return DecodeStatus::kFailed;
    // The runners take a header they may write to, so they get a copy and the caller's stays
    // unchanged.
    ImageHeader expected = header;
    switch (kind) {
        case ImageKind::kJpeg:
            return runJpeg(source, expected, pixels, rowBytes);
        case ImageKind::kPng:
            return runPng(source, expected, pixels, rowBytes);
        case ImageKind::kJpegXr:
            return runJpegXr(source, expected, pixels, rowBytes);
        // GIF has a decoder, but its pixels are available only through decodeIndexedImage.
        case ImageKind::kGif:
        case ImageKind::kZqt:
            return DecodeStatus::kNoDecoder;
        default:
            return DecodeStatus::kFailed;
    }
}

}  // namespace codecs
