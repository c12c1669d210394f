/*
 * Sets up, prepares and paints colours whose pixels come from a shader program. `setShader` stores
 * the fill's data; once the inverse is written, `prepareShader` derives the fixed inverse, origin
 * correction and transform table and installs the fetch functions. Both of those go through
 * `paintShaderSpan`, which picks the thread's interpreter, places its lanes and runs it into the
 * buffer given. After `releaseShader` a paint leaves its run as it was.
 */
#include "render/soft/fills/ShaderFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "render/soft/fills/RColor.h"
#include "render/soft/raster/ColorTransformTable.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterGlobals.h"
#include "render/soft/shader/ShaderInterpreterSet.h"

namespace render {

namespace {

constexpr int32_t kSpanPixels = 256;
// The output the fill's interpreter writes: one run of RGBI pixels.
constexpr uint32_t kRunStride = kSpanPixels * sizeof(RGBI);

void paintNoShader(RColor*, int32_t, int32_t, int) {}

ShaderFillData& shaderFillOf(RColor* colour) {
    return *static_cast<ShaderFillData*>(colour->data);
}

ShaderImage runImage(RGBI* pixels, int32_t width) {
    return ShaderImage{uint16_t(width), 1, ShaderImage::formatWord(kShaderChannels16, 4, kRunStride), pixels};
}

// Every input's lanes start at the centres of the pass's pixels, from pixel `first` of
// the span on.
void placeLanes(ShaderInterpreter& interpreter, double centreX, double centreY, double stepX, double stepY,
                int32_t first) {
    // Each lane is computed from its pixel index in double and only then narrowed, so rounding
    // does not build up: with `first` 8 and a step of 0.5, lane 1 lies 4.5 past the centre.
    for (ShaderStepping& stepping : interpreter.steppings) {
        stepping.stepXa = float(stepX);
        stepping.stepXb = float(stepY);
        for (int k = 0; k < ShaderInterpreter::kMaxPassWidth; ++k) {
            stepping.x[k] = stepping.rowX[k] = float(centreX + (first + k) * stepX);
            stepping.y[k] = stepping.rowY[k] = float(centreY + (first + k) * stepY);
        }
    }
}

}  // namespace

void RColor::setShader(const Zunder::ColorTransform* colorTransform, const Zunder::MATRIX& matrix,
                       ShaderInterpreterSet* interpreters) {
    color = RGBI{};
    if (isPrepared()) freeData();
    setKind(kShader);
    ShaderFillData& fill = *new (data) ShaderFillData{};
    fill.matrix = matrix;
    if (interpreters) {
        ShaderInterpreter& first = interpreters->first();
        first.inputs[0] = runImage(nullptr, kSpanPixels);
        // `placeLanes` rewrites only the step along the row and the positions, so the step between
        // rows, the sample offset and the flag are set here.
        for (ShaderStepping& stepping : first.steppings) {
            stepping.stepXa = 1;
            stepping.stepXb = 0;
            stepping.stepYa = 0;
            stepping.stepYb = 1;
            stepping.sampleOffsetX = stepping.sampleOffsetY = -0.5f;
            stepping.flags &= ~uint32_t(ShaderStepping::kSequential);
        }
    }
    fill.interpreters = interpreters;
    if (colorTransform) fill.colorTransform = *colorTransform;
    blendMode = 1;
}

// The origin correction moves the mapped corner of a pixel to where the pixel's centre
// lands less one half, along each axis of fill space.
void RColor::prepareShader(RasterContext& target) {
    ShaderFillData& fill = *static_cast<ShaderFillData*>(data);
    fill.sampledInverse = fill.inverse;
    // `_fixed` is read directly below and in `paintShaderSpan`, so a floating inverse must be
    // converted first.
    if (fill.sampledInverse.isFloat()) fill.sampledInverse.convertToFixed();
    const auto& linear = fill.sampledInverse._fixed;
    auto half = [](double v) { return int32_t(std::nearbyint(v * 0.5)); };
    const double lengthX = std::sqrt(double(linear.a) * linear.a + double(linear.c) * linear.c);
    const double lengthY = std::sqrt(double(linear.b) * linear.b + double(linear.d) * linear.d);
    // With a = 32768 and c = 0 (half scale) the length is 32768 and the origin -16384, so without
    // translation pixel 0 is sampled at -0.25 + 0.5 = 0.25, its mapped centre.
    fill.originX = std::min({linear.a, linear.c, 0}) - half(65536.0 - lengthX);
    fill.originY = std::min({linear.b, linear.d, 0}) - half(65536.0 - lengthY);
    fill.transformTable = buildColorTransformTable(target, fill.colorTransform, blendMode != 0);
    paintRun = paintNoShader;
    fetchRun = fetchShaderBlended;
    fetchPixel = shaderPixel;
    markPrepared();
}

void RColor::releaseShader() {
    ShaderFillData& fill = *static_cast<ShaderFillData*>(data);
    // The borrowed set is only forgotten, and the null makes `paintShaderSpan` return early; the
    // table is the fill's own and is freed.
    fill.interpreters = nullptr;
    freeColorTransformTable(fill.transformTable);
    fill.transformTable = nullptr;
}

void paintShaderSpan(RColor* colour, int32_t x0, int32_t x1, RGBI* run) {
    RasterContext* target = colour->context;
    const int32_t count = std::min(x1 - x0, kSpanPixels);
    if (!target || count <= 0 || !colour->data) return;
    ShaderFillData& fill = shaderFillOf(colour);
    if (!fill.interpreters) return;
    // Thread n asks for instance n + 1, which keeps thread 0 off the main context's instance 0.
    ShaderInterpreter* interpreter =
        fill.interpreters->forThread(target->isMainContext() ? 0 : target->threadIndex + 1);
    if (!interpreter) return;
    Zunder::SPOINT mapped;
    fill.sampledInverse.transformPoint(
        Zunder::SPOINT{int32_t(uint32_t(x0) << 16), int32_t(uint32_t(target->pixelRow) << 16)}, mapped);
    constexpr double kUnit = 1.0 / 65536;
    const double centreX = (double(mapped.x) + fill.originX) * kUnit + 0.5;
    const double centreY = (double(mapped.y) + fill.originY) * kUnit + 0.5;
    const double stepX = fill.sampledInverse._fixed.a * kUnit, stepY = fill.sampledInverse._fixed.b * kUnit;
    // Ten pixels run as 8 in full passes, then 2 in a narrower pass whose lanes and output both
    // start at pixel 8.
    const int32_t whole = count & ~3;
    if (whole > 0) {
        placeLanes(*interpreter, centreX, centreY, stepX, stepY, 0);
        interpreter->inputs[0] = runImage(run, whole);
        interpreter->run(whole, 1, ShaderInterpreter::kMaxPassWidth);
    }
    if (count > whole) {
        placeLanes(*interpreter, centreX, centreY, stepX, stepY, whole);
        interpreter->inputs[0] = runImage(run + whole, count - whole);
        interpreter->run(count - whole, 1, count - whole);
    }
    // Covers both parts of the run at once; the reciprocal alphas come from the globals, so
    // without them the transform is skipped.
    if (fill.transformTable && target->globals)
        applyColorTransformTable(*fill.transformTable, target->globals->ReciprocalAlpha, run, count);
}

void fetchShaderBlended(RColor* colour, int32_t xStart, int32_t xEnd, RGBI* run) {
    fetchBlendedThrough(colour, xStart, xEnd, run, [](RColor* c, int32_t x0, int32_t x1, RGBI* scratch) {
        // Cleared because the paint may return early or the program may leave pixels unwritten;
        // those must blend as transparent, not as leftover data.
        std::memset(static_cast<void*>(scratch), 0, sizeof(RGBI) * size_t(x1 - x0));
        paintShaderSpan(c, x0, x1, scratch);
    });
}

void shaderPixel(RColor* colour, int32_t x) {
    // A span of one takes only the narrow pass; the result is unblended, and stays zero if nothing
    // is painted.
    RGBI pixel{};
    paintShaderSpan(colour, x, x + 1, &pixel);
    colour->color = pixel;
}

}  // namespace render
