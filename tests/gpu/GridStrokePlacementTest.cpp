// Where the device parts of a stroke under a scale-9 grid go: a point drawn a device
// offset away from another lands there through the grid, also when the offset crosses
// a grid line into a cell that stretches differently, and each cell gives its own 2x2
// matrix.

#include <gtest/gtest.h>

#include <cmath>

#include "display/node/Scale9Mapping.h"
#include "render/gpu/draw/GridStrokePlacement.h"

namespace {

// Grid (100..200) on a 0..300 box; the columns go to 0..100, 100..800, 800..900 and the
// rows to 0..100, 100..400, 400..500. The drawn shape is its grid object's space at half
// size moved by 10 across, the device the grid object's parent at twice the size moved by
// (7, -3).
coreplayer::Scale9Mapping gridPlacementMapping() {
    coreplayer::Scale9Mapping mapping;
    mapping.grid = Zunder::SRECT{100, 200, 100, 200};
    const int32_t sources[4] = {0, 100, 200, 300}, columns[4] = {0, 100, 800, 900},
                  rows[4] = {0, 100, 400, 500};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            Zunder::MATRIX& cell = mapping.cellMatrices[3 * row + column];
            const float sx = float(columns[column + 1] - columns[column]) / 100,
                        sy = float(rows[row + 1] - rows[row]) / 100;
            cell.setFloatScale(sx, sy);
            cell.tx = int32_t(float(columns[column]) - sx * float(sources[column]));
            cell.ty = int32_t(float(rows[row]) - sy * float(sources[row]));
        }
    mapping.toGridMatrix.setFloatScale(2, 2);
    mapping.toGridMatrix.tx = 10;
    mapping.objectMatrix.setFloatScale(2, 2);
    mapping.objectMatrix.tx = 7;
    mapping.objectMatrix.ty = -3;
    return mapping;
}

Zunder::FloatPoint drawnAt(const coreplayer::Scale9Mapping& mapping, float x, float y) {
    Zunder::FloatPoint out;
    mapping.mapFloatPoint(Zunder::FloatPoint{x, y}, out);
    return out;
}

TEST(GridStrokePlacement, AnOffsetPointIsDrawnThatFarFromItsPointAcrossGridLines) {
    const coreplayer::Scale9Mapping mapping = gridPlacementMapping();
    const render::GridStrokePlacement placement(mapping);
    struct Case {
        const char* name;
        float x, y, deviceX, deviceY;
    } cases[] = {
        {"within the top-left corner", 20, 20, 30, 40},
        {"from the corner across into the top edge", 40, 20, 60, 10},
        {"from the corner across both lines into the centre", 40, 40, 70, 90},
        {"from the centre back into the corner", 60, 60, -900, -500},
        {"within the right edge, stretched downwards only", 120, 70, -20, 300},
        {"from the bottom-right corner up into the right edge", 130, 130, 0, -400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float x = 0, y = 0;
        placement.offsetPoint(c.x, c.y, c.deviceX, c.deviceY, x, y);
        const Zunder::FloatPoint from = drawnAt(mapping, c.x, c.y), to = drawnAt(mapping, x, y);
        EXPECT_NEAR(to.x - from.x, c.deviceX, 0.05f);
        EXPECT_NEAR(to.y - from.y, c.deviceY, 0.05f);
    }
}

TEST(GridStrokePlacement, EachCellGivesItsOwnMatrix) {
    const coreplayer::Scale9Mapping mapping = gridPlacementMapping();
    const render::GridStrokePlacement placement(mapping);
    struct Case {
        const char* name;
        float x, y, a, d;
    } cases[] = {
        {"a corner keeps its size", 20, 20, 4, 4},
        {"the top edge stretches across", 60, 20, 28, 4},
        {"the left edge stretches down", 20, 60, 4, 12},
        {"the centre stretches both ways", 60, 60, 28, 12},
        // The program puts a point on a grid line in the cell right of and below it.
        {"a point on the grid lines", 45, 50, 28, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        render::StrokeMatrix matrix, inverse;
        placement.matrixAt(c.x, c.y, matrix, inverse);
        EXPECT_FLOAT_EQ(matrix.a, c.a);
        EXPECT_FLOAT_EQ(matrix.d, c.d);
        EXPECT_EQ(matrix.b, 0);
        EXPECT_EQ(matrix.c, 0);
        EXPECT_FLOAT_EQ(inverse.a * matrix.a, 1);
        EXPECT_FLOAT_EQ(inverse.d * matrix.d, 1);
    }
}

}  // namespace
