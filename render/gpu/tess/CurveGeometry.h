#pragma once
// Geometry of one `ShapeEdge`: straightness, orientation, monotone splits, the y at an
// x, evaluation, flattening and the intersections of two edges. All are pure functions.
//
// Notation: P0 = (x0, y0) and P1 = (x1, y1) are the anchors, Pc = (cx, cy) the control;
// B(t) = (1 - t)²·P0 + 2t(1 - t)·Pc + t²·P1. Split parameters are unsigned 16.16 fixed
// point in (0, 1), that is 1 to 65,535. Every difference of two coordinates is formed
// in 64 bits (products of two such differences in 128), so any pair of 32-bit twip
// coordinates gives an exact result. The halving searches of `yAtX` and its siblings
// stop after `kMaxHalvings` steps; a monotone curve narrows by at least a quarter per
// step, so 32-bit coordinates reach an exact hit well within that.

#include <cstdint>

#include "base/geom/FloatMatrix.h"
#include "render/gpu/tess/ShapeEdge.h"

namespace render {

constexpr int kMaxHalvings = 128;
// Flattening depth of the mesh, and the most points one edge flattens to at that depth.
constexpr int kFlattenDepth = 7;
constexpr int kMaxFlattenedPoints = 2 + 2 * ((1 << kFlattenDepth) - 1);

using Zunder::FloatPoint;

// True when the control is the truncated midpoint of the anchors, equals an anchor, or
// lies on the closed segment P0-P1.
bool isStraight(const ShapeEdge& edge);

// Swaps the anchors when x0 > x1, or x0 = x1 and y0 > y1, toggling the reversed and
// right-to-left bits together.
void orient(ShapeEdge& edge);

// De Casteljau split at `t` (16.16): `edge` keeps P0 up to the split point and `second`
// receives the rest, each with its straight bit recomputed and the subpath marks kept on
// the piece holding the drawing-order start and end.
void splitAt(ShapeEdge& edge, uint32_t t, ShapeEdge& second);

// Split at the parameter where dx/dt (dy/dt) is zero. False when that parameter is not
// inside (0, 1); the edge's control is then moved onto an anchor (the x split also marks
// the edge straight).
bool splitAtXExtreme(ShapeEdge& edge, ShapeEdge& second);
bool splitAtYExtreme(ShapeEdge& edge, ShapeEdge& second);

int32_t yAtX(const ShapeEdge& edge, int32_t x);
float yAtXFloat(const ShapeEdge& edge, int32_t x);

struct YAndDirection {
    int32_t y = 0;
    int64_t dx = 0, dy = 0;
};
// The y at `x` and the edge's direction there (not normalised).
YAndDirection yAndDirectionAtX(const ShapeEdge& edge, int32_t x);

// B(t) of a curve; the point between the anchors at t for a straight edge.
FloatPoint pointAt(const ShapeEdge& edge, float t);

// B(1/16) - P0, rounded down, of a curve.
void startDirection(const ShapeEdge& edge, int64_t& dx, int64_t& dy);

// Flattens the edge into (x, y) float pairs until each piece deviates by at most the
// squared tolerance (twips²) or `depth` halvings are used; returns the floats written.
// `depth` above `kFlattenDepth` is taken as `kFlattenDepth`, so `points` (and `normals`)
// need room for `kMaxFlattenedPoints` pairs.
int flatten(const ShapeEdge& edge, float* points, int depth, float squaredTolerance);
int flattenWithNormals(const ShapeEdge& edge, float* points, float* normals, int depth,
                       float squaredTolerance);

// Writes up to four crossing points of two edges; returns how many.
int intersect(const ShapeEdge& e, const ShapeEdge& f, FloatPoint out[4]);

}  // namespace render
