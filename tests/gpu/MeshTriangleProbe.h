#pragma once
// How many of a fill path's triangles hold a point strictly inside: the mesh-side half
// of the tests that compare tessellated fills with cairo's fill test.

#include <cstddef>

#include "render/gpu/tess/FillPath.h"
#include "render/gpu/tess/ShapeMesh.h"

namespace gputest {

inline double meshProbeCross(double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

inline int trianglesHolding(const render::ShapeMesh& mesh, const render::FillPath& path, double px,
                            double py) {
    int count = 0;
    for (size_t i = 0; i + 3 <= path.triangles.size(); i += 3) {
        double v[6];
        for (int k = 0; k < 3; ++k) {
            v[2 * k] = mesh.vertices.at(2 * size_t{path.triangles[i + k]});
            v[2 * k + 1] = mesh.vertices.at(2 * size_t{path.triangles[i + k]} + 1);
        }
        const double d1 = meshProbeCross(v[0], v[1], v[2], v[3], px, py);
        const double d2 = meshProbeCross(v[2], v[3], v[4], v[5], px, py);
        const double d3 = meshProbeCross(v[4], v[5], v[0], v[1], px, py);
        if ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0)) ++count;
    }
    return count;
}

}  // namespace gputest
