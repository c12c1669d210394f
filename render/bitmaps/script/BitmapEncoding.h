#pragma once
// BitmapData.encode's side of the image writers: a bitmap's canvas read by the PNG
// writer, and the writer's output appended to a script byte array at its position.

#include <cstdint>

#include "base/geom/SRECT.h"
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

// Writes `rect` (inside the canvas, not empty) of `canvas` as a PNG file into `bytes`;
// false when the canvas refuses its lock or the writer fails.
bool encodeCanvasPng(Canvas& canvas, const Zunder::SRECT& rect, Quenvar::ByteArray& bytes, bool fast);

}  // namespace render
