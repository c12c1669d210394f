/*
 * Builds the fragment shader text and uniform values for two filters: a colour matrix in a single
 * pass, and a convolution that first divides alpha out of the picture and then sums the kernel
 * over it. For a pass, setupPass chooses the program key and the rectangles, emitShader writes the
 * text, and setUniforms fills the names that text declared. The three must agree: an option that
 * changes the text also has to change the key, and a uniform is set under the same condition that
 * declared it.
 */
#include "render/gpu/GLSimpleFilterShaders.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "render/gpu/GLDrawContext.h"
#include "render/soft/filters/ColorMatrixFilter.h"
#include "render/soft/filters/ConvolutionFilter.h"

namespace render {

using stage3d::GLSLProgram;
using stage3d::GLSLProgramBuilder;

namespace {

constexpr int kSimpleFilterFragment = GLSLProgramBuilder::kFragmentStage;
// A fully transparent pixel becomes black here, because dividing by its alpha would be a division
// by zero.
constexpr char kUnpremultiplyLine[] = "cur_color.rgb *= (cur_color.a == 0.0) ? 0.0 : (1.0 / cur_color.a);\n";
constexpr char kRepremultiplyLine[] = "cur_color.rgb = cur_color.rgb * cur_color.aaa;\n";

// Option bits of the convolution's kernel pass key.
constexpr uint32_t kConvolutionBias = 1u << 16;
constexpr uint32_t kConvolutionClamp = 1u << 17;
constexpr uint32_t kConvolutionPreserveAlpha = 1u << 18;
// The entry count sits above the three option bits, so a 3x3 kernel adds 9 << 19 to the key.
constexpr int kConvolutionEntryShift = 19;
// The unpremultiplying first pass differs in text from the plain copy of a kernel
// without entries, so it carries a key bit of its own.
constexpr uint32_t kConvolutionUnpremultiply = 1u << 16;

}  // namespace

void GLColorMatrixFilterShader::setupPass(int32_t, const FilterRect& srcRect, const FilterRect&,
                                          FilterPass* pass) {
    pass->programKey = kColorMatrixPass;
    pass->sourceRect = srcRect;
    pass->setDest(0, 0, srcRect.width(), srcRect.height());
}

void GLColorMatrixFilterShader::emitShader(int32_t, const FilterPass&, GLSLProgramBuilder& builder) {
    builder.addDeclarations(kSimpleFilterFragment,
                            "uniform mat4 u_colorFilterMatrix;\nuniform vec4 u_colorFilterBias;\n");
    builder.addBody(kSimpleFilterFragment, kUnpremultiplyLine);
    builder.addBody(kSimpleFilterFragment,
                    "cur_color = cur_color*u_colorFilterMatrix + u_colorFilterBias;\n");
    builder.addBody(kSimpleFilterFragment, kRepremultiplyLine);
}

void GLColorMatrixFilterShader::setUniforms(float, float, float, float, int32_t, const FilterPass&,
                                            GLSLProgram& program) {
    const float* m = filter.matrix;
    // Column k holds row k of the filter's matrix, so that `colour * matrix` gives
    // output channel k = R m[5k] + G m[5k+1] + B m[5k+2] + A m[5k+3].
    float columns[16];
    // The fifth number of each row, m[5k+4], is skipped here because it is an offset and goes into
    // the bias below.
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) columns[k * 4 + j] = m[5 * k + j];
    program.setUniformMatrix4fv("u_colorFilterMatrix", columns, 1);
    // The offsets are in 0..255 units; 1/256 per unit, so 256 adds exactly 1.0.
    const float bias[4] = {m[4] * 0.00390625f, m[9] * 0.00390625f, m[14] * 0.00390625f, m[19] * 0.00390625f};
    program.setUniform4fv("u_colorFilterBias", bias, 1);
}

GLConvolutionFilterShader::GLConvolutionFilterShader(GLDrawContext* drawContext,
                                                     const ConvolutionFilter& filter)
    : GLFilterShader(drawContext), filter(filter) {
    // The kernel's centre cell, rounded up for even sizes: 3 columns give 1, 4 columns give 2, so
    // four columns reach from -2 to +1. It is also the width of the border that the first pass
    // adds on each side.
    cx = int32_t(std::ceil((filter.matrixX - 1) / 2.0));
    cy = int32_t(std::ceil((filter.matrixY - 1) / 2.0));
    // A negative matrix size would give a negative centre, and with it a border that shrinks the
    // target.
    if (cx < 0) cx = 0;
    if (cy < 0) cy = 0;
}

