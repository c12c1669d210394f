#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "render/soft/raster/CurveStepping.h"
#include "render/soft/raster/FixedPoint.h"

namespace render::testing {
namespace {

// One curve's stepping state, as an active edge keeps it.
template <typename T>
struct CurveState {
    T pos[2];
    T d1[2];
    T d2[2];
    int32_t stepsLeft;
    int32_t firstRow;
    int32_t lastRow;
};

// What stepping to a row means: one step at a time while steps remain and the point
// lies above the row.
template <typename T>
void stepOneByOne(CurveState<T>& curve, T target) {
    while (curve.stepsLeft > 0 && curve.pos[1] < target) {
        curve.pos[0] += curveStepToPosition(curve.d1[0]);
        curve.pos[1] += curveStepToPosition(curve.d1[1]);
        curve.d1[0] += curve.d2[0];
        curve.d1[1] += curve.d2[1];
        --curve.stepsLeft;
    }
}

struct Quadratic {
    int32_t x1, y1, cx, cy, x2, y2;
};

// The differences an active edge starts a curve with: two steps a sub-row, at most 512.
CurveState<int64_t> fixedCurve(const Quadratic& q) {
    const int32_t steps = std::clamp(2 * (q.y2 - q.y1), 1, 512);
    const int64_t t = int64_t(kCurveOne / steps);
    const int64_t t2 = (kCurveHalf + t * t) >> kCurveFractionBits;
    const int32_t ax = q.x1 - 2 * q.cx + q.x2, ay = q.y1 - 2 * q.cy + q.y2;
    return {{toFixed(q.x1), toFixed(q.y1)},
            {2 * t * (q.cx - q.x1) + t2 * ax, 2 * t * (q.cy - q.y1) + t2 * ay},
            {2 * t2 * ax, 2 * t2 * ay},
            steps,
            q.y1,
            q.y2};
}

CurveState<float> floatCurve(const Quadratic& q) {
    const int32_t steps = std::clamp(2 * (q.y2 - q.y1), 1, 512);
    const float t = float(1.0 / steps);
    const float ax = float(q.x1 - 2 * q.cx + q.x2), ay = float(q.y1 - 2 * q.cy + q.y2);
    return {{float(q.x1), float(q.y1)},
            {2 * t * float(q.cx - q.x1) + t * t * ax, 2 * t * float(q.cy - q.y1) + t * t * ay},
            {2 * t * t * ax, 2 * t * t * ay},
            steps,
            q.y1,
            q.y2};
}

// Steps the curve to every sub-row it spans, and one past, through stepCurveToRow and
// one step at a time, and compares the whole state at each.
template <typename T>
void expectSameStepsAtEveryRow(CurveState<T> curve, T (*rowTarget)(int32_t), const char* label) {
    CurveState<T> reference = curve;
    for (int32_t row = curve.firstRow + 1; row <= curve.lastRow + 1; ++row) {
        const T target = rowTarget(row);
        stepCurveToRow(curve.pos, curve.d1, curve.d2, curve.stepsLeft, target);
        stepOneByOne(reference, target);
        ASSERT_EQ(curve.pos[0], reference.pos[0]) << label << " row " << row;
        ASSERT_EQ(curve.pos[1], reference.pos[1]) << label << " row " << row;
        ASSERT_EQ(curve.d1[0], reference.d1[0]) << label << " row " << row;
        ASSERT_EQ(curve.d1[1], reference.d1[1]) << label << " row " << row;
        ASSERT_EQ(curve.stepsLeft, reference.stepsLeft) << label << " row " << row;
    }
}

int64_t fixedRow(int32_t row) {
    return toFixed(row);
}
float floatRow(int32_t row) {
    return float(row);
}

// clang-format off
const Quadratic kCurves[] = {
    {0, 0, 40, 20, 80, 40},              // nearly straight, two steps a sub-row
    {0, 0, 0, 30, 60, 30},               // flattening into a horizontal tangent at its end
    {60, 0, 0, 0, 0, 30},                // leaving a horizontal tangent at its start
    {0, 0, 3000, 1, 6000, 2},            // flat and wide: a few steps, far apart in x
    {-500, -7, -20, 0, 400, 9},          // negative coordinates, crossing zero
    {5, 3, 6, 3, 7, 4},                  // one sub-row: two steps
    {5, 3, 9, 4, 7, 5},                  // two sub-rows
    {10, 0, 11, 150, 10, 300},           // steep and long: 512 steps, more than two a row
    {0, 0, 200, 500, 0, 1000},           // 512 steps over 1000 sub-rows: rows with no step
    {0, 0, -4000, 2000, 8000, 4000},     // steps of several sub-rows each
    {1000, 100, 1000, 100, 1000, 164},   // a vertical line given as a curve
    {-32000, -9000, 32000, 0, -32000, 9000},
};
// clang-format on

TEST(CurveStepping, FixedCurvesStepToEverySubRowAsOneStepAtATime) {
    for (const Quadratic& q : kCurves) {
        SCOPED_TRACE(::testing::Message()
                     << q.x1 << "," << q.y1 << " " << q.cx << "," << q.cy << " " << q.x2 << "," << q.y2);
        expectSameStepsAtEveryRow(fixedCurve(q), fixedRow, "fixed");
    }
}

TEST(CurveStepping, FloatCurvesStepToEverySubRowAsOneStepAtATime) {
    for (const Quadratic& q : kCurves) {
        SCOPED_TRACE(::testing::Message()
                     << q.x1 << "," << q.y1 << " " << q.cx << "," << q.cy << " " << q.x2 << "," << q.y2);
        expectSameStepsAtEveryRow(floatCurve(q), floatRow, "float");
    }
}

// Differences set by hand where rounded ones rarely land: step points exactly on a
// sub-row (a point on the target is not above it), a y step that goes up by a unit
// after the point has reached the target, and one that goes up before it.
TEST(CurveStepping, HandMadeDifferencesAtRowBoundariesStepAsOneStepAtATime) {
    const int64_t halfRow = kFixedHalf << kCurveToFixedShift;
    const int64_t unitUp = -(int64_t(1) << kCurveToFixedShift);
    struct Case {
        const char* label;
        CurveState<int64_t> curve;
    };
    const Case cases[] = {
        {"half a row a step, landing on every row", {{0, 0}, {3 << 20, halfRow}, {7, 0}, 40, 0, 20}},
        {"a third of a row, just short", {{0, 0}, {-(5 << 20), halfRow * 2 / 3 - 1}, {-3, 0}, 60, 0, 20}},
        {"a step one unit up after the row",
         {{0, toFixed(3)}, {1 << 24, halfRow * 2}, {0, unitUp - halfRow * 2}, 8, 3, 8}},
        {"a step one unit up before the row", {{0, toFixed(3) + 5}, {1 << 24, unitUp}, {0, 0}, 9, 3, 6}},
        {"steps ending above the last row", {{0, 0}, {1 << 22, halfRow / 2}, {1, 0}, 3, 0, 4}},
        {"offset just above a row", {{0, toFixed(2) - 1}, {99, halfRow}, {0, 1}, 30, 2, 14}},
    };
    for (const Case& c : cases) expectSameStepsAtEveryRow(c.curve, fixedRow, c.label);
}

// Curves at random over a wide range of sizes and shapes, from a fixed seed.
TEST(CurveStepping, RandomCurvesStepAsOneStepAtATime) {
    std::mt19937 random(74);
    for (int n = 0; n < 3000; ++n) {
        const int32_t span = 1 << (n % 14);
        std::uniform_int_distribution<int32_t> coordinate(-span, span);
        const int32_t y1 = coordinate(random), height = 1 + (coordinate(random) & (span - 1));
        const int32_t cy = y1 + std::uniform_int_distribution<int32_t>(0, height)(random);
        const Quadratic q{coordinate(random), y1, coordinate(random), cy, coordinate(random), y1 + height};
        expectSameStepsAtEveryRow(fixedCurve(q), fixedRow, "fixed");
        expectSameStepsAtEveryRow(floatCurve(q), floatRow, "float");
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace render::testing
