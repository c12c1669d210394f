/*
 * Maps stroke points through a scale-9 grid on the CPU. The constructor turns the mapping's
 * matrices into floats with their inverses and works out where the grid lines land in the scaled
 * box. `matrixAt` then gives the local 2×2 matrix at a point, and `offsetPoint` finds the shape
 * point that is drawn a given device offset away.
 */
#include "render/gpu/draw/GridStrokePlacement.h"

#include <cstring>

#include "display/node/Scale9Mapping.h"
#include "render/gpu/tess/MeshMatrices.h"

namespace render {

namespace {

void applyAffine(const float m[6], float x, float y, float& outX, float& outY) {
    outX = m[0] * x + m[2] * y + m[4];
    outY = m[1] * x + m[3] * y + m[5];
}

// The 2×2 part of `outer` after `inner`.
StrokeMatrix linearProduct(const float outer[6], const float inner[6]) {
    return StrokeMatrix{outer[0] * inner[0] + outer[2] * inner[1], outer[1] * inner[0] + outer[3] * inner[1],
                        outer[0] * inner[2] + outer[2] * inner[3], outer[1] * inner[2] + outer[3] * inner[3]};
}

}  // namespace

GridStrokePlacement::GridStrokePlacement(const coreplayer::Scale9Mapping& mapping) {
    auto take = [](const Zunder::MATRIX& matrix, Affine& out) {
        toFloatMatrix(matrix, out.m);
        // The inversion works in place, so the forward matrix is copied first.
        std::memcpy(out.inverse, out.m, sizeof(out.m));
        invertFloatMatrix(out.inverse);
    };
    take(mapping.toGridMatrix, m_toGrid);
    take(mapping.objectMatrix, m_object);
    for (int i = 0; i < 9; ++i) take(mapping.cellMatrices[i], m_cells[i]);
    const Zunder::SRECT& grid = mapping.grid;
    m_grid[0] = float(grid.xmin);
    m_grid[1] = float(grid.ymin);
    m_grid[2] = float(grid.xmax);
    m_grid[3] = float(grid.ymax);
    // Cell 0 is the top left and cell 8 the bottom right, so these two corners give all four
    // destination lines.
    applyAffine(m_cells[0].m, m_grid[0], m_grid[1], m_destination[0], m_destination[1]);
    applyAffine(m_cells[8].m, m_grid[2], m_grid[3], m_destination[2], m_destination[3]);
}

// Cells are numbered by rows. With grid lines at 100 and 200 on both axes, (100, 250) is in column
// 1 of row 2, cell 7.
int GridStrokePlacement::sourceCell(float x, float y) const {
    return 3 * (int(y >= m_grid[1]) + int(y >= m_grid[3])) + int(x >= m_grid[0]) + int(x >= m_grid[2]);
}

int GridStrokePlacement::destinationCell(float x, float y) const {
    return 3 * (int(y >= m_destination[1]) + int(y >= m_destination[3])) + int(x >= m_destination[0]) +
           int(x >= m_destination[2]);
}

void GridStrokePlacement::matrixAt(float x, float y, StrokeMatrix& matrix, StrokeMatrix& inverse) const {
    float gx, gy;
    applyAffine(m_toGrid.m, x, y, gx, gy);
    const StrokeMatrix inCell = linearProduct(m_cells[sourceCell(gx, gy)].m, m_toGrid.m);
    // The translation is zero because only directions and lengths are mapped here.
    const float inner[6] = {inCell.a, inCell.b, inCell.c, inCell.d, 0, 0};
    matrix = linearProduct(m_object.m, inner);
    float inverted[6] = {matrix.a, matrix.b, matrix.c, matrix.d, 0, 0};
    invertFloatMatrix(inverted);
    inverse = StrokeMatrix{inverted[0], inverted[1], inverted[2], inverted[3]};
}

void GridStrokePlacement::offsetPoint(float x, float y, float deviceX, float deviceY, float& outX,
                                      float& outY) const {
    float gx, gy, px, py;
    applyAffine(m_toGrid.m, x, y, gx, gy);
    applyAffine(m_cells[sourceCell(gx, gy)].m, gx, gy, px, py);
    // The offset taken back to the scaled box, whose cell then takes it to the grid.
    const float* object = m_object.inverse;
    // An offset has no position, so the object matrix's translation is left out.
    px += object[0] * deviceX + object[2] * deviceY;
    py += object[1] * deviceX + object[3] * deviceY;
    // The cell is looked up after the offset is added, since the moved point may lie across a grid
    // line from its start.
    applyAffine(m_cells[destinationCell(px, py)].inverse, px, py, gx, gy);
    applyAffine(m_toGrid.inverse, gx, gy, outX, outY);
}

}  // namespace render