// Counts the kernel cells that have a number behind them: a 3x3 kernel with only 7 numbers gives
// 7, and the last two cells add nothing. The product is taken in 64 bits so that large sizes
// cannot overflow before the limit applies.
int32_t GLConvolutionFilterShader::entryCount() const {
    const int64_t count = int64_t(filter.matrixX) * filter.matrixY;
    if (count <= 0) return 0;
    return int32_t(std::min<int64_t>(count, int64_t(filter.matrix.size())));
}

// Without entries there is nothing to sum, so a single plain copy replaces the two passes.
int32_t GLConvolutionFilterShader::passCount(const FilterRect&, const FilterRect&) {
    return entryCount() == 0 ? 1 : 2;
}

void GLConvolutionFilterShader::setupPass(int32_t index, const FilterRect& srcRect, const FilterRect&,
                                          FilterPass* pass) {
    const float w = srcRect.width(), h = srcRect.height();
    const int32_t entries = entryCount();
    pass->sourceRect = srcRect;
    if (entries == 0) {
        pass->programKey = kConvolutionPlainPass;
        pass->setDest(0, 0, w, h);
        return;
    }
    if (index == 0) {
        pass->programKey = kConvolutionPlainPass | kConvolutionUnpremultiply;
        // With clamp the second pass pulls its lookups back to the edge texels, so no border is
        // needed around the picture.
        if (filter.clamp) {
            pass->setDest(0, 0, w, h);
            return;
        }
        // Alpha is in the top byte, then red, green and blue: 0x80FF0000 becomes (1, 0, 0, 0.502).
        // The colour is not multiplied by its alpha, which matches the unpremultiplied picture it
        // surrounds.
        const uint32_t c = filter.color;
        const float color[4] = {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                                float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f};
        // Lookups beyond the picture must find the filter's colour, so the target grows by the
        // kernel's reach on each side. A 10x10 picture under a 3x3 kernel gets a 12x12 target with
        // the picture at 1 to 11.
        const FilterPixelRect size{0, 0, int32_t(std::ceil(w)) + 2 * cx, int32_t(std::ceil(h)) + 2 * cy};
        pass->setDestWithBand({float(cx), float(cy), w + cx, h + cy}, size, color);
        return;
    }
    pass->sampling = 1;
    // Counts above kMostEntries share one key value, since emitShader writes the same text for all
    // of them. Smaller counts need a key each, because the count is written into the array sizes
    // and the loop.
    pass->programKey = kConvolutionPass | (filter.bias != 0 ? kConvolutionBias : 0) |
                       (filter.clamp ? kConvolutionClamp : 0) |
                       (filter.preserveAlpha ? kConvolutionPreserveAlpha : 0) |
                       uint32_t(std::min(entries, kMostEntries + 1)) << kConvolutionEntryShift;
    // Starts reading inside the border, where the first pass put the picture. The kernel's offsets
    // then reach out into the border.
    if (!filter.clamp)
        pass->sourceRect = {srcRect.x0 + cx, srcRect.y0 + cy, srcRect.x1 + cx, srcRect.y1 + cy};
    pass->setDest(0, 0, w, h);
}

