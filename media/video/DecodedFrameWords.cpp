/*
 * Copies a decoded frame into a tightly packed word array that the caller can keep after the frame
 * has gone back to its decoder. The frame's kind picks one of two helpers, and both resize the
 * array only once the picture is known to be readable, so a failure leaves the words and the shape
 * as they were.
 */
#include "media/video/DecodedFrameWords.h"

#include <cstring>

#include "media/video/ColourSpaceNames.h"
#include "media/video/MediaDecoder.h"
#include "media/video/VideoFrameSource.h"
#include "media/video/YuvFrameBuffer.h"
#include "render/bitmaps/Canvas.h"

namespace coreplayer {

namespace {

bool yuvWords(YuvFrameBuffer& yuv, std::vector<uint32_t>& words, FrameWords& shape,
              Zunder::BackgroundThreadManager* threads) {
    if (yuv.layout() == YuvFrameBuffer::kLayoutEmpty) return false;
    const SoftwareVideoHandle picture = yuv.softwareHandle();
    if (!picture.converter || picture.width <= 0 || picture.height <= 0) return false;
    words.assign(size_t(picture.width) * size_t(picture.height), 0);
    convertPictureRowsInBands(picture, reinterpret_cast<uint8_t*>(words.data()), int64_t(picture.width) * 4,
                              picture.width, 0, picture.height, threads,
                              VideoFrameSource::kBandedConversionRows);
    shape.width = picture.width;
    shape.height = picture.height;
    // BT.709 is kind 1, so its full range form becomes 17.
    shape.colourSpace = int32_t(yuv.colourSpace()) + (yuv.fullRange() ? kFullRangeColourSpaces : 0);
    return true;
}

// A bottom-up canvas is read from its last row.
bool canvasWords(render::Canvas& canvas, std::vector<uint32_t>& words, FrameWords& shape) {
    // The depth is tested before locking, so this early return has no lock to undo; every path
    // after it reaches the unlock below.
    if (render::Canvas::bitsPerPixel(canvas.kind.get()) != 32 || !canvas.lock(nullptr, 0)) return false;
    const int32_t width = canvas.width.get(), height = canvas.height.get();
    const uint8_t* base = canvas.getBaseAddress();
    int64_t rowBytes = canvas.getRowBytes();
    if (base && canvas.isBottomUp()) {
        // With 3 rows of 16 bytes, reading starts at offset 32 and goes on to 16 and 0, which puts
        // the top row first.
        base += (height - 1) * rowBytes;
        rowBytes = -rowBytes;
    }
    if (base) {
        words.assign(size_t(width) * size_t(height), 0);
        // Rows are copied one at a time because a canvas row can be longer than its width * 4
        // bytes of pixels.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(words.data() + size_t(y) * size_t(width), base + y * rowBytes, size_t(width) * 4);
        shape.width = width;
        shape.height = height;
        shape.colourSpace = kRgbColourSpace;
    }
    canvas.unlock(render::Canvas::kUnchanged);
    return base != nullptr;
}

}  // namespace

bool decodedFrameWords(const DecodedFrame& frame, std::vector<uint32_t>& words, FrameWords& shape,
                       Zunder::BackgroundThreadManager* threads) {
    // A YUV picture takes precedence: if it can't be converted, the canvas is not tried.
    if (frame.yuv) return yuvWords(*frame.yuv, words, shape, threads);
    return frame.canvas && canvasWords(*frame.canvas, words, shape);
}

}  // namespace coreplayer
