#pragma once
// Reading a drawing back as data: the fill and line styles a drawn object paints with
// and the outlines each paints, gathered into four arrays that Graphics.readGraphicsData
// turns into graphics data objects. The outlines are those the drawing paints: an open
// fill is closed back to its subpath's start, cubic curves come as the quadratics the
// rasterizer gets, triangles as their three sides, and a stroke as the centre line of
// its segments under a style with the line's width.
//
// The arrays: one style record and one matrix (the object's concatenated matrix) per
// style met, in painting order; points in twips, where a pair whose x is
// `kStyleMarker` starts a style and the pair after it holds (winding, line width in
// twips), winding 1 even-odd and 2 non-zero, width 0 for a fill; and segment codes, 1
// move (one point), 2 line (one point), 3 quadratic curve (control and anchor).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/geom/ColorTransform.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SPOINT.h"
#include "render/soft/fills/RColor.h"

namespace render {
class BitmapDataCore;
}  // namespace render

namespace coreplayer {

struct SCharacter;
struct SObject;

struct CollectedStyle {
    enum Kind : uint8_t { kSolid = 0, kBitmap = 1, kGradient = 2 };
    static constexpr uint8_t kLinearShape = 0x10;
    static constexpr uint8_t kLinearRgb = 0x1, kReflect = 0x4, kRepeat = 0x8;

    uint8_t kind = kSolid;
    // A solid colour, premultiplied.
    uint8_t alpha = 0, red = 0, green = 0, blue = 0;
    // A bitmap fill's bitmap (bitmap pixels to twips through `fillMatrix`): a script
    // bitmap, or the library bitmap a timeline shape fills with.
    std::shared_ptr<render::BitmapDataCore> bitmap;
    SCharacter* libraryBitmap = nullptr;
    // A gradient's square to twips, or the bitmap's pixels to twips.
    Zunder::MATRIX fillMatrix;
    uint8_t gradientShape = kLinearShape;
    render::GradientRecord stops;
    uint8_t gradientFlags = 0;
    // The focal point ratio times 255.
    int16_t focal = 0;
};

struct CollectedGraphics {
    static constexpr int32_t kStyleMarker = 0x7FFFFFF;
    static constexpr int32_t kMove = 1, kLine = 2, kCurve = 3;

    std::vector<CollectedStyle> styles;
    std::vector<Zunder::MATRIX> matrices;
    std::vector<Zunder::SPOINT> points;
    std::vector<int32_t> commands;
};

// Appends the drawing of `object`, when it is visible, mapped through `matrix` (its
// space to the reader's) with its colours through `colorTransform`: what scripts drew
// into it, or its timeline shape. With `recurse`, its children's drawings follow,
// through their own matrices and colour transforms, for each child that `mayDescend`
// allows (and their children likewise).
void collectGraphicsData(SObject& object, const Zunder::MATRIX& matrix,
                         const Zunder::ColorTransform& colorTransform, bool recurse,
                         const std::function<bool(SObject&)>& mayDescend, CollectedGraphics& out);

}  // namespace coreplayer
