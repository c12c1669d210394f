/*
 * Runs a compiled shader program over an image, one interpreter per band. applyFilter validates
 * both canvases, makes a bordered copy of the source, works out which source pixels lie under the
 * clipped output, and hands bands to runFilterBands. Each band comes back through applyFilterBand,
 * which fills the interpreter's image table, places the sampling lanes and runs blocks of columns.
 * generateFilterRect and leadingMargins both take their growth from `extendBy` alone and must
 * agree, or the picture shifts inside its output. The copy has to stay locked until all bands have
 * finished.
 */
#include "render/soft/filters/ShaderFilter.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

#include "render/bitmaps/Canvas.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/shader/ShaderProgram.h"

namespace render {

using Zunder::SPOINT;
using Zunder::SRECT;

namespace {

// The interpreter measures its images in 16 bits and their row strides in 24.
constexpr int64_t kLargestImageSide = 0xFFFF;
constexpr int64_t kLargestRowStride = (int64_t(1) << 24) - 1;

// The stride's sign is dropped because a bottom-up destination is run one row at a time, so its
// direction never matters to the interpreter.
uint32_t pixelFormat(int32_t rowBytes) {
    return ShaderImage::formatWord(kShaderChannels8, 4, uint32_t(std::abs(rowBytes)));
}

// Every input's lanes on the centres of the four source pixels from (x, y) rightwards.
// The copy (entry 1) holds source pixel (x, y) at (x + 1, y + 1): its samples are taken
// half a pixel further on instead of half a pixel back.
void placeLanes(ShaderInterpreter& interpreter, int64_t x, int64_t y) {
    for (int i = 0; i < ShaderInterpreter::kMaxInputs; ++i) {
        ShaderStepping& stepping = interpreter.steppings[i];
        stepping.stepXa = 1;
        stepping.stepXb = 0;
        stepping.stepYa = 0;
        stepping.stepYb = 1;
        stepping.flags = 0;
        // With the border, source pixel 0 has its centre at 0.5 and is sampled at 0.5 + 0.5 = 1,
        // its column in the copy; in the other images 0.5 - 0.5 gives 0.
        stepping.sampleOffsetX = stepping.sampleOffsetY = i == 1 ? 0.5f : -0.5f;
        for (int k = 0; k < ShaderInterpreter::kMaxPassWidth; ++k) {
            // For x = 8 the lanes start at 8.5, 9.5, 10.5 and 11.5. All of them are set even when
            // a narrower pass uses fewer.
            stepping.x[k] = stepping.rowX[k] = float(double(x) + 0.5 + k);
            stepping.y[k] = stepping.rowY[k] = float(double(y) + 0.5);
        }
    }
}

// The area must already be clipped to the canvas; rows without an address are skipped.
void makeOpaque(Canvas& canvas, const SRECT& area) {
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(canvas.getPixelAddress(area.xmin, y));
        if (!row) continue;
        for (int32_t x = 0; x < area.xmax - area.xmin; ++x) row[x] |= 0xFF000000u;
    }
}

}  // namespace

void ShaderFilter::setProgram(const void* shaderObject, std::shared_ptr<const ShaderProgram> program) {
    m_shader = shaderObject;
    m_program = std::move(program);
}

// The clone shares the read-only program and does not duplicate it.
BitmapFilter* ShaderFilter::clone() const {
    auto* copy = new ShaderFilter;
    copy->extendBy = extendBy;
    copy->m_shader = m_shader;
    copy->m_program = m_program;
    return copy;
}

// The extension and the program count too: a list compared equal is not drawn again, so
// two filters that draw differently must not compare equal.
bool ShaderFilter::equals(const BitmapFilter& other) const {
    // The type has to match before the cast below is valid.
    if (other.getFilterType() != kShader) return false;
    const auto& o = static_cast<const ShaderFilter&>(other);
    return o.m_shader == m_shader && o.m_program == m_program && o.extendBy == extendBy;
}

