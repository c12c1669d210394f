/*
 * Encodes the rectangle row by row, so memory holds six row buffers and one output buffer however
 * tall the picture is. Each row goes from the locked canvas through un-premultiplying and
 * filtering into IdatWriter, which deflates it, runs the CRC and hands filled buffers to the sink.
 * The IDAT length is known only when deflating ends, so a zero is written first and patched by
 * seeking back; the sink must support tell and seek. Destructors free the canvas lock and the zlib
 * state on early returns, and finish is called only after every write succeeded.
 */
#include "codecs/image/png/PngEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "codecs/image/png/PngCrc.h"
#include "codecs/image/png/PngDecoder.h"

namespace codecs::png {

namespace {

// A chunk's length field holds at most 2^31 - 1.
constexpr uint64_t kMaxChunkLength = 0x7FFFFFFF;

void putBigEndian32(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

// Unlocks the canvas on whichever return path is taken. The flag is set only after lock() gave a
// pointer, because a refused lock leaves nothing to unlock; clearing it in release() keeps the
// destructor from unlocking a second time.
struct CanvasLock {
    explicit CanvasLock(PngCanvas& canvas) : canvas(canvas) {}
    ~CanvasLock() { release(); }
    CanvasLock(const CanvasLock&) = delete;
    CanvasLock& operator=(const CanvasLock&) = delete;
    void release() {
        if (locked) canvas.unlock();
        locked = false;
    }
    PngCanvas& canvas;
    bool locked = false;
};

// Owns the zlib state: deflateEnd runs only once deflateInit2 has succeeded. Copying is deleted
// because two owners would end one state twice, and because zlib's state points back at its
// z_stream, which must stay at one address.
struct DeflateStream {
    DeflateStream() = default;
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
    ~DeflateStream() {
        if (ready) deflateEnd(&stream);
    }
    z_stream stream{};
    bool ready = false;
};

// min(255, c * 256 / a) for every alpha a and channel c, by [a][c].
const uint8_t* unpremultiplyTable() {
    static const struct Table {
        Table() {
            // For example, a = 128 and c = 64 give 64 * 256 / 128 = 128, which the reader turns
            // back into (128 * 128) >> 8 = 64. A channel larger than its alpha, such as c = 120
            // with a = 100, would give 307 and is held at 255.
            for (uint32_t a = 0; a < 256; ++a)
                for (uint32_t c = 0; c < 256; ++c)
                    entries[a * 256 + c] =
                        uint8_t(a == 0 || a == 255 ? c : std::min<uint32_t>(255, c * 256 / a));
        }
        uint8_t entries[256 * 256];
    } table;
    return table.entries;
}

// The magnitudes of a row's bytes read as signed values.
uint32_t signedSum(const uint8_t* row, uint32_t count) {
    uint32_t sum = 0;
    // A byte of 255 stands for -1 and counts 1, while 128 counts 128, so small differences of
    // either sign make a small sum.
    for (uint32_t i = 0; i < count; ++i) sum += row[i] < 128 ? row[i] : 256 - row[i];
    return sum;
}

// Predicts from the left (a), above (b) and corner (c) bytes by taking the one nearest to a + b -
// c. With a = 10, b = 20, c = 12 the estimate is 18 and the distances are 8, 2 and 6, so 20 is
// chosen. Ties must go to a, then b, since a reader repeats the same choice to undo the filter.
uint8_t paethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// The IDAT data as it is deflated: the output buffer goes to the sink each time it
// fills, and the chunk's CRC runs over it.
struct IdatWriter {
    PngSink& sink;
    DeflateStream deflater;
    std::unique_ptr<uint8_t[]> out;
    uint32_t outSize = 0;
    uint32_t crc = 0;

    bool drain() {
        // Whatever deflate has put in the buffer since the last drain. The CRC takes it before the
        // next deflate call overwrites the buffer from its start.
        const uint32_t used = outSize - deflater.stream.avail_out;
        if (used == 0) return true;
        crc = pngCrc(crc, out.get(), used);
        deflater.stream.next_out = out.get();
        deflater.stream.avail_out = outSize;
        return sink.write(out.get(), used);
    }
    bool feed(const uint8_t* bytes, uint32_t count) {
        deflater.stream.next_in = const_cast<Bytef*>(bytes);
        deflater.stream.avail_in = count;
        // Returns only when zlib has consumed the whole input, so the caller may reuse its row
        // buffer at once. Output that does not fill the buffer waits for a later feed or for
        // end().
        while (deflater.stream.avail_in > 0) {
            if (deflate(&deflater.stream, Z_NO_FLUSH) == Z_STREAM_ERROR) return false;
            if (deflater.stream.avail_out == 0 && !drain()) return false;
        }
        return true;
    }
    bool end() {
        for (;;) {
            // Z_OK here means the buffer ran out before the stream was complete, so it is drained
            // and the call repeated. feed() never returns success with a full buffer, so the first
            // call has room as well.
            const int result = deflate(&deflater.stream, Z_FINISH);
            if (result != Z_OK && result != Z_STREAM_END) return false;
            if (!drain()) return false;
            if (result == Z_STREAM_END) return true;
        }
    }
};

}  // namespace

bool writePngChunk(const char (&type)[5], const uint8_t* data, uint32_t length, PngSink& sink) {
    uint8_t head[12];
    putBigEndian32(head, length);
    std::memcpy(head + 4, type, 4);
    // The CRC covers the type and the data but not the length, hence the start at head + 4.
    uint32_t crc = pngCrc(0, head + 4, 4);
    // An empty chunk fits whole in the 12 bytes and goes out in one write; `data` is not touched,
    // so it may be null.
    if (length == 0) {
        putBigEndian32(head + 8, crc);
        return sink.write(head, 12);
    }
    crc = pngCrc(crc, data, length);
    uint8_t tail[4];
    putBigEndian32(tail, crc);
    return sink.write(head, 8) && sink.write(data, length) && sink.write(tail, 4);
}

bool encodePng(PngCanvas& canvas, const PngRect& rect, PngSink& sink, bool fast) {
    // The subtraction is done in 64 bits so that edges at opposite ends of the 32-bit range cannot
    // overflow.
    const int64_t width = int64_t(rect.right) - rect.left, height = int64_t(rect.bottom) - rect.top;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
    // The widest row, of RGBA, with its filter byte.
    if (uint64_t(width) * 4 + 1 > UINT32_MAX) return false;
    CanvasLock lock(canvas);
    int32_t stride = 0;
    const uint8_t* first = canvas.lock(rect.left, rect.top, stride);
    if (!first) return false;
    lock.locked = true;
    // Coordinates count from the rectangle's corner, not the bitmap's. The offset is signed
    // 64-bit, so a negative stride works, and memcpy puts no alignment demand on the pixels.
    auto wordAt = [&](int64_t x, int64_t y) {
        uint32_t word;
        std::memcpy(&word, first + y * stride + 4 * x, 4);
        return word;
    };

    uint8_t colourType = 2;
    switch (canvas.kind()) {
        case PngCanvas::Kind::kTransparent:
            // Skips the scan for a translucent pixel, at the price of an alpha channel that may be
            // 255 throughout.
            if (fast) {
                colourType = 6;
                break;
            }
            for (int64_t y = 0; y < height && colourType == 2; ++y)
                for (int64_t x = 0; x < width; ++x)
                    if (wordAt(x, y) >> 24 < 255) {
                        // The break leaves only this row; the changed colour type is what ends the
                        // outer loop.
                        colourType = 6;
                        break;
                    }
            break;
        case PngCanvas::Kind::kOpaque:
            break;
        default:
            return false;
    }
    const uint32_t bpp = colourType == 6 ? 4 : 3;
    const uint32_t rowBytes = uint32_t(width) * bpp;

    // The checks of size, lock and bitmap kind all come before begin(), so those refusals leave
    // the sink untouched.
    if (!sink.begin() || !sink.write(kPngSignature, sizeof kPngSignature)) return false;
    uint8_t header[13];
    putBigEndian32(header, uint32_t(width));
    putBigEndian32(header + 4, uint32_t(height));
    header[8] = 8;
    header[9] = colourType;
    // Compression method, filter method and interlacing, all 0.
    header[10] = header[11] = header[12] = 0;
    if (!writePngChunk("IHDR", header, sizeof header, sink)) return false;

    IdatWriter idat{sink, {}, nullptr};
    if (deflateInit2(&idat.deflater.stream, fast ? 1 : 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    idat.deflater.ready = true;
    // Large enough that the sink and the CRC see few pieces of a big picture.
    idat.outSize = std::max<uint32_t>(2 * (rowBytes + 1), 1 << 16);
    idat.out.reset(new uint8_t[idat.outSize]);
    idat.deflater.stream.next_out = idat.out.get();
    idat.deflater.stream.avail_out = idat.outSize;

    // Where the chunk's length field lies, to be patched once the deflated size is known.
    const uint64_t idatStart = sink.tell();
    static constexpr uint8_t kIdatHead[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    if (!sink.write(kIdatHead, sizeof kIdatHead)) return false;
    idat.crc = pngCrc(0, kIdatHead + 4, 4);

    // The previous and current unfiltered rows, and one candidate for each filter,
    // each after its filter type byte.
    const size_t line = size_t(rowBytes) + 1;
    // The zero fill matters twice: the first row needs a zero row above it, and the filter byte of
    // `previous` and `current` is never written later, so either buffer is already a valid line of
    // filter type 0.
    const std::unique_ptr<uint8_t[]> rows(new uint8_t[line * 6]());
    uint8_t* previous = rows.get();
    uint8_t* current = previous + line;
    uint8_t* candidates[5] = {current, current + line, current + 2 * line, current + 3 * line,
                              current + 4 * line};
    for (uint8_t filter = 1; filter <= 4; ++filter) candidates[filter][0] = filter;

    const uint8_t* unpremultiply = unpremultiplyTable();
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* out = current + 1;
        const uint8_t* from = first + y * stride;
        if (colourType == 6) {
            // Bytes R, G, B, A in order, one store a pixel; alpha 0 and 255 keep their
            // channels, so an opaque pixel only has its bytes swapped.
            for (int64_t x = 0; x < width; ++x, from += 4, out += 4) {
                uint32_t word;
                std::memcpy(&word, from, 4);
                const uint32_t a = word >> 24;
                uint32_t rgba;
                if (a == 255) {
                    rgba = (word >> 16 & 0xFF) | (word & 0xFF00) | (word & 0xFF) << 16 | 0xFF000000u;
                } else {
                    const uint8_t* straight = unpremultiply + a * 256;
                    rgba = uint32_t(straight[word >> 16 & 0xFF]) | uint32_t(straight[word >> 8 & 0xFF]) << 8 |
                           uint32_t(straight[word & 0xFF]) << 16 | a << 24;
                }
                if constexpr (std::endian::native == std::endian::big) rgba = __builtin_bswap32(rgba);
                std::memcpy(out, &rgba, 4);
            }
        } else {
            for (int64_t x = 0; x < width; ++x, from += 4, out += 3) {
                uint32_t word;
                std::memcpy(&word, from, 4);
                out[0] = uint8_t(word >> 16), out[1] = uint8_t(word >> 8), out[2] = uint8_t(word);
            }
        }
        const uint8_t* chosen = current;
        if (!fast) {
            const uint8_t* row = current + 1;
            const uint8_t* up = previous + 1;
            uint8_t* sub = candidates[1] + 1;
            uint8_t* upf = candidates[2] + 1;
            uint8_t* average = candidates[3] + 1;
            uint8_t* paeth = candidates[4] + 1;
            for (uint32_t i = 0; i < rowBytes; ++i) {
                // Neighbours are taken one pixel back, not one byte, and count as 0 before the
                // first pixel: in RGB, byte 3 is predicted from byte 0.
                const int left = i >= bpp ? row[i - bpp] : 0, above = up[i],
                          corner = i >= bpp ? up[i - bpp] : 0;
                // Differences wrap modulo 256: 5 - 250 is stored as 11, and 250 + 11 wraps back to
                // 5 when read.
                sub[i] = uint8_t(row[i] - left);
                upf[i] = uint8_t(row[i] - above);
                average[i] = uint8_t(row[i] - ((left + above) >> 1));
                paeth[i] = uint8_t(row[i] - paethPredictor(left, above, corner));
            }
            uint32_t best = signedSum(row, rowBytes);
            for (int filter = 1; filter <= 4; ++filter) {
                const uint32_t sum = signedSum(candidates[filter] + 1, rowBytes);
                // The strict comparison keeps the lowest filter number on a tie, so an unfiltered
                // row wins over an equal filtered one.
                if (sum < best) {
                    best = sum;
                    chosen = candidates[filter];
                }
            }
        }
        if (!idat.feed(chosen, uint32_t(line))) return false;
        // This row becomes the one above the next, and the older buffer is overwritten. It must
        // follow feed(), which may still be reading `current`.
        std::swap(previous, current);
        candidates[0] = current;
    }
    // The rows are all copied out by now, so the canvas need not stay locked while the stream is
    // finished.
    lock.release();
    if (!idat.end()) return false;

    const uint64_t total = idat.deflater.stream.total_out;
    if (total > kMaxChunkLength) return false;
    // The end is noted before seeking back, so that the CRC lands after the data and not after the
    // patched length.
    const uint64_t end = sink.tell();
    uint8_t field[8];
    putBigEndian32(field, uint32_t(total));
    std::memcpy(field + 4, "IDAT", 4);
    sink.seek(idatStart);
    if (!sink.write(field, sizeof field)) return false;
    sink.seek(end);
    putBigEndian32(field, idat.crc);
    if (!sink.write(field, 4)) return false;
    if (!writePngChunk("IEND", nullptr, 0, sink)) return false;
    return sink.finish();
}

}  // namespace codecs::png
