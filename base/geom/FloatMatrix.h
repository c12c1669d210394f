#pragma once
// A point, and a 2x3 affine matrix in single-precision floats, translation included:
// maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty). The scratch form of triangle
// mappings and of a MATRIX read as floats; the point is also where the mesh builder's
// curve evaluations and edge crossings land.

namespace Zunder {

struct FloatPoint {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const FloatPoint&) const = default;
};

struct FloatMatrix {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    // A singular matrix inverts to the identity.
    void invert(FloatMatrix& out) const;
    // The matrix that maps p to m2(m1(p)).
    static FloatMatrix concat(const FloatMatrix& m1, const FloatMatrix& m2);
};

static_assert(sizeof(FloatMatrix) == 24);

}  // namespace Zunder