void ShaderFilter::generateFilterRect(const SRECT&, const SRECT& in, SRECT& out, int32_t unit,
                                      const FilterScale&) const {
    // An empty input stays empty; the extension alone never produces output.
    if (in.isEmpty()) {
        out.setEmpty();
        return;
    }
    // The sums are made in 64 bits and then held one short of the int32 limits, so a huge
    // extension cannot wrap round.
    auto side = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX - 1)); };
    out = {side(in.xmin - int64_t(extendBy.left) * unit), side(in.xmax + int64_t(extendBy.right) * unit),
           side(in.ymin - int64_t(extendBy.top) * unit), side(in.ymax + int64_t(extendBy.bottom) * unit)};
}

// The extension is in output pixels and ignores the scale, exactly as generateFilterRect does.
SPOINT ShaderFilter::leadingMargins(const FilterScale&) const {
    return {extendBy.left, extendBy.top};
}

// The area's first pixel shows source pixel (sourceRect.xmin - left, sourceRect.ymin -
// top); the bands carry that origin in their source rectangles.
bool ShaderFilter::applyFilter(const FilterEnvironment& environment, Canvas* source, const SRECT& sourceRect,
                               Canvas* destination, const SRECT& destinationRect, const SRECT& sourceBounds,
                               const FilterScale& scale) const {
    if (!isFilterKind(source) || !isFilterKind(destination)) return false;
    const int64_t width = source->width.get(), height = source->height.get();
    // The two extra pixels are the border. The sizes are checked in 64 bits before they are
    // narrowed for the canvas calls.
    if (width + 2 > kLargestImageSide || height + 2 > kLargestImageSide || !environment.surfaces ||
        !environment.surfaces->isBitmapSizeAllowed(int32_t(width + 2), int32_t(height + 2)))
        return false;
    std::unique_ptr<Canvas> copy =
        environment.surfaces->createCanvas(int32_t(width + 2), int32_t(height + 2), Canvas::kAlpha32);
    if (!copy || !copy->lock(nullptr, 0)) return false;
    // Clearing first is what leaves the one-pixel border transparent; the source pixels then land
    // at (1, 1).
    copy->clearRect(nullptr);
    const SRECT inside{1, int32_t(width + 1), 1, int32_t(height + 1)};
    copyPixelsCore(*source, *copy, {0, int32_t(width), 0, int32_t(height)}, {1, 1}, nullptr, true,
                   environment.workers);
    // An opaque canvas has no alpha of its own to rely on, so its pixels get 255. Only the inside
    // is touched, since the border must stay transparent.
    if (source->kind.get() == Canvas::kOpaque32) makeOpaque(*copy, inside);

    bool result = true;
    SRECT area;
    // If the moved or clipped area turns out empty, nothing is drawn and the result stays true.
    if (moveFilterRect(destinationRect, extendBy.left, extendBy.top, area)) {
        const SRECT clipped{std::max(area.xmin, 0), std::min(area.xmax, destination->width.get()),
                            std::max(area.ymin, 0), std::min(area.ymax, destination->height.get())};
        // Maps destination to source: with left = 5 and both rectangles starting at 0, area.xmin
        // is 5 and dx is -10, so destination column 10 shows source column 0. The band stays in
        // source coordinates; placeLanes accounts for the border.
        const int64_t dx = int64_t(sourceRect.xmin) - extendBy.left - area.xmin;
        const int64_t dy = int64_t(sourceRect.ymin) - extendBy.top - area.ymin;
        SRECT band;
        if (clipped.xmin < clipped.xmax && clipped.ymin < clipped.ymax &&
            moveFilterRect(clipped, dx, dy, band))
            result = runFilterBands(*this, environment.workers, copy.get(), band, destination, clipped,
                                    sourceBounds, scale, true, false);
    }
    copy->unlock(Canvas::kUnchanged);
    return result;
}

