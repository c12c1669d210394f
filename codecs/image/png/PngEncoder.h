#pragma once
// The engine's own PNG writer: a rectangle of a 32-bit premultiplied bitmap as one
// IHDR, one IDAT and one IEND chunk, 8 bits per channel, not interlaced. A bitmap with
// transparency is written as RGBA (always when `fast`, else only when some pixel of the
// rectangle is not opaque), an opaque one as RGB; colours are un-premultiplied as
// min(255, c * 256 / a). Fast compression deflates unfiltered rows at level 1; the
// best compression picks each row's filter by the least sum of its bytes read as
// signed values and deflates at level 9.
//
// Every write is checked: the first one that fails ends the encode with failure,
// inside the IDAT chunk too. Like the reader, the writer knows nothing of the player:
// it reads the bitmap through PngCanvas and writes through PngSink.

#include <cstdint>

namespace codecs::png {

// The bitmap the writer reads.
class PngCanvas {
public:
    enum class Kind : uint32_t { kOpaque = 1, kTransparent = 2, kOther = 3 };
    virtual Kind kind() const = 0;
    // Locks the pixels and answers the address of (left, top) and the row stride in
    // bytes; null refuses (and leaves nothing locked).
    virtual const uint8_t* lock(int32_t left, int32_t top, int32_t& rowBytes) = 0;
    virtual void unlock() = 0;

protected:
    ~PngCanvas() = default;
};

// Where the file goes.
class PngSink {
public:
    // False refuses the encode before anything is written.
    virtual bool begin() = 0;
    virtual bool write(const uint8_t* bytes, uint32_t count) = 0;
    virtual uint64_t tell() = 0;
    virtual void seek(uint64_t position) = 0;
    // The encode's result once every byte was written.
    virtual bool finish() = 0;

protected:
    ~PngSink() = default;
};

struct PngRect {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

// Writes `rect` of `canvas` (which must lie inside it) as a PNG file.
bool encodePng(PngCanvas& canvas, const PngRect& rect, PngSink& sink, bool fast);

// One chunk: big-endian length, the four type bytes, the data and its CRC.
bool writePngChunk(const char (&type)[5], const uint8_t* data, uint32_t length, PngSink& sink);

}  // namespace codecs::png
