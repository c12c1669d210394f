#pragma once

// The small records that many tags share: colours, rectangles, matrices and
// colour transforms. Every bit field is written with the fewest bits that
// hold its values, so a record of zeros is as short as the format allows.

#include <cstdint>

#include "tools/swf/ByteWriter.h"

namespace swfwriter {

struct Rgba {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const Rgba&) const = default;
};

// In twips.
struct Rect {
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    bool operator==(const Rect&) const = default;
};

// x' = a x + c y + tx, y' = b x + d y + ty; a, b, c, d in 16.16, the
// translation in twips. The scale part is written when a or d is not 1, the
// rotate part when b or c is not 0.
struct Matrix {
    int32_t a = 0x10000, b = 0, c = 0, d = 0x10000;
    int32_t tx = 0, ty = 0;
    bool hasScale() const { return a != 0x10000 || d != 0x10000; }
    bool hasRotate() const { return b != 0 || c != 0; }
    bool operator==(const Matrix&) const = default;
};

// Multipliers in 8.8 (256 is 1.0), offsets added after; index 0 red, 1 green,
// 2 blue, 3 alpha. The multiply terms are written when any multiplier is not
// 256, the add terms when any offset is not 0; a record without alpha writes
// only the first three of each.
struct ColorTransform {
    int32_t multiply[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
    bool hasMultiply(bool withAlpha) const;
    bool hasAdd(bool withAlpha) const;
    bool operator==(const ColorTransform&) const = default;
};

void writeRgb(ByteWriter& out, const Rgba& color);
void writeRgba(ByteWriter& out, const Rgba& color);
void writeRect(ByteWriter& out, const Rect& rect);
void writeMatrix(ByteWriter& out, const Matrix& matrix);
void writeColorTransform(ByteWriter& out, const ColorTransform& transform, bool withAlpha);

}  // namespace swfwriter
