#pragma once
// The image codecs behind the image tags of movies: an image's kind by its signature,
// its header (size and alpha) and its decode into 32-bit premultiplied 0xAARRGGBB
// words. JPEG goes through the decoder of codecs/image/jpeg (over libjpeg, with its
// deblocking filter) and PNG through the engine's own reader (codecs/image/png); GIF is
// decoded by codecs/image/gif into palette indices (decodeIndexedImage); JPEG XR goes
// through codecs/image/jpegxr (JxrImage, the streams that decoder draws); the ZQT
// container answers kNoDecoder when asked for pixels.
//
// Every read stays inside the given bytes. A decode writes exactly `header.height`
// rows of `header.width` words into the caller's pixels, which the caller allocated
// for that size after checking it against its own limits; the working memory of a
// decoder is bounded by the image's size (kWorkingBytesPerPixel per pixel over a fixed
// allowance, codecs/image/ImageStream.h) and the number of progressive scans by
// JpegDecoder::kMaxScans.

#include <cstddef>
#include <cstdint>

#include "codecs/image/ImageStream.h"
#include "codecs/image/gif/GifDecoder.h"

namespace codecs {

enum class ImageKind : uint32_t { kNone = 0, kGif = 1, kPng = 2, kJpeg = 3, kJpegXr = 4, kZqt = 5 };

enum class DecodeStatus : uint32_t {
    kDone,
    kFailed,      // the data is not an image of its kind, or is broken
    kLimitHit,    // the decoder needed more memory than its bound
    kNoDecoder,   // the kind is recognised but cannot be decoded here
    kIncomplete,  // the data ends before the image's header does
};

struct ImageHeader {
    int32_t width = 0;
    int32_t height = 0;
    bool alpha = false;
};

// The bytes of one image. `tables`, when given, are a movie's shared JPEG tables,
// read before the image's own stream.
struct ImageSource {
    const uint8_t* data = nullptr;
    size_t length = 0;
    const uint8_t* tables = nullptr;
    size_t tablesLength = 0;
    // JPEG: the caller's deblocking strength in 1/256 (0 for none), and the scale
    // 1/reduction (1, 2, 4 or 8) the header and the decode are made at.
    uint32_t deblocking = 0;
    int32_t reduction = 1;
    // The owner's limit for the working planes a decoder allocates; null allows them.
    ImageSizeLimit* limit = nullptr;
};

// PNG, GIF, JPEG XR and ZQT by their signatures, tested in that order and each only when
// the data is long enough for it; anything else is taken for JPEG.
ImageKind imageKindOf(const uint8_t* data, size_t length);

DecodeStatus readImageHeader(ImageKind kind, const ImageSource& source, ImageHeader& header);
// Decodes the image of `header` (as readImageHeader gave it) into `pixels`.
DecodeStatus decodeImage(ImageKind kind, const ImageSource& source, const ImageHeader& header,
                         uint8_t* pixels, int32_t rowBytes);
// Decodes a GIF's first image into the indexed pixels its target allocates.
DecodeStatus decodeIndexedImage(const ImageSource& source, GifTarget& target);

}  // namespace codecs
