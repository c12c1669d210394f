#pragma once
// The base of every bitmap filter: a plain heap object linked into the filter list of
// the display object (or script object) that owns it. A filter holds its kind's
// parameters; filters built from movie records are read by a SWF record reader (any
// parser with the movie reader's primitives), so this folder needs nothing of the
// player: what drawing needs of it (temporary surfaces, workers, the movie's version)
// comes in a `FilterEnvironment`.
//
// Rectangles are pixel SRECTs, half-open on the max sides. A filter grows an input
// rectangle by its margins (`generateFilterRect`) and draws the source rectangle into
// the destination area: the destination rectangle given moved right and down by the
// kind's leading margins (the amounts `generateFilterRect` moves the left and top
// sides out by), so the caller passes the out rectangle of `generateFilterRect`.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "base/geom/SRECT.h"
#include "render/soft/surfaces/PixelBlocks.h"

namespace render {

class BitmapDataHost;
class Canvas;

// How far the kinds' distances (blur, offset, displacement) are scaled before margins
// are computed.
struct FilterScale {
    double x = 1.0;
    double y = 1.0;
};

// What drawing a filter needs of its owner. Without `surfaces` no temporary surface
// can be made, and the strategies that need one fail.
struct FilterEnvironment {
    BitmapDataHost* surfaces = nullptr;
    PixelBandWorkers workers;
    int32_t swfVersion = 10;
};

// The blur reach factor of a quality (0..15): not the number of passes.
float filterQualityFactor(int32_t quality);

// A copy of the whole canvas made through the environment's surfaces, for a filter whose
// source is also its destination; null when the size is refused or the surface cannot
// be made.
std::unique_ptr<Canvas> copyOfCanvas(const FilterEnvironment& environment, Canvas& canvas);

// A destination area of more than this many pixels is split across workers.
constexpr int64_t kMaxSingleThreadFilterPixels = 4000;

class BitmapFilter {
public:
    // The filter types, numbered as the SWF filter ids.
    enum Type : int32_t {
        kDropShadow = 0,
        kBlur = 1,
        kGlow = 2,
        kBevel = 3,
        kGradientGlow = 4,
        kConvolution = 5,
        kColorMatrix = 6,
        kGradientBevel = 7,
        // No movie record has these ids.
        kDisplacementMap = 8,
        kShader = 10,
    };

    virtual ~BitmapFilter() = default;
    // The kind byte a legacy script object of the filter's class carries.
    virtual int32_t getLegacyObjectKind() const = 0;
    virtual int32_t getFilterType() const = 0;
    // `out` = `in` grown by the kind's margins, each times `unit`.
    virtual void generateFilterRect(const Zunder::SRECT& bounds, const Zunder::SRECT& in, Zunder::SRECT& out,
                                    int32_t unit, const FilterScale& scale) const = 0;
    // Filters `sourceRect` of `source` into the destination area of `destination`.
    // False for missing canvases, unsupported kinds, failed locks or surfaces.
    virtual bool applyFilter(const FilterEnvironment& environment, Canvas* source,
                             const Zunder::SRECT& sourceRect, Canvas* destination,
                             const Zunder::SRECT& destinationRect, const Zunder::SRECT& sourceBounds,
                             const FilterScale& scale) const = 0;
    // How far right and down `applyFilter` moves the destination rectangle it is given.
    virtual Zunder::SPOINT leadingMargins(const FilterScale& scale) const = 0;
    // The per-pixel core over one band of rows, on the calling thread or a worker.
    virtual bool applyFilterBand(Canvas* source, const Zunder::SRECT& sourceBand, Canvas* destination,
                                 const Zunder::SRECT& destinationBand, const Zunder::SRECT& sourceBounds,
                                 const FilterScale& scale) const = 0;
    virtual const char* getClassName() const = 0;
    // A new filter of the same kind with equal parameters, in no list.
    virtual BitmapFilter* clone() const = 0;
    // True when the types agree and every parameter of the kind is equal.
    virtual bool equals(const BitmapFilter& other) const = 0;

    BitmapFilter* nextFilter = nullptr;
    BitmapFilter* previousFilter = nullptr;
    uint8_t status = 0;
};

// Runs `rows` over the rows 0 .. height - 1 of an area `width` pixels wide, cut into
// bands [first, last): above 4000 pixels (or always with `anySize`) on workers too, the
// last band, with the remainder rows, on the caller. Every band must write only its own
// rows. Answers whether every band did.
bool runRowBands(const PixelBandWorkers& workers, int32_t height, int64_t width, bool useWorkers,
                 bool anySize, const std::function<bool(int32_t first, int32_t last)>& rows);

// Runs `filter`'s band core over `destinationArea` (the source band keeps its rows in
// step): above 4000 pixels (or always with `anySize`) on workers too, the last band,
// with the remainder rows, on the caller. The canvases are locked over the source
// rectangle and the destination area first; false when a lock fails.
bool runFilterBands(const BitmapFilter& filter, const PixelBandWorkers& workers, Canvas* source,
                    const Zunder::SRECT& sourceRect, Canvas* destination,
                    const Zunder::SRECT& destinationArea, const Zunder::SRECT& sourceBounds,
                    const FilterScale& scale, bool useWorkers, bool anySize);

// `out` = `in` grown by `dx` on the left and right and `dy` at the top and bottom, the
// sides held inside the int32 range; an empty `in` stays empty.
void growFilterRect(const Zunder::SRECT& in, Zunder::SRECT& out, int64_t dx, int64_t dy);

// `rect` moved by (dx, dy) into `out`; false (and `out` untouched) when a side would
// leave the int32 range, so far-off rectangles are refused instead of wrapping round.
bool moveFilterRect(const Zunder::SRECT& rect, int64_t dx, int64_t dy, Zunder::SRECT& out);

// A canvas of kind 1 (opaque) or 2 (premultiplied), the two kinds filters draw.
bool isFilterKind(const Canvas* canvas);

// The value types of SWF filter records, read with a movie parser.
namespace filterrecord {

// A 16.16 fixed-point value.
template <class Parser>
double readFixed(Parser& parser) {
    return static_cast<int32_t>(parser.getDWord()) / 65536.0;
}

// An IEEE single stored little-endian.
template <class Parser>
float readFloat(Parser& parser) {
    uint32_t bits = parser.getDWord();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Blur amounts from movie records are only limited above.
inline double limitBlur(double blur) {
    return blur > 255 ? 255 : blur;
}

}  // namespace filterrecord

}  // namespace render
