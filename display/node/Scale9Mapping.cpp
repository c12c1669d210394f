/*
 * Builds and applies the piecewise mapping that stretches an object's content around its scale-9
 * grid. The SObject methods at the end choose which grid applies and fill a mapping in storage the
 * caller owns; the pointer they return is that storage, or null when the object is drawn without a
 * grid. Filling runs init() first, then compute(), which sets only the grid and the cells. Points
 * then pass through toGridMatrix, one cell matrix and objectMatrix, while lengths skip the cells.
 */
#include "display/node/Scale9Mapping.h"

#include <cmath>
#include <cstdlib>

#include "display/node/SObject.h"
#include "display/node/SObjectTransform3D.h"
#include "display/swf/SCharacter.h"
#include "player/core/CorePlayer.h"

namespace coreplayer {

using Zunder::MATRIX;
using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

// round(numerator / denominator × 65536), halves away from zero, saturated at int32.
int64_t roundedFraction16(int64_t numerator, int64_t denominator) {
    // Shifting by 17 keeps one bit below the 16.16 result for rounding: 2/3 gives 87381, then
    // (87381 + 1) >> 1 = 43691. Negative values are negated around the shift so that they round
    // the same way.
    const int64_t twice = (numerator << 17) / denominator;
    const int64_t rounded = twice >= 0 ? (twice + 1) >> 1 : -((-twice + 1) >> 1);
    return rounded > INT32_MAX ? INT32_MAX : rounded < INT32_MIN ? INT32_MIN : rounded;
}

// The inner columns (or rows) of the scaled box from its ends and the two margins,
// shrunk in proportion when the corners would meet.
void innerEdges(int32_t first, int32_t last, int32_t low, int32_t high, int32_t& inner1, int32_t& inner2) {
    inner1 = first + low;
    inner2 = last - high;
    if (inner1 < inner2) return;
    // The 1 added to the margins keeps the divisor above their sum, so the shrunk corners fit. For
    // a box from 0 to 100 with margins 80 and 60, k is 46479 (about 0.709), the corners become 57
    // and 43, and both inner edges land on 57, leaving a centre of no width.
    const int64_t k = roundedFraction16(int64_t(last) - first, int64_t(low) + high + 1);
    inner1 = int32_t(first + ((k * low + 32768) >> 16));
    inner2 = int32_t(last - ((k * high + 32768) >> 16));
}

}  // namespace

// Must run before compute(), which never sets objectMatrix or toGridMatrix and leaves the cells as
// they are when it returns false.
void Scale9Mapping::init(Scale9Mapping& mapping, const Zunder::ContentVersionSource* player,
                         const MATRIX& m) {
    mapping.grid.setEmpty();
    for (MATRIX& cell : mapping.cellMatrices) cell.setIdentity(player);
    mapping.toGridMatrix.setIdentity(player);
    mapping.objectMatrix = m;
}

