/*
 * Encodes a frame as PNG through libpng's simplified API, to a path or to an open file. Both
 * overloads first check that the pixel buffer fits the frame's size, then hand `writeFrameImage`
 * the one call that differs between them, and turn a returned reason into an exception.
 */
#include "host/eagl/PresentedFramePNG.h"

#include <png.h>

#include <functional>
#include <stdexcept>

namespace host {

namespace {

constexpr char kNoPixelsReason[] = "the frame holds no pixels of its size";

// libpng reads the buffer by width and height alone, so its length must match exactly: a 2 x 3
// frame needs 24 bytes. An undrawn frame, 0 x 0 and empty, is refused. Widening to size_t before
// multiplying avoids 32-bit overflow.
bool holdsItsPixels(const PresentedFrame& frame) {
    return frame.width > 0 && frame.height > 0 &&
           frame.rgba.size() == size_t(frame.width) * size_t(frame.height) * 4;
}

// The simplified writer reports failures in the image record instead of jumping out of
// the library, so no jump crosses this frame. Empty when written, else the reason.
std::string writeFrameImage(const PresentedFrame& frame, const std::function<int(png_image&)>& write) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(frame.width);
    image.height = png_uint_32(frame.height);
    image.format = PNG_FORMAT_RGBA;
    // The return value decides, since libpng can leave a warning in the message although the image
    // was written.
    const bool written = write(image) != 0;
    std::string message = image.message;
    png_image_free(&image);
    return written ? std::string() : message;
}

}  // namespace

void writePresentedFramePNG(const PresentedFrame& frame, const std::string& path) {
    if (!holdsItsPixels(frame)) throw std::runtime_error("cannot write " + path + ": " + kNoPixelsReason);
    const std::string failure = writeFrameImage(frame, [&](png_image& image) {
        return png_image_write_to_file(&image, path.c_str(), 0, frame.rgba.data(), 0, nullptr);
    });
    if (!failure.empty()) throw std::runtime_error("cannot write " + path + ": " + failure);
}

void writePresentedFramePNG(const PresentedFrame& frame, std::FILE* file) {
    if (!holdsItsPixels(frame)) throw std::runtime_error(kNoPixelsReason);
    const std::string failure = writeFrameImage(frame, [&](png_image& image) {
        return png_image_write_to_stdio(&image, file, 0, frame.rgba.data(), 0, nullptr);
    });
    if (!failure.empty()) throw std::runtime_error(failure);
}

}  // namespace host
