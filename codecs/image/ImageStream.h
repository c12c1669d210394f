#pragma once
// The bytes an image decoder reads: a window over memory its caller owns, read
// forward with a position, and the size check the caller applies before a decoder
// allocates anything the size of the image, and the bound on its working memory.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace codecs {

// The working memory a decoder may use beyond the image's own pixels: a fixed
// allowance and so much per pixel.
constexpr size_t kWorkingBytesPerPixel = 8;
constexpr size_t kWorkingAllowance = size_t(16) << 20;

struct ImageStream {
    const uint8_t* data = nullptr;
    size_t length = 0;
    size_t pos = 0;
    // Set once a reader found the data ended where it needed more.
    bool atEnd = false;
    // The data is all there will be (a movie's shared JPEG tables): a decoder that
    // runs out ends the stream where it would otherwise wait for more.
    bool complete = false;

    size_t remaining() const { return pos < length ? length - pos : 0; }
    // Copies up to `count` bytes; the number copied.
    size_t readBytes(uint8_t* out, size_t count) {
        const size_t n = count < remaining() ? count : remaining();
        if (n) std::memcpy(out, data + pos, n);
        pos += n;
        return n;
    }
    // Gives back bytes read but not used.
    void unread(size_t count) { pos = count < pos ? pos - count : 0; }
};

// A straight 0xAARRGGBB pixel as the premultiplied word the bitmaps store: alpha 255
// keeps the pixel; any other alpha a takes (c * a) >> 8 of each channel (0 for
// alpha 0).
inline uint32_t premultipliedArgb(uint32_t pixel) {
    const uint32_t a = pixel >> 24;
    const uint32_t factor = a == 255 ? 256 : a;
    return a << 24 | (((pixel >> 16 & 0xFF) * factor) >> 8) << 16 |
           (((pixel >> 8 & 0xFF) * factor) >> 8) << 8 | (((pixel & 0xFF) * factor) >> 8);
}

// The owner's limit on the size of the images and the working planes a decoder may
// allocate; asked before every such allocation.
class ImageSizeLimit {
public:
    virtual bool isSizeAllowed(int32_t width, int32_t height) = 0;

protected:
    ~ImageSizeLimit() = default;
};

}  // namespace codecs
