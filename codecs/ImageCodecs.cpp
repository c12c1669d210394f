#include "codecs/ImageCodecs.h"

#include <cstdio>
#include <cstring>

#include <png.h>

#include "codecs/image/jpeg/JpegDecoder.h"

namespace codecs {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kJpegXrSignature[4] = {'I', 'I', 0xBC, 0x01};
// Some writers put an end-of-image and a new start-of-image marker before the image.
constexpr uint8_t kErroneousJpegHeader[4] = {0xFF, 0xD9, 0xFF, 0xD8};

bool startsWith(const uint8_t* data, size_t length, const uint8_t* prefix, size_t prefixLength) {
    return length >= prefixLength && std::memcmp(data, prefix, prefixLength) == 0;
}

void skipErroneousHeader(const uint8_t*& data, size_t& length) {
    if (startsWith(data, length, kErroneousJpegHeader, sizeof kErroneousJpegHeader)) {
        data += 2;
        length -= 2;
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
    skipErroneousHeader(image.data, image.length);
    bool begun = false;
    if (source.tables) {
        tables.data = source.tables;
        tables.length = source.tablesLength;
        // Tables that stop without their end marker are complete all the same.
        tables.complete = true;
        skipErroneousHeader(tables.data, tables.length);
        begun = decoder.begin(tables, incomplete);
        if (begun) decoder.setStream(image);
    } else {
        begun = decoder.begin(image, incomplete);
    }
    if (!begun || !decoder.readHeader(source.reduction, incomplete)) {
        if (incomplete) return DecodeStatus::kIncomplete;
        return decoder.outOfMemory() ? DecodeStatus::kLimitHit : DecodeStatus::kFailed;
    }
    if (!pixels) {
        header.width = decoder.getWidth();
        header.height = decoder.getHeight();
        header.alpha = false;
        return DecodeStatus::kDone;
    }
    if (decoder.getWidth() != header.width || decoder.getHeight() != header.height)
        return DecodeStatus::kFailed;
    if (decoder.decode(pixels, rowBytes, incomplete, source.deblocking, source.reduction))
        return DecodeStatus::kDone;
    if (decoder.outOfMemory() || decoder.error() == JpegDecoder::kNoMemory) return DecodeStatus::kLimitHit;
    return incomplete ? DecodeStatus::kIncomplete : DecodeStatus::kFailed;
}

DecodeStatus runPng(const ImageSource& source, ImageHeader& header, uint8_t* pixels, int32_t rowBytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, source.data, source.length)) {
        png_image_free(&image);
        return DecodeStatus::kFailed;
    }
    if (!pixels) {
        header.width = int32_t(image.width);
        header.height = int32_t(image.height);
        header.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
        png_image_free(&image);
        return header.width > 0 && header.height > 0 ? DecodeStatus::kDone : DecodeStatus::kFailed;
    }
    if (int32_t(image.width) != header.width || int32_t(image.height) != header.height) {
        png_image_free(&image);
        return DecodeStatus::kFailed;
    }
    image.format = PNG_FORMAT_BGRA;
    if (!png_image_finish_read(&image, nullptr, pixels, rowBytes, nullptr)) {
        png_image_free(&image);
        return DecodeStatus::kFailed;
    }
    for (int32_t y = 0; y < header.height; ++y) {
        uint8_t* pixel = pixels + ptrdiff_t(y) * rowBytes;
        for (int32_t x = 0; x < header.width; ++x, pixel += 4) {
            const uint32_t alpha = pixel[3];
            for (int c = 0; c < 3; ++c) pixel[c] = uint8_t((pixel[c] * alpha + 127) / 255);
        }
    }
    return DecodeStatus::kDone;
}

DecodeStatus readGifHeader(const ImageSource& source, ImageHeader& header) {
    GifDecoder decoder(source.data, source.length, nullptr);
    if (!decoder.readHeader()) return DecodeStatus::kFailed;
    header.width = decoder.screenWidth();
    header.height = decoder.screenHeight();
    header.alpha = true;
    return header.width > 0 && header.height > 0 ? DecodeStatus::kDone : DecodeStatus::kFailed;
}

}  // namespace

ImageKind imageKindOf(const uint8_t* data, size_t length) {
    if (startsWith(data, length, kPngSignature, sizeof kPngSignature)) return ImageKind::kPng;
    if (length >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return ImageKind::kGif;
    if (startsWith(data, length, kJpegXrSignature, sizeof kJpegXrSignature)) return ImageKind::kJpegXr;
    if (length >= 3 && std::memcmp(data, "ZQT", 3) == 0) return ImageKind::kZqt;
    return ImageKind::kJpeg;
}

DecodeStatus readImageHeader(ImageKind kind, const ImageSource& source, ImageHeader& header) {
    header = {};
    switch (kind) {
        case ImageKind::kJpeg:
            return runJpeg(source, header, nullptr, 0);
        case ImageKind::kPng:
            return runPng(source, header, nullptr, 0);
        case ImageKind::kGif:
            return readGifHeader(source, header);
        case ImageKind::kJpegXr:
        case ImageKind::kZqt:
            return DecodeStatus::kNoDecoder;
        default:
            return DecodeStatus::kFailed;
    }
}

DecodeStatus decodeIndexedImage(const ImageSource& source, GifTarget& target) {
    GifDecoder decoder(source.data, source.length, &target);
    return decoder.readHeader() && decoder.decodeFirstImage() ? DecodeStatus::kDone : DecodeStatus::kFailed;
}

DecodeStatus decodeImage(ImageKind kind, const ImageSource& source, const ImageHeader& header,
                         uint8_t* pixels, int32_t rowBytes) {
    if (!pixels || header.width <= 0 || header.height <= 0 || int64_t(rowBytes) < 4 * int64_t(header.width))
        return DecodeStatus::kFailed;
    ImageHeader expected = header;
    switch (kind) {
        case ImageKind::kJpeg:
            return runJpeg(source, expected, pixels, rowBytes);
        case ImageKind::kPng:
            return runPng(source, expected, pixels, rowBytes);
        case ImageKind::kGif:
        case ImageKind::kJpegXr:
        case ImageKind::kZqt:
            return DecodeStatus::kNoDecoder;
        default:
            return DecodeStatus::kFailed;
    }
}

}  // namespace codecs
