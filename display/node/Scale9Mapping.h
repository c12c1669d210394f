#pragma once
// The piecewise mapping of an object with a scale-9 grid: its content box cut by the
// grid into 3 × 3 cells, each with a matrix onto the matching cell of the scaled box,
// so the corners keep their size, the edges stretch one way and the centre both. A
// point goes through `toGridMatrix` (the drawn shape's space to the grid object's), the
// matrix of the cell it falls in (a point on a grid line is in the outer cell), then
// `objectMatrix` (the grid object's parent space to the device). Line widths take the
// two outer matrices only.

#include <cstdint>

#include "base/geom/ContentVersionSource.h"
#include "base/geom/FloatMatrix.h"
#include "base/geom/MATRIX.h"
#include "base/geom/SPOINT.h"
#include "base/geom/SRECT.h"

namespace coreplayer {

struct SObject;

struct Scale9Mapping {
    Zunder::SRECT grid;
    // Row-major, top row first.
    Zunder::MATRIX cellMatrices[9];
    Zunder::MATRIX objectMatrix;
    Zunder::MATRIX toGridMatrix;

    // No grid, identity cells and shape matrix, `objectMatrix` = `m`.
    static void init(Scale9Mapping& mapping, const Zunder::ContentVersionSource* player,
                     const Zunder::MATRIX& m);
    // The cells of `object` under `grid`; false (draw without the grid) for a grid with
    // no area, an object that is rotated, skewed or mirrored, content without bounds or
    // a grid that leaves a margin under one twip on a side. Corners that would overlap
    // shrink in proportion to the room there is.
    static bool compute(Scale9Mapping& mapping, SObject& object, const Zunder::MATRIX& m,
                        const Zunder::SRECT& grid);
    // The object's matrix as its grid scales it. An object with a 3D transform is painted
    // flat into its surface and scaled by that transform, so the transform's x and y
    // scales (1 each when it cannot be decomposed) stand for the matrix's.
    static Zunder::MATRIX gridScaleOf(const SObject& object);

    int classify(Zunder::SPOINT p) const;
    void mapPoint(Zunder::SPOINT in, Zunder::SPOINT& out) const;
    void mapFloatPoint(Zunder::FloatPoint in, Zunder::FloatPoint& out) const;
    const Zunder::MATRIX& cellMatrixForFloatPoint(Zunder::FloatPoint p) const;
    void mapRect(const Zunder::SRECT& in, Zunder::SRECT& out) const;
    void mapRectCorners(const Zunder::SRECT& in, Zunder::SPOINT& topLeft, Zunder::SPOINT& topRight,
                        Zunder::SPOINT& bottomLeft) const;
    int32_t transformLength(int32_t length) const;
    // What line widths go through: `toGridMatrix`, then `objectMatrix`.
    Zunder::MATRIX lineMatrix() const;
};

}  // namespace coreplayer