bool Scale9Mapping::compute(Scale9Mapping& mapping, SObject& object, const MATRIX& m, const SRECT& grid) {
    mapping.grid = grid;
    if (grid.xmin >= grid.xmax || grid.ymin >= grid.ymax) return false;
    const MATRIX& local = object.matrix;
    if (!local.isPositiveScaleOnly()) return false;
    SRECT bounds;
    bounds.setEmpty();
    object.getScale9Bounds(bounds);
    if (bounds.isEmpty()) return false;
    MATRIX scale = gridScaleOf(object);
    // Dropping the skew terms keeps the scaled box parallel to the axes. The translation stays, so
    // the cells map into the parent's space and already include the object's position.
    scale.setB(0);
    scale.setC(0);
    const int32_t left = grid.xmin - bounds.xmin, right = bounds.xmax - grid.xmax;
    const int32_t top = grid.ymin - bounds.ymin, bottom = bounds.ymax - grid.ymax;
    // With margins of at least one twip and a grid that has area, each of the nine source cells
    // has a width and a height above zero.
    if (left < 1 || right < 1 || top < 1 || bottom < 1) return false;
    SPOINT p0, p3;
    scale.transformPoint(SPOINT{bounds.xmin, bounds.ymin}, p0);
    scale.transformPoint(SPOINT{bounds.xmax, bounds.ymax}, p3);
    int32_t xs[4] = {p0.x, 0, 0, p3.x}, ys[4] = {p0.y, 0, 0, p3.y};
    // The margins are passed unscaled, which is what keeps the corners at their own size. With
    // bounds 0 to 1000, a grid from 200 to 800 and a scale of 2, the box is 0 to 2000 and the
    // inner edges are 200 and 1800, so the centre grows from 600 to 1600.
    innerEdges(p0.x, p3.x, left, right, xs[1], xs[2]);
    innerEdges(p0.y, p3.y, top, bottom, ys[1], ys[2]);
    const int32_t sourceXs[4] = {bounds.xmin, grid.xmin, grid.xmax, bounds.xmax};
    const int32_t sourceYs[4] = {bounds.ymin, grid.ymin, grid.ymax, bounds.ymax};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            SRECT source, destination;
            source.xmin = sourceXs[column], source.xmax = sourceXs[column + 1];
            source.ymin = sourceYs[row], source.ymax = sourceYs[row + 1];
            destination.xmin = xs[column], destination.xmax = xs[column + 1];
            destination.ymin = ys[row], destination.ymax = ys[row + 1];
            // This index must agree with the one classify() returns.
            mapping.cellMatrices[3 * row + column].setRectMapping(source, destination, object.player);
        }
    }
    return true;
}

MATRIX Scale9Mapping::gridScaleOf(const SObject& object) {
    MATRIX scale = object.matrix;
    if (SObjectTransform3D* transform = object.transform3D) {
        // The object is const, but decompose() may still refresh the cache of the transform it
        // points to.
        const bool decomposed = transform->decompose();
        scale.setA(decomposed ? transform->scaleX : 1.0);
        scale.setD(decomposed ? transform->scaleY : 1.0);
    }
    return scale;
}

// Points beyond the content box fall in the outer cells too, so those matrices simply extend
// outwards. With a grid from 200 to 800 both ways, (200, 500) is column 0, row 1, hence cell 3.
int Scale9Mapping::classify(SPOINT p) const {
    const int column = p.x <= grid.xmin ? 0 : p.x >= grid.xmax ? 2 : 1;
    const int row = p.y <= grid.ymin ? 0 : p.y >= grid.ymax ? 2 : 1;
    return row * 3 + column;
}

void Scale9Mapping::mapPoint(SPOINT in, SPOINT& out) const {
    SPOINT inGrid, inParent;
    toGridMatrix.transformPoint(in, inGrid);
    cellMatrices[classify(inGrid)].transformPoint(inGrid, inParent);
    objectMatrix.transformPoint(inParent, out);
}

const MATRIX& Scale9Mapping::cellMatrixForFloatPoint(Zunder::FloatPoint p) const {
    // Rounding serves only to pick the cell; the caller transforms the unrounded point. An x of
    // 200.4 with a grid line at 200 therefore counts as on the line and uses the outer cell.
    return cellMatrices[classify(SPOINT{int32_t(std::lrintf(p.x)), int32_t(std::lrintf(p.y))})];
}

void Scale9Mapping::mapFloatPoint(Zunder::FloatPoint in, Zunder::FloatPoint& out) const {
    Zunder::FloatPoint inGrid, inParent;
    toGridMatrix.transformFloatPoint(in, inGrid);
    cellMatrixForFloatPoint(inGrid).transformFloatPoint(inGrid, inParent);
    objectMatrix.transformFloatPoint(inParent, out);
}

