#pragma once
// JPEG writing over the system's libjpeg: a rectangle of 32-bit 0xAARRGGBB words as a
// baseline RGB file at a quality of 0-100 (the library's default settings, with tables
// scaled by the quality but not forced into the baseline range). The alpha channel is
// dropped; premultiplied words are un-premultiplied first.
//
// The compressed data leaves through a 4096-byte buffer: each time it fills, the whole
// buffer goes to the sink, and at the end the used part. A sink that refuses a write
// fails the encode. Library failures end the call in progress through a wrapper frame
// that holds only trivially destructible values, as the decoder's do.

#include <cstdint>

namespace codecs {

// Where the file goes. Called from inside the library: it must not throw.
class JpegSink {
public:
    virtual bool write(const uint8_t* bytes, uint32_t count) noexcept = 0;

protected:
    ~JpegSink() = default;
};

// The longest side libjpeg writes.
constexpr int32_t kJpegMaxEncodedSide = 65500;

struct JpegPixels {
    // The first word of the top row, and the distance between rows in bytes.
    const uint8_t* first = nullptr;
    int32_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool premultiplied = false;
};

// Writes `pixels` as a JPEG file at `quality` (above 100 counts as 100). False for an
// empty or oversized image (a side above 65500), a library failure or a refused write.
bool encodeJpeg(JpegSink& sink, const JpegPixels& pixels, uint32_t quality);

}  // namespace codecs