// Returns false when there is no runnable program or an image does not fit the interpreter, but
// true when there is simply nothing to draw.
bool ShaderFilter::applyFilterBand(Canvas* source, const SRECT& sourceBand, Canvas* destination,
                                   const SRECT& destinationBand, const SRECT&, const FilterScale&) const {
    if (!isFilterKind(source) || !isFilterKind(destination) || !m_program || !m_program->hasCode())
        return false;
    const SRECT area{
        std::max(destinationBand.xmin, 0), std::min(destinationBand.xmax, destination->width.get()),
        std::max(destinationBand.ymin, 0), std::min(destinationBand.ymax, destination->height.get())};
    if (area.xmin >= area.xmax || area.ymin >= area.ymax) return true;
    if (!source->hasPixels() || !destination->hasPixels()) return true;
    // Columns or rows clipped off the destination move the source origin by the same amount: a
    // band from -2 clipped to 0 with a source band from -5 starts at -3.
    const int64_t originX = int64_t(sourceBand.xmin) + (area.xmin - destinationBand.xmin);
    const int64_t originY = int64_t(sourceBand.ymin) + (area.ymin - destinationBand.ymin);
    const int32_t width = area.xmax - area.xmin, rows = area.ymax - area.ymin;

    int32_t copyStride = 0, outStride = 0;
    uint8_t* copyPixels = source->getPixelAddress(0, 0, &copyStride);
    if (!copyPixels || !destination->getPixelAddress(area.xmin, area.ymin, &outStride)) return false;
    // The copy is described as it lies in memory, top row first; a destination stored
    // bottom-up is run one row at a time.
    if (copyStride <= 0 || copyStride > kLargestRowStride ||
        std::abs(int64_t(outStride)) > kLargestRowStride || width > kLargestImageSide ||
        source->width.get() > kLargestImageSide || source->height.get() > kLargestImageSide)
        return false;

    std::array<ShaderImage, ShaderInterpreter::kMaxInputs> table{};
    table[1] = {uint16_t(source->width.get()), uint16_t(source->height.get()), pixelFormat(copyStride),
                copyPixels};
    int inputCount = 2;
    // The program's own images follow from entry 2; those that do not fit the table are left out.
    for (const ShaderProgramImage& image : m_program->images()) {
        if (inputCount == ShaderInterpreter::kMaxInputs) break;
        table[inputCount++] = image.entry();
    }
    ShaderInterpreter interpreter(m_program->code(), table, inputCount);
    if (!interpreter.hasProgram()) return false;

    // Four pixels a pass over the first columns, then the last one to three columns in
    // one narrower pass a row.
    auto runColumns = [&](int32_t column, int32_t count, int passWidth) {
        // Image heights are 16-bit, so a tall band is split: 70000 rows run as 65535 and then
        // 4465.
        const int32_t step = outStride > 0 ? int32_t(std::min<int64_t>(rows, kLargestImageSide)) : 1;
        for (int32_t row = 0; row < rows; row += step) {
            const int32_t n = std::min(step, rows - row);
            // Lanes and output entry are set again for each block, because both depend on its
            // first row and column.
            placeLanes(interpreter, originX + column, originY + row);
            interpreter.inputs[0] = {uint16_t(count), uint16_t(n), pixelFormat(outStride),
                                     destination->getPixelAddress(area.xmin + column, area.ymin + row)};
            interpreter.run(count, n, passWidth);
        }
    };
    // A width of 10 gives 8 columns in passes of four, then the last 2 in passes of two.
    const int32_t whole = width & ~3;
    if (whole > 0) runColumns(0, whole, ShaderInterpreter::kMaxPassWidth);
    if (width > whole) runColumns(whole, width - whole, width - whole);
    // The program may write any alpha, so an opaque destination gets its 255 back after the last
    // pass.
    if (destination->kind.get() == Canvas::kOpaque32) makeOpaque(*destination, area);
    return true;
}

}  // namespace render
