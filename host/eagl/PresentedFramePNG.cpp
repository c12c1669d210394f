#include "host/eagl/PresentedFramePNG.h"

#include <png.h>

#include <stdexcept>

namespace host {

// The simplified writer reports failures in the image record instead of jumping out of
// the library, so no jump crosses this frame.
void writePresentedFramePNG(const PresentedFrame& frame, const std::string& path) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgba.size() != size_t(frame.width) * size_t(frame.height) * 4)
        throw std::runtime_error("cannot write " + path + ": the frame holds no pixels of its size");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(frame.width);
    image.height = png_uint_32(frame.height);
    image.format = PNG_FORMAT_RGBA;
    bool written = png_image_write_to_file(&image, path.c_str(), 0, frame.rgba.data(), 0, nullptr) != 0;
    std::string message = image.message;
    png_image_free(&image);
    if (!written) throw std::runtime_error("cannot write " + path + ": " + message);
}

}  // namespace host
