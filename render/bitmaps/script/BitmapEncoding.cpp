/*
 * Encodes a rectangle of a canvas as PNG, JPEG or JPEG XR and puts the file into a script byte
 * array. An adapter locks the canvas and hands out the address of the rectangle's first pixel with
 * the row stride; the PNG writer drives that adapter itself, while the JPEG and JPEG XR paths lock
 * and unlock around their encoder call. PNG and JPEG output reaches the array piece by piece
 * through a sink, JPEG XR output in one write at the end.
 */
#include "render/bitmaps/script/BitmapEncoding.h"

#include <utility>
#include <vector>

#include "codecs/image/jpegxr/JxrEncoderImage.h"

#include "render/bitmaps/Canvas.h"
#include "vm/builtins/bytes/ByteArray.h"

namespace render {

namespace {

// The canvas, locked whole, from the rectangle's first pixel.
class CanvasPixels final : public codecs::png::PngCanvas {
public:
    explicit CanvasPixels(Canvas& canvas) : m_canvas(canvas) {}
    Kind kind() const override {
        switch (m_canvas.kind.get()) {
            case Canvas::kOpaque32:
                return Kind::kOpaque;
            case Canvas::kAlpha32:
                return Kind::kTransparent;
            default:
                return Kind::kOther;
        }
    }
    const uint8_t* lock(int32_t left, int32_t top, int32_t& rowBytes) override {
        if (!m_canvas.lock(nullptr, 0)) return nullptr;
        const uint8_t* first = m_canvas.getPixelAddress(left, top, &rowBytes);
        // A null result tells the caller that no lock is held, so the lock just taken is given
        // back here.
        if (!first) m_canvas.unlock(1);
        return first;
    }
    // Nothing of the pixels was changed.
    void unlock() override { m_canvas.unlock(1); }

private:
    Canvas& m_canvas;
};

}  // namespace

bool ByteArrayPngSink::write(const uint8_t* bytes, uint32_t count) {
    m_bytes.write(bytes, count);
    return true;
}

uint64_t ByteArrayPngSink::tell() {
    return m_bytes.position();
}

void ByteArrayPngSink::seek(uint64_t position) {
    m_bytes.setPosition(uint32_t(position));
}

bool ByteArrayJpegSink::write(const uint8_t* bytes, uint32_t count) noexcept {
    // After one failure every later write is refused, so the first exception is the one kept and
    // no bytes land behind a gap.
    if (m_failure) return false;
    try {
        m_bytes.write(bytes, count);
        return true;
    } catch (...) {
        m_failure = std::current_exception();
        return false;
    }
}

void ByteArrayJpegSink::rethrowFailure() {
    // The exchange empties the stored failure before throwing, so a second call does not throw it
    // again.
    if (m_failure) std::rethrow_exception(std::exchange(m_failure, nullptr));
}

bool encodeCanvasPng(Canvas& canvas, const Zunder::SRECT& rect, Quenvar::ByteArray& bytes, bool fast) {
    CanvasPixels pixels(canvas);
    ByteArrayPngSink sink(bytes);
    return codecs::png::encodePng(pixels, {rect.xmin, rect.xmax, rect.ymin, rect.ymax}, sink, fast);
}

bool encodeCanvasJpeg(Canvas& canvas, const Zunder::SRECT& rect, Quenvar::ByteArray& bytes,
                      uint32_t quality) {
    // The limit is tested on the whole canvas, not on the rectangle: a 10 x 10 piece of a canvas
    // 70000 pixels wide is refused too.
    if (canvas.width.get() > codecs::kJpegMaxEncodedSide || canvas.height.get() > codecs::kJpegMaxEncodedSide)
        return false;
    CanvasPixels pixels(canvas);
    if (pixels.kind() == codecs::png::PngCanvas::Kind::kOther) return false;
    codecs::JpegPixels rows;
    rows.first = pixels.lock(rect.xmin, rect.ymin, rows.rowBytes);
    if (!rows.first) return false;
    // The right and bottom edges are exclusive: xmin 10 and xmax 30 give 20 columns.
    rows.width = rect.xmax - rect.xmin;
    rows.height = rect.ymax - rect.ymin;
    rows.premultiplied = pixels.kind() == codecs::png::PngCanvas::Kind::kTransparent;
    ByteArrayJpegSink sink(bytes);
    const bool written = codecs::encodeJpeg(sink, rows, quality);
    pixels.unlock();
    // Must follow the unlock, because the adapter has no destructor that would release the canvas
    // when this throws.
    sink.rethrowFailure();
    return written;
}

bool encodeCanvasJpegXr(Canvas& canvas, const Zunder::SRECT& rect, Quenvar::ByteArray& bytes,
                        uint32_t internalFormat, uint32_t quantization, uint32_t trimFlexBits) {
    CanvasPixels pixels(canvas);
    const auto kind = pixels.kind();
    if (kind == codecs::png::PngCanvas::Kind::kOther) return false;
    codecs::jpegxr::JxrEncodeSettings settings;
    int32_t rowBytes = 0;
    settings.pixels = pixels.lock(rect.xmin, rect.ymin, rowBytes);
    if (!settings.pixels) return false;
    settings.rowBytes = rowBytes;
    settings.width = uint32_t(rect.xmax - rect.xmin);
    settings.height = uint32_t(rect.ymax - rect.ymin);
    settings.alpha = settings.premultiplied = kind == codecs::png::PngCanvas::Kind::kTransparent;
    settings.internalFormat = internalFormat;
    settings.quantization = quantization;
    // For an opaque canvas 20 becomes 15 and 7 stays 7.
    settings.trimFlexbits = settings.alpha ? 0 : (trimFlexBits > 15 ? 15 : trimFlexBits);
    // The file is collected in memory first, so a failed encode leaves the array and its position
    // untouched.
    std::vector<uint8_t> file;
    const bool encoded = codecs::jpegxr::encodeJxrFile(settings, file) == 0;
    pixels.unlock();
    if (encoded) bytes.write(file.data(), uint32_t(file.size()));
    return encoded;
}

}  // namespace render
