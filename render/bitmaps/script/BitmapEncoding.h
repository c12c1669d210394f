#pragma once
// BitmapData.encode's side of the image writers: a bitmap's canvas read by the PNG and
// JPEG writers, and the writer's output appended to a script byte array at its position.

#include <cstdint>
#include <exception>

#include "base/geom/SRECT.h"
#include "codecs/image/jpeg/JpegEncoder.h"
#include "codecs/image/png/PngEncoder.h"

namespace Quenvar {
class ByteArray;
}

namespace render {

class Canvas;

// Appends at the array's position through its data output; the position is the
// writer's to read and move.
class ByteArrayPngSink final : public codecs::png::PngSink {
public:
    explicit ByteArrayPngSink(Quenvar::ByteArray& bytes) : m_bytes(bytes) {}
    bool begin() override { return true; }
    bool write(const uint8_t* bytes, uint32_t count) override;
    uint64_t tell() override;
    void seek(uint64_t position) override;
    bool finish() override { return true; }

private:
    Quenvar::ByteArray& m_bytes;
};

// The JPEG writer's output, appended at the array's position. The writer calls it from
// inside libjpeg, so an error of the array (out of memory) is kept, the write refused,
// and the error thrown again by `rethrowFailure` once the writer has returned.
class ByteArrayJpegSink final : public codecs::JpegSink {
public:
    explicit ByteArrayJpegSink(Quenvar::ByteArray& bytes) : m_bytes(bytes) {}
    bool write(const uint8_t* bytes, uint32_t count) noexcept override;
    void rethrowFailure();

private:
    Quenvar::ByteArray& m_bytes;
    std::exception_ptr m_failure;
};

// Writes `rect` (inside the canvas, not empty) of `canvas` as a PNG file into `bytes`;
// false when the canvas refuses its lock or the writer fails.
bool encodeCanvasPng(Canvas& canvas, const Zunder::SRECT& rect, Quenvar::ByteArray& bytes, bool fast);

// The same as a JPEG file at `quality` (0-100), colours un-premultiplied and alpha
// dropped; false also for a canvas wider or taller than 65500 pixels or one that is not
// 32-bit. An error of the array is thrown after the canvas was unlocked.
bool encodeCanvasJpeg(Canvas& canvas, const Zunder::SRECT& rect, Quenvar::ByteArray& bytes, uint32_t quality);

// The same as a JPEG XR file: `internalFormat` 1 (4:2:0), 2 (4:2:2) or 3 (4:4:4),
// `quantization` 0 lossless or 1-100, `trimFlexBits` for an opaque canvas (0 with
// alpha); a transparent canvas is written un-premultiplied with its alpha plane. False
// when the canvas refuses its lock or is not 32-bit, or the encoder fails; nothing is
// written then. An error of the array is thrown after the canvas was unlocked.
bool encodeCanvasJpegXr(Canvas& canvas, const Zunder::SRECT& rect, Quenvar::ByteArray& bytes,
                        uint32_t internalFormat, uint32_t quantization, uint32_t trimFlexBits);

}  // namespace render
