/*
 * Turns the settings of a colour matrix, a convolution or a displacement map into GPU passes:
 * rectangles and a program key first, then GLSL text, then uniform values. The key carries the
 * choices that change the text, so a cached program can serve another filter with the same
 * choices, while matrices, weights and bounds travel as uniforms. The shaders hold their filter by
 * reference and read it again at each step, so the filter must outlive the shader and stay
 * unchanged while a chain runs. The displacement shader also carries state from step to step:
 * setupPass decides whether the map is used and measures the margins, and the later steps rely on
 * both.
 */
#include "render/gpu/filters/GLSimpleFilterShaders.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/geom/ColorARGB.h"
#include "render/bitmaps/Canvas.h"
#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/SurfaceSize.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/soft/bitmapdata/BitmapDataCore.h"
#include "render/soft/filters/ColorMatrixFilter.h"
#include "render/soft/filters/ConvolutionFilter.h"
#include "render/soft/filters/DisplacementMapFilter.h"

namespace render {

using stage3d::GLSLProgram;
using stage3d::GLSLProgramBuilder;

namespace {

constexpr int kSimpleFilterFragment = GLSLProgramBuilder::kFragmentStage;
// The test for zero alpha avoids a division by zero: a fully transparent texel becomes black.
// Otherwise a premultiplied red of 0.25 at alpha 0.5 becomes 0.5.
constexpr char kUnpremultiplyLine[] = "cur_color.rgb *= (cur_color.a == 0.0) ? 0.0 : (1.0 / cur_color.a);\n";
constexpr char kRepremultiplyLine[] = "cur_color.rgb = cur_color.rgb * cur_color.aaa;\n";

// Option bits of the convolution's kernel pass key.
constexpr uint32_t kConvolutionBias = 1u << 16;
constexpr uint32_t kConvolutionClamp = 1u << 17;
constexpr uint32_t kConvolutionPreserveAlpha = 1u << 18;
// The entry field starts above the three option bits. It holds at most kMostEntries + 1 = 36,
// which fits in six bits, 19 to 24.
constexpr int kConvolutionEntryShift = 19;
// The unpremultiplying first pass differs in text from the plain copy of a kernel
// without entries, so it carries a key bit of its own.
constexpr uint32_t kConvolutionUnpremultiply = 1u << 16;

// Option bits of the displacement pass key.
constexpr int kDisplacementComponentXShift = 19;
// A channel index of 0 to 4 takes three bits and the mode two, so the fields lie at bits 19-21,
// 22-24 and 25-26. emitShader reads them back with masks of 7 and 3, which must change along with
// the shifts.
constexpr int kDisplacementComponentYShift = 22;
constexpr int kDisplacementModeShift = 25;
constexpr uint32_t kDisplacementMapUnit = 2;

// 1 red, 2 green, 3 blue, 4 alpha for the channel codes 1, 2, 4 and 8; 0 for none.
uint32_t displacementChannelIndex(uint32_t component) {
    // Only single channels are matched. A combined code such as 3 gets index 0, and that axis is
    // then not displaced.
    switch (component) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 4:
            return 3;
        case 8:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

void GLColorMatrixFilterShader::setupPass(int32_t, const FilterRect& srcRect, const FilterRect&,
                                          FilterPass* pass) {
    // The key needs no option bits, because the shader text is the same for any matrix; the
    // filter's values arrive as uniforms.
    pass->programKey = kColorMatrixPass;
    pass->sourceRect = srcRect;
    pass->setDest(0, 0, srcRect.width(), srcRect.height());
}

void GLColorMatrixFilterShader::emitShader(int32_t, const FilterPass&, GLSLProgramBuilder& builder) {
    builder.appendDeclarations(kSimpleFilterFragment,
                               "uniform mat4 u_colorFilterMatrix;\nuniform vec4 u_colorFilterBias;\n");
    // The matrix is meant for straight colour, so alpha is divided out before it and multiplied
    // back in at the end, by the new alpha the matrix produced.
    builder.appendBody(kSimpleFilterFragment, kUnpremultiplyLine);
    builder.appendBody(kSimpleFilterFragment,
                       "cur_color = cur_color*u_colorFilterMatrix + u_colorFilterBias;\n");
    // Channels past 0..1 would leave premultiplied colours brighter than their alpha.
    builder.appendBody(kSimpleFilterFragment, "cur_color = clamp(cur_color, 0.0, 1.0);\n");
    builder.appendBody(kSimpleFilterFragment, kRepremultiplyLine);
}

void GLColorMatrixFilterShader::setUniforms(float, float, float, float, int32_t, const FilterPass&,
                                            GLSLProgram& program) {
    const float* m = filter.matrix;
    // Column k holds row k of the filter's matrix, so that `colour * matrix` gives
    // output channel k = R m[5k] + G m[5k+1] + B m[5k+2] + A m[5k+3].
    float columns[16];
    // The filter's rows are five values long, the fifth being the offset, hence the stride of 5
    // here against 4 in the uniform. Row 1, for example, copies m[5] to m[8] into columns[4] to
    // columns[7], and m[9] goes into the bias.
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
    // The kernel's centre, rounded up for even sizes: 3 columns give 1, 4 give 2 and 1 gives 0.
    // With 4 columns the taps therefore run from -2 to +1. The same numbers serve as the padding
    // when edges are not clamped.
    cx = int32_t(std::ceil((filter.matrixX - 1) / 2.0));
    cy = int32_t(std::ceil((filter.matrixY - 1) / 2.0));
    if (cx < 0) cx = 0;
    if (cy < 0) cy = 0;
}

// The number of weights really available: the product of the kernel's sides, cut to the length of
// the matrix. A 3 by 3 kernel with 7 stored values uses just those 7, so setUniforms never reads
// past the vector. The product is taken in 64 bits so that large sides cannot overflow it.
int32_t GLConvolutionFilterShader::entryCount() const {
    const int64_t count = int64_t(filter.matrixX) * filter.matrixY;
    if (count <= 0) return 0;
    return int32_t(std::min<int64_t>(count, int64_t(filter.matrix.size())));
}

// The choice between one and two passes rests on entryCount, as do the branches of setupPass,
// emitShader and setUniforms; they must agree, or an index would mean different passes in
// different methods.
int32_t GLConvolutionFilterShader::passCount(const FilterRect&, const FilterRect&) {
    return entryCount() == 0 ? 1 : 2;
}

void GLConvolutionFilterShader::setupPass(int32_t index, const FilterRect& srcRect, const FilterRect&,
                                          FilterPass* pass) {
    const float w = srcRect.width(), h = srcRect.height();
    const int32_t entries = entryCount();
    pass->sourceRect = srcRect;
    // Without weights there is nothing to sum: a single plain copy, with no padding and no
    // unpremultiplying.
    if (entries == 0) {
        pass->programKey = kConvolutionPlainPass;
        pass->setDest(0, 0, w, h);
        return;
    }
    if (index == 0) {
        pass->programKey = kConvolutionPlainPass | kConvolutionUnpremultiply;
        // Clamped edges are handled by limiting the taps in the kernel pass, so the image needs no
        // border here.
        if (filter.clamp) {
            pass->setDest(0, 0, w, h);
            return;
        }
        // The colour is split from ARGB into straight, not premultiplied, components, because the
        // image beside it is unpremultiplied in this pass too. 0x80FF0000 becomes red 1.0 with
        // alpha 128/255.
        const uint32_t c = filter.color;
        const float color[4] = {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                                float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f};
        // A border of cx columns and cy rows on each side lets the taps of edge pixels land on the
        // filter's colour. A 100 by 50 image with a 3 by 3 kernel goes to (1, 1, 101, 51) in a
        // target of 102 by 52. The target's size is rounded up to whole pixels, while the image
        // keeps its fractional extent.
        const FilterPixelRect size{0, 0, int32_t(std::ceil(w)) + 2 * cx, int32_t(std::ceil(h)) + 2 * cy};
        pass->setDestWithBand({float(cx), float(cy), w + cx, h + cy}, size, color);
        return;
    }
    pass->sampling = 1;
    // Bias, clamping, preserved alpha and the entry count each alter the generated text, so each
    // must be in the key. Counts above kMostEntries share the value 36, since their text has no
    // loop and no array sizes.
    pass->programKey = kConvolutionPass | (filter.bias != 0 ? kConvolutionBias : 0) |
                       (filter.clamp ? kConvolutionClamp : 0) |
                       (filter.preserveAlpha ? kConvolutionPreserveAlpha : 0) |
                       uint32_t(std::min(entries, kMostEntries + 1)) << kConvolutionEntryShift;
    // In this pass w and h are those of the first pass's output, border included, when edges are
    // not clamped.
    pass->setDest(0, 0, w, h);
    // Without clamping the padded image is filtered whole and lies cx, cy further out
    // than the source: the result grows by the kernel's reach on every side, as the
    // software filter's does.
    if (!filter.clamp) {
        pass->offset[0] = -float(cx);
        pass->offset[1] = -float(cy);
    }
}

void GLConvolutionFilterShader::emitShader(int32_t index, const FilterPass&, GLSLProgramBuilder& builder) {
    const int32_t entries = entryCount();
    if (entries == 0) return;
    // The first pass leaves straight colour in its scratch target, and the kernel pass multiplies
    // alpha back in. The two lines belong together: dropping either would darken or brighten
    // translucent pixels.
    if (index == 0) {
        builder.appendBody(kSimpleFilterFragment, kUnpremultiplyLine);
        return;
    }
    // A larger kernel skips the sum, but its second pass still runs to undo the unpremultiplying,
    // and its result still grows by the border when edges are not clamped.
    if (entries <= kMostEntries) {
        char line[96];
        std::snprintf(line, sizeof line, "uniform vec2 u_offsets[%d];\n", int(entries));
        builder.appendDeclarations(kSimpleFilterFragment, line);
        std::snprintf(line, sizeof line, "uniform float u_weights[%d];\n", int(entries));
        builder.appendDeclarations(kSimpleFilterFragment, line);
        if (filter.bias != 0) builder.appendDeclarations(kSimpleFilterFragment, "uniform float u_bias;\n");
        if (filter.clamp)
            builder.appendDeclarations(kSimpleFilterFragment,
                                       "uniform vec2 u_texMinBound;\nuniform vec2 u_texMaxBound;\n");
        // The centre's alpha has to be saved before the next line resets cur_color to start the
        // sum.
        if (filter.preserveAlpha) builder.appendBody(kSimpleFilterFragment, "float alpha = cur_color.a;\n");
        builder.appendBody(kSimpleFilterFragment, "cur_color = vec4(0.0);\n");
        std::snprintf(line, sizeof line, "for( int i = 0; i<%d; ++i ){\n", int(entries));
        builder.appendBody(kSimpleFilterFragment, line);
        builder.appendBody(
            kSimpleFilterFragment,
            filter.clamp ? "  vec2 texPos = clamp(v_texCoord + u_offsets[i],u_texMinBound,u_texMaxBound);"
                         : "  vec2 texPos = v_texCoord + u_offsets[i];");
        builder.appendBody(kSimpleFilterFragment,
                           "  cur_color += vec4(u_weights[i]) * texture2D(u_texture,texPos);\n}\n");
        if (filter.bias != 0) builder.appendBody(kSimpleFilterFragment, "cur_color += vec4(u_bias);\n");
        // Restored after the bias, so that the bias cannot shift a preserved alpha.
        if (filter.preserveAlpha) builder.appendBody(kSimpleFilterFragment, "cur_color.a = alpha;\n");
        // A sum past 1.0 (weights adding to more than one, a bias) would otherwise be
        // premultiplied by an alpha above 1.0 into colours brighter than their alpha.
        builder.appendBody(kSimpleFilterFragment, "cur_color = clamp(cur_color, 0.0, 1.0);\n");
    }
    builder.appendBody(kSimpleFilterFragment, kRepremultiplyLine);
}

void GLConvolutionFilterShader::setUniforms(float, float, float texelW, float texelH, int32_t index,
                                            const FilterPass& pass, GLSLProgram& program) {
    const int32_t entries = entryCount();
    // These uniforms are declared only in the text of a kernel pass with 1 to kMostEntries
    // weights, so the other cases have nothing to set.
    if (index != 1 || entries == 0 || entries > kMostEntries) return;
    std::vector<float> offsets(static_cast<size_t>(entries) * 2);
    std::vector<float> weights(static_cast<size_t>(entries));
    // A divisor of 0 counts as 1, which avoids infinite weights.
    const float divisor = filter.divisor == 0 ? 1.0f : filter.divisor;
    const int32_t columns = filter.matrixX;
    for (int32_t i = 0; i < entries; ++i) {
        // Weights are stored row by row, the top row first. In a 3 by 3 kernel, entry 5 is row 1,
        // column 2, one texel to the right of the centre. Entry 0 is one texel left and one up; up
        // means a higher row in GL's orientation, hence the minus sign on y.
        const int32_t r = i / columns, q = i % columns;
        offsets[size_t(i) * 2] = float(q - cx) * texelW;
        offsets[size_t(i) * 2 + 1] = -float(r - cy) * texelH;
        weights[size_t(i)] = filter.matrix[size_t(i)] / divisor;
    }
    setVec2Array("u_offsets", offsets.data(), entries);
    setFloatArray(program, "u_weights", weights.data(), entries);
    // The bias is added after the division by the divisor and is in 0..255 units: 51 adds 0.2.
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

GLDisplacementFilterShader::GLDisplacementFilterShader(GLDrawContext* drawContext,
                                                       const DisplacementMapFilter& filter)
    : GLFilterShader(drawContext), filter(filter) {}

bool GLDisplacementFilterShader::fetchMap() {
    // A name already fetched is kept for the life of this shader. After a failure it stays 0, so
    // the next call asks again.
    if (m_mapTexture) return true;
    const DisplacementMapTextures::Texture texture =
        drawContext->displacementMaps.textureFor(*drawContext, filter.map);
    m_mapTexture = texture.name;
    m_mapWidth = texture.width;
    m_mapHeight = texture.height;
    return m_mapTexture != 0;
}

void GLDisplacementFilterShader::setupPass(int32_t, const FilterRect& srcRect, const FilterRect&,
                                           FilterPass* pass) {
    const uint32_t x = displacementChannelIndex(filter.componentX),
                   y = displacementChannelIndex(filter.componentY);
    // The order matters: the map is fetched last, so a filter with no map or no displacing channel
    // causes no upload. When this ends up false, the key keeps no option bits and the pass is a
    // plain copy.
    active = filter.map && filter.map->canvas() && (x != 0 || y != 0) && fetchMap();
    pass->programKey = kDisplacementPass;
    // The displaced taps land between texels, as the software filter's bilinear ones do.
    pass->sampling = 1;
    pass->sourceRect = srcRect;
    // Kept because setUniforms needs the image's height without margins to find the map's top edge
    // in an upward target.
    m_inputHeight = srcRect.height();
    marginX = marginY = 0;
    if (active && filter.mode == DisplacementMapFilter::kColor) {
        // The growth of the colour mode: the map's largest displacement per axis, as the
        // software filter measures it.
        const Zunder::SRECT unit{0, 1, 0, 1};
        Zunder::SRECT grown;
        filter.generateFilterRect(unit, unit, grown, 1, {scaleX, scaleY});
        // The unit rectangle starts at 0, so a grown minimum of -12 means a margin of 12. The same
        // margin is used on the opposite side.
        marginX = float(-grown.xmin);
        marginY = float(-grown.ymin);
    }
    // The source rectangle grows past the image so that colours can be pushed outside its edges.
    // With margins 12 and 8, an image at (0, 0, 100, 50) is read from (-12, -8, 112, 58) into a
    // 124 by 66 target, and the offset of (-12, -8) keeps the image in place.
    pass->sourceRect = {srcRect.x0 - marginX, srcRect.y0 - marginY, srcRect.x1 + marginX,
                        srcRect.y1 + marginY};
    pass->setDest(0, 0, srcRect.width() + 2 * marginX, srcRect.height() + 2 * marginY);
    pass->offset[0] = -marginX;
    pass->offset[1] = -marginY;
    passWidth = pass->sourceRect.width();
    passHeight = pass->sourceRect.height();
    if (active)
        pass->programKey |= x << kDisplacementComponentXShift | y << kDisplacementComponentYShift |
                            (filter.mode & 3) << kDisplacementModeShift;
}

void GLDisplacementFilterShader::emitShader(int32_t, const FilterPass& pass, GLSLProgramBuilder& builder) {
    if (!active) return;
    constexpr int kVertex = GLSLProgramBuilder::kVertexStage;
    builder.appendDeclarations(kVertex, "varying vec2 v_texCoord2;\nuniform mat4 u_textureMatrix2;\n");
    builder.appendBody(kVertex, "v_texCoord2 = (u_textureMatrix2 * vec4(a_position,0.0,1.0) ).xy;\n");
    builder.appendDeclarations(kSimpleFilterFragment,
                               "varying vec2 v_texCoord2;\nuniform sampler2D u_displacement;\nuniform vec4 "
                               "u_imageBounds;\nuniform vec4 u_boundsScale;\nuniform vec2 u_scale;\n");
    // The unit given here must be the one setUniforms binds the map to.
    builder.addSamplerBinding(GLint(kDisplacementMapUnit), "u_displacement", 1);
    // Positions that fall outside the map get a scale of zero, so they are not displaced. Inside
    // it, a channel value of 0.5 means no movement, and lower and higher values move in opposite
    // directions.
    builder.appendBody(
        kSimpleFilterFragment,
        "vec4 rawdisp = texture2D(u_displacement,v_texCoord2);\nvec2 disp;\nvec2 scale = u_scale;\n"
        "if( v_texCoord2.x>=1.0 ||  v_texCoord2.x<=0.0 || v_texCoord2.y>=1.0 ||  v_texCoord2.y<=0.0) "
        "\n  scale=vec2(0.0,0.0);\n");
    // Index 0 is a placeholder that the tests on x and y keep from being printed;
    // displacementChannelIndex yields at most 4, so the array covers the rest.
    const char letters[5] = {0, 'r', 'g', 'b', 'a'};
    const uint32_t x = (pass.programKey >> kDisplacementComponentXShift) & 7;
    const uint32_t y = (pass.programKey >> kDisplacementComponentYShift) & 7;
    char line[96];
    if (x) {
        std::snprintf(line, sizeof line, "disp.x = v_texCoord.x + ((rawdisp.%c-0.5) * scale.x);\n",
                      letters[x]);
        builder.appendBody(kSimpleFilterFragment, line);
    } else {
        builder.appendBody(kSimpleFilterFragment, "disp.x = v_texCoord.x;\n");
    }
    if (y) {
        std::snprintf(line, sizeof line, "disp.y = v_texCoord.y + ((rawdisp.%c-0.5) * scale.y);\n",
                      letters[y]);
        builder.appendBody(kSimpleFilterFragment, line);
    } else {
        builder.appendBody(kSimpleFilterFragment, "disp.y = v_texCoord.y;\n");
    }
    // An if without its statement: the next text appended becomes its body, so that text must
    // begin with the single statement meant to be conditional. The lower bounds count as inside
    // and the upper ones as outside.
    const char* outside =
        "if( disp.x>=u_imageBounds.z ||  disp.x<u_imageBounds.x ||    disp.y>=u_imageBounds.w ||  "
        "disp.y<u_imageBounds.y) \n";
    switch ((pass.programKey >> kDisplacementModeShift) & 3) {
        // The position is turned into a fraction of the image, its whole part dropped, and the
        // rest mapped back. With bounds 0.25 to 0.75, a position of 0.85 gives 1.2, then 0.2, and
        // ends at 0.35. Since floor rounds down, positions below the lower bound wrap correctly
        // too.
        case DisplacementMapFilter::kWrap:
            // Wrapped within the image's bounds, which need not start at the texture's
            // origin.
            builder.appendBody(
                kSimpleFilterFragment,
                "disp.xy = disp.xy-u_imageBounds.xy;\ndisp.xy *= u_boundsScale.xy;\ndisp.xy = "
                "disp.xy-floor(disp.xy);\ndisp.xy = disp.xy*u_boundsScale.zw + u_imageBounds.xy;\n"
                "cur_color = texture2D(u_texture,disp.xy);\n");
            break;
        case DisplacementMapFilter::kClamp:
            builder.appendBody(kSimpleFilterFragment,
                               "disp.xy = clamp(disp.xy,u_imageBounds.xy,u_imageBounds.zw);\ncur_color = "
                               "texture2D(u_texture,disp.xy);\n");
            break;
        // The position is reset before the fetch, so a tap that leaves the image reads the
        // undisplaced pixel.
        case DisplacementMapFilter::kIgnore:
            builder.appendBody(kSimpleFilterFragment, outside);
            builder.appendBody(kSimpleFilterFragment,
                               "  disp.xy=v_texCoord.xy;\ncur_color = texture2D(u_texture,disp.xy);\n");
            break;
        // Here the fetch comes first and the test then replaces its result, the reverse of the
        // order used for kIgnore.
        default:
            builder.appendDeclarations(kSimpleFilterFragment, "uniform vec4 u_constColor;\n");
            builder.appendBody(kSimpleFilterFragment, "cur_color = texture2D(u_texture,disp.xy);\n");
            builder.appendBody(kSimpleFilterFragment, outside);
            builder.appendBody(kSimpleFilterFragment, "  cur_color=u_constColor;\n");
            break;
    }
}

void GLDisplacementFilterShader::setUniforms(float, float, float texelW, float texelH, int32_t,
                                             const FilterPass& pass, GLSLProgram& program) {
    if (!active) return;
    const float sx = scaleX, sy = scaleY;
    const float mapW = float(m_mapWidth) * sx, mapH = float(m_mapHeight) * sy;
    const float px = float(filter.mapPointX) * sx, py = float(filter.mapPointY) * sy;
    // The map's texture holds its rows top first. Over the pass's unit square: x runs
    // from the margin's left edge; y, in targets whose rows run upward, from the bottom.
    mapScaleX = passWidth / mapW;
    // Maps the pass's unit square to the map's 0..1 range. With a margin of 12, a map point of 20
    // and a map 50 wide, the left edge lies at -0.64, and the map begins 20 pixels inside the
    // image.
    mapTranslateX = -(marginX + px) / mapW;
    if (yAxisDown()) {
        // The negative scale turns the map over. With height 50, margin 8, map point 10 and a map
        // 40 high, the bottom edge is at 1.2 and the top at 1.2 - 1.65 = -0.45.
        mapScaleY = -passHeight / mapH;
        mapTranslateY = (marginY + m_inputHeight - py) / mapH;
    } else {
        mapScaleY = passHeight / mapH;
        mapTranslateY = -(marginY + py) / mapH;
    }
    // Column-major, as GL expects, so the translation sits in elements 12 and 13.
    const float matrix[16] = {mapScaleX,     0, 0, 0, 0, mapScaleY, 0, 0, 0, 0, 1, 0, mapTranslateX,
                              mapTranslateY, 0, 1};
    program.setUniformMatrix4fv("u_textureMatrix2", matrix, 1);
    // A map value of 255/255 moves by half the scale; downward on the screen is toward
    // lower rows in an upward target.
    const float scale[2] = {filter.scaleX * sx * texelW,
                            (yAxisDown() ? -1.0f : 1.0f) * filter.scaleY * sy * texelH};
    setVec2Array("u_scale", scale, 1);
    // The margins come off again: the bounds describe the image itself, so taps into the margin
    // count as outside and take the constant colour.
    const FilterRect image{pass.sourceRect.x0 + marginX, pass.sourceRect.y0 + marginY,
                           pass.sourceRect.x1 - marginX, pass.sourceRect.y1 - marginY};
    const float bounds[4] = {image.x0 * texelW, image.y0 * texelH, image.x1 * texelW, image.y1 * texelH};
    const uint32_t mode = filter.mode & 3;
    if (mode == DisplacementMapFilter::kClamp) {
        // Clamped to the edge texels' centres, so no fetch reaches past the image.
        const float inside[4] = {bounds[0] + 0.5f * texelW, bounds[1] + 0.5f * texelH,
                                 bounds[2] - 0.5f * texelW, bounds[3] - 0.5f * texelH};
        program.setUniform4fv("u_imageBounds", inside, 1);
    } else {
        program.setUniform4fv("u_imageBounds", bounds, 1);
    }
    const float w = bounds[2] - bounds[0], h = bounds[3] - bounds[1];
    // Size and reciprocal for the wrap mode, taken from the full bounds. An empty axis gets 0
    // instead of a division by zero.
    const float boundsScale[4] = {w > 0 ? 1 / w : 0, h > 0 ? 1 / h : 0, w, h};
    program.setUniform4fv("u_boundsScale", boundsScale, 1);
    if (mode == DisplacementMapFilter::kColor) {
        // This pass never unpremultiplies, unlike the convolution, so its constant colour is
        // scaled by its own alpha rather than passed on straight.
        const uint32_t c = Zunder::scaleColorARGB(filter.color | 0xFF000000u, filter.color >> 24);
        const float color[4] = {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                                float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f};
        program.setUniform4fv("u_constColor", color, 1);
    }
    const GLFunctions& gl = drawContext->gl();
    gl.glActiveTexture(GL_TEXTURE0 + kDisplacementMapUnit);
    // Unit 2 stays active for the draw; finishPass unbinds the map and makes unit 0 active again.
    // Both depend on the same flag, so they stay paired.
    gl.glBindTexture(GL_TEXTURE_2D, m_mapTexture);
}

void GLDisplacementFilterShader::finishPass(int32_t) {
    if (!active) return;
    const GLFunctions& gl = drawContext->gl();
    gl.glActiveTexture(GL_TEXTURE0 + kDisplacementMapUnit);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glActiveTexture(GL_TEXTURE0);
}

}  // namespace render
