#pragma once
// The placement of a stroke drawn under a scale-9 grid, as the stroke vertex program
// draws it: a point goes through the grid's shape matrix, the matrix of the cell it falls
// in (found as the program finds it: on or right of a grid line is the cell right of it),
// then the grid's object matrix. So each cell has its own 2×2 part, which shapes the
// square caps and miters whose point lies in it, and a point drawn some device offset
// away from another is found through the inverse of the cell the drawn place lies in
// (the mapping is continuous, so an offset crossing a grid line lands where it should).

#include "render/gpu/tess/StrokeTessellation.h"

namespace coreplayer {
struct Scale9Mapping;
}

namespace render {

class GridStrokePlacement final : public StrokePlacement {
public:
    explicit GridStrokePlacement(const coreplayer::Scale9Mapping& mapping);

    void matrixAt(float x, float y, StrokeMatrix& matrix, StrokeMatrix& inverse) const override;
    void offsetPoint(float x, float y, float deviceX, float deviceY, float& outX, float& outY) const override;

private:
    // A matrix as six floats (a, b, c, d, tx, ty) with its inverse.
    struct Affine {
        float m[6];
        float inverse[6];
    };

    // The cell of a point of the grid object's space, and of a point of the scaled box.
    int sourceCell(float x, float y) const;
    int destinationCell(float x, float y) const;

    float m_grid[4];         // xmin, ymin, xmax, ymax
    float m_destination[4];  // the grid lines in the scaled box, same order
    Affine m_toGrid, m_object, m_cells[9];
};

}  // namespace render
