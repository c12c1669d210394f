/*
 * Writes the shared records as bit fields through a ByteWriter. Each record first finds one bit
 * count wide enough for a group of values, writes that count, then the values, since a reader
 * needs the count to find where they end. Records with bit fields start and finish on a byte
 * boundary.
 */
#include "tools/swf/Records.h"

#include <stdexcept>

namespace swfwriter {

namespace {

bool anyTermDiffers(const int32_t (&terms)[4], int32_t identity, bool withAlpha) {
    for (int channel = 0; channel < (withAlpha ? 4 : 3); ++channel)
        if (terms[channel] != identity) return true;
    return false;
}

// A matrix part: its bit count in UB[5], then its two values in that many bits.
void writeMatrixPart(ByteWriter& out, int32_t first, int32_t second) {
    int bits = signedBitsFor({first, second});
    out.unsignedBits(bits, 5);
    out.signedBits(first, bits);
    out.signedBits(second, bits);
}

}  // namespace

bool ColorTransform::hasMultiply(bool withAlpha) const {
    return anyTermDiffers(multiply, 256, withAlpha);
}
bool ColorTransform::hasAdd(bool withAlpha) const {
    return anyTermDiffers(add, 0, withAlpha);
}

void writeRgb(ByteWriter& out, const Rgba& color) {
    out.u8(color.red);
    out.u8(color.green);
    out.u8(color.blue);
}

void writeRgba(ByteWriter& out, const Rgba& color) {
    writeRgb(out, color);
    out.u8(color.alpha);
}

void writeRect(ByteWriter& out, const Rect& rect) {
    int bits = signedBitsFor({rect.xmin, rect.xmax, rect.ymin, rect.ymax});
    out.alignToByte();
    out.unsignedBits(bits, 5);
    for (int32_t side : {rect.xmin, rect.xmax, rect.ymin, rect.ymax}) out.signedBits(side, bits);
    out.alignToByte();
}

// Scale and rotate parts are each announced by one flag bit and left out when they are identity.
// The translation has no flag, so its bit count is written even for zeros. Order matters: a, d,
// then b, c, then tx, ty.
void writeMatrix(ByteWriter& out, const Matrix& matrix) {
    out.alignToByte();
    out.bit(matrix.hasScale());
    if (matrix.hasScale()) writeMatrixPart(out, matrix.a, matrix.d);
    out.bit(matrix.hasRotate());
    if (matrix.hasRotate()) writeMatrixPart(out, matrix.b, matrix.c);
    writeMatrixPart(out, matrix.tx, matrix.ty);
    out.alignToByte();
}

// All terms of both groups share one bit count in four bits, hence the limit of 15. The add flag
// comes before the multiply flag, yet the multiply terms come before the add terms. The width
// ignores groups that will not be written.
void writeColorTransform(ByteWriter& out, const ColorTransform& transform, bool withAlpha) {
    int channels = withAlpha ? 4 : 3;
    bool hasAdd = transform.hasAdd(withAlpha), hasMultiply = transform.hasMultiply(withAlpha);
    int bits = 0;
    for (int channel = 0; channel < channels; ++channel) {
        if (hasMultiply) bits = std::max(bits, signedBitsFor(transform.multiply[channel]));
        if (hasAdd) bits = std::max(bits, signedBitsFor(transform.add[channel]));
    }
    if (bits > 15) throw std::invalid_argument("a colour transform term needs more than 15 bits");
    out.alignToByte();
    out.bit(hasAdd);
    out.bit(hasMultiply);
    out.unsignedBits(bits, 4);
    if (hasMultiply)
        for (int channel = 0; channel < channels; ++channel)
            out.signedBits(transform.multiply[channel], bits);
    if (hasAdd)
        for (int channel = 0; channel < channels; ++channel) out.signedBits(transform.add[channel], bits);
    out.alignToByte();
}

}  // namespace swfwriter
