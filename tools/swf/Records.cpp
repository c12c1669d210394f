#include "swf/Records.h"

#include <stdexcept>

namespace swfwriter {

bool ColorTransform::hasMultiply(bool withAlpha) const {
    for (int channel = 0; channel < (withAlpha ? 4 : 3); ++channel)
        if (multiply[channel] != 256) return true;
    return false;
}

bool ColorTransform::hasAdd(bool withAlpha) const {
    for (int channel = 0; channel < (withAlpha ? 4 : 3); ++channel)
        if (add[channel] != 0) return true;
    return false;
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

void writeMatrix(ByteWriter& out, const Matrix& matrix) {
    out.alignToByte();
    out.bit(matrix.hasScale());
    if (matrix.hasScale()) {
        int bits = signedBitsFor({matrix.a, matrix.d});
        out.unsignedBits(bits, 5);
        out.signedBits(matrix.a, bits);
        out.signedBits(matrix.d, bits);
    }
    out.bit(matrix.hasRotate());
    if (matrix.hasRotate()) {
        int bits = signedBitsFor({matrix.b, matrix.c});
        out.unsignedBits(bits, 5);
        out.signedBits(matrix.b, bits);
        out.signedBits(matrix.c, bits);
    }
    int bits = signedBitsFor({matrix.tx, matrix.ty});
    out.unsignedBits(bits, 5);
    out.signedBits(matrix.tx, bits);
    out.signedBits(matrix.ty, bits);
    out.alignToByte();
}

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
        for (int channel = 0; channel < channels; ++channel) out.signedBits(transform.multiply[channel], bits);
    if (hasAdd)
        for (int channel = 0; channel < channels; ++channel) out.signedBits(transform.add[channel], bits);
    out.alignToByte();
}

}  // namespace swfwriter