void Scale9Mapping::mapRect(const SRECT& in, SRECT& out) const {
    out.setEmpty();
    // All four corners are needed because objectMatrix may rotate the box, and then two opposite
    // corners would not bound it.
    for (const SPOINT corner : {SPOINT{in.xmin, in.ymin}, SPOINT{in.xmin, in.ymax}, SPOINT{in.xmax, in.ymin},
                                SPOINT{in.xmax, in.ymax}}) {
        SPOINT mapped;
        mapPoint(corner, mapped);
        SRECT::includePoint(out, mapped);
    }
}

void Scale9Mapping::mapRectCorners(const SRECT& in, SPOINT& topLeft, SPOINT& topRight,
                                   SPOINT& bottomLeft) const {
    mapPoint(SPOINT{in.xmin, in.ymin}, topLeft);
    mapPoint(SPOINT{in.xmax, in.ymin}, topRight);
    mapPoint(SPOINT{in.xmin, in.ymax}, bottomLeft);
}

// Leaving the cells out gives a line the same width in whichever cell it runs.
MATRIX Scale9Mapping::lineMatrix() const {
    MATRIX shape = toGridMatrix, outer = objectMatrix, both;
    MATRIX::concat(shape, outer, both);
    return both;
}

int32_t Scale9Mapping::transformLength(int32_t length) const {
    return lineMatrix().transformLength(length);
}

// Step by step: the object's own grid when it applies, else the grid of the object it
// is a shape child of, through its own matrix first.
Scale9Mapping* SObject::getScale9Mapping(const MATRIX& m, Scale9Mapping& storage,
                                         const Scale9Mapping* inherited) {
    const bool shapeKind =
        characterType == int32_t(CharacterType::Shape) || characterType == int32_t(CharacterType::MorphShape);
    if (!shapeKind) inherited = nullptr;
    if (!aux().scale9Grid.isEmpty()) {
        Scale9Mapping::init(storage, player, m);
        if (Scale9Mapping::compute(storage, *this, m, aux().scale9Grid)) return &storage;
        if (!inherited) return nullptr;
        storage = *inherited;
        return &storage;
    }
    if (!inherited) return nullptr;
    storage = *inherited;
    MATRIX own = matrix, outer = inherited->toGridMatrix;
    // The shape's own matrix comes first, taking its points into the grid object's space, where
    // the cells are chosen. The grid, cells and objectMatrix stay those of the inherited mapping.
    MATRIX::concat(own, outer, storage.toGridMatrix);
    return &storage;
}

Scale9Mapping* SObject::getScale9MappingWithin(const MATRIX& ownToDevice, Scale9Mapping& storage) {
    if (aux().scale9Grid.isEmpty()) return nullptr;
    MATRIX toParent;
    // The cells already contain the object's scale, so it has to be taken out of `ownToDevice` or
    // it would count twice. The inverse leads from the parent's space to the object's own: with an
    // object scale of 2 and a total of 6, the parent level is 0.5 × 6 = 3. A scale that cannot be
    // inverted gives no mapping.
    if (!Scale9Mapping::gridScaleOf(*this).invert(toParent, player)) return nullptr;
    MATRIX parentLevel, own = ownToDevice;
    MATRIX::concat(toParent, own, parentLevel);
    return getScale9Mapping(parentLevel, storage, nullptr);
}

// Only a shape or morph shape takes its parent's grid; the parent's mapping is built from
// the matrix of the parent's own parents, as the walk from the stage would build it.
const Scale9Mapping* SObject::getInheritedScale9Mapping(Scale9Mapping& storage) {
    const bool shapeKind =
        characterType == int32_t(CharacterType::Shape) || characterType == int32_t(CharacterType::MorphShape);
    if (!shapeKind || !parent || parent->aux().scale9Grid.isEmpty()) return nullptr;
    RenderContext above;
    if (!parent->getConcatenatedContext(above, false)) return nullptr;
    // Passing null means that only the parent's own grid counts; a grid further up is not handed
    // down.
    return parent->getScale9Mapping(above.matrix, storage, nullptr);
}

}  // namespace coreplayer
