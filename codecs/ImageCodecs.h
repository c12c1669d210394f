#pragma once
// The image codecs behind the image tags of movies: an image's kind by its signature,
// its header (size and alpha) and its decode into 32-bit premultiplied 0xAARRGGBB
// words. JPEG goes through libjpeg and PNG through the engine's own reader
// (codecs/image/png/PngDecoder.h); GIF has its header only, and GIF, JPEG XR and the
// ZQT container answer kNoDecoder when asked for pixels.
//
// Every read stays inside the given bytes. A decode writes exactly `header.height`
// rows of `header.width` words into the caller's pixels, which the caller allocated
// for that size after checking it against its own limits; the working memory of a
// decoder is bounded by the image's size (kWorkingBytesPerPixel per pixel over a fixed
// allowance) and the number of progressive scans by kMaxJpegScans.

#include <cstddef>
#include <cstdint>

namespace codecs {

enum class ImageKind : uint32_t { kNone = 0, kGif = 1, kPng = 2, kJpeg = 3, kJpegXr = 4, kZqt = 5 };

enum class DecodeStatus : uint32_t {
    kDone,
    kFailed,     // the data is not an image of its kind, or is broken
    kLimitHit,   // the decoder needed more memory than its bound
    kNoDecoder,  // the kind is recognised but cannot be decoded here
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
};

constexpr size_t kWorkingBytesPerPixel = 8;
constexpr size_t kWorkingAllowance = size_t(16) << 20;
constexpr int32_t kMaxJpegScans = 200;

// PNG, GIF, JPEG XR and ZQT by their signatures, tested in that order and each only when
// the data is long enough for it; anything else is taken for JPEG.
ImageKind imageKindOf(const uint8_t* data, size_t length);

DecodeStatus readImageHeader(ImageKind kind, const ImageSource& source, ImageHeader& header);
// Decodes the image of `header` (as readImageHeader gave it) into `pixels`.
DecodeStatus decodeImage(ImageKind kind, const ImageSource& source, const ImageHeader& header,
                         uint8_t* pixels, int32_t rowBytes);

}  // namespace codecs