void GLConvolutionFilterShader::emitShader(int32_t index, const FilterPass&, GLSLProgramBuilder& builder) {
    const int32_t entries = entryCount();
    if (entries == 0) return;
    if (index == 0) {
        builder.addBody(kSimpleFilterFragment, kUnpremultiplyLine);
        return;
    }
    // A larger kernel gets no loop: its second pass only multiplies alpha back in, so the picture
    // comes out unconvolved.
    if (entries <= kMostEntries) {
        char line[96];
        std::snprintf(line, sizeof line, "uniform vec2 u_offsets[%d];\n", int(entries));
        builder.addDeclarations(kSimpleFilterFragment, line);
        std::snprintf(line, sizeof line, "uniform float u_weights[%d];\n", int(entries));
        builder.addDeclarations(kSimpleFilterFragment, line);
        if (filter.bias != 0) builder.addDeclarations(kSimpleFilterFragment, "uniform float u_bias;\n");
        if (filter.clamp)
            builder.addDeclarations(kSimpleFilterFragment,
                                    "uniform vec2 u_texMinBound;\nuniform vec2 u_texMaxBound;\n");
        // The centre pixel's alpha has to be saved before the next line clears cur_color for the
        // sum.
        if (filter.preserveAlpha) builder.addBody(kSimpleFilterFragment, "float alpha = cur_color.a;\n");
        builder.addBody(kSimpleFilterFragment, "cur_color = vec4(0.0);\n");
        std::snprintf(line, sizeof line, "for( int i = 0; i<%d; ++i ){\n", int(entries));
        builder.addBody(kSimpleFilterFragment, line);
        builder.addBody(kSimpleFilterFragment,
                        filter.clamp
                            ? "  vec2 texPos = clamp(v_texCoord + u_offsets[i],u_texMinBound,u_texMaxBound);"
                            : "  vec2 texPos = v_texCoord + u_offsets[i];");
        builder.addBody(kSimpleFilterFragment,
                        "  cur_color += vec4(u_weights[i]) * texture2D(u_texture,texPos);\n}\n");
        // The bias goes to all four channels, alpha included, so the saved alpha is put back only
        // after it.
        if (filter.bias != 0) builder.addBody(kSimpleFilterFragment, "cur_color += vec4(u_bias);\n");
        if (filter.preserveAlpha) builder.addBody(kSimpleFilterFragment, "cur_color.a = alpha;\n");
    }
    // Needed for oversized kernels too, because the first pass divided alpha out for them as well.
    builder.addBody(kSimpleFilterFragment, kRepremultiplyLine);
}

void GLConvolutionFilterShader::setUniforms(float, float, float texelW, float texelH, int32_t index,
                                            const FilterPass& pass, GLSLProgram& program) {
    const int32_t entries = entryCount();
    // These uniforms are declared only in the second pass of a kernel that fits, so the other
    // cases have nothing to set. Having at least one entry also means that the column count
    // dividing i below is not zero.
    if (index != 1 || entries == 0 || entries > kMostEntries) return;
    std::vector<float> offsets(static_cast<size_t>(entries) * 2);
    std::vector<float> weights(static_cast<size_t>(entries));
    // A divisor of zero counts as one, which leaves the weights as they are.
    const float divisor = filter.divisor == 0 ? 1.0f : filter.divisor;
    const int32_t columns = filter.matrixX;
    for (int32_t i = 0; i < entries; ++i) {
        // Entries run row by row. In a 3x3 kernel entry 5 is row 1, column 2, and reads one texel
        // to the right of the centre.
        const int32_t r = i / columns, q = i % columns;
        offsets[size_t(i) * 2] = float(q - cx) * texelW;
        // The sign is turned for y: row 0 of a 3x3 kernel gives -(0 - 1) = +1 texel, so the first
        // row reads at the larger texture coordinate.
        offsets[size_t(i) * 2 + 1] = -float(r - cy) * texelH;
        weights[size_t(i)] = filter.matrix[size_t(i)] / divisor;
    }
    setVec2Array("u_offsets", offsets.data(), entries);
    setFloatArray(program, "u_weights", weights.data(), entries);
    // The bias is in 0..255 units, so 51 adds 0.2.
    if (filter.bias != 0) program.setUniform1f("u_bias", filter.bias / 255.0f);
    if (filter.clamp) {
        // The centres of the edge texels: a linear fetch at the rectangle's very edge
        // would mix in the texel beyond it.
        const float minBound[4] = {(pass.sourceRect.x0 + 0.5f) * texelW, (pass.sourceRect.y0 + 0.5f) * texelH,
                                   0, 0};
        const float maxBound[4] = {(pass.sourceRect.x1 - 0.5f) * texelW, (pass.sourceRect.y1 - 0.5f) * texelH,
                                   0, 0};
        setVec2Array("u_texMinBound", minBound, 1);
        setVec2Array("u_texMaxBound", maxBound, 1);
    }
}

}  // namespace render
