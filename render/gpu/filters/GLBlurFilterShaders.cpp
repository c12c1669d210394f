/*
 * Plans and sets up the GPU passes of the blur filter and of the shadow, glow and bevel family. A
 * large radius is handled by halving the image until a short row of taps covers it, blurring
 * across and then down, and scaling the result back up in the last pass. For each run passCount
 * must come first, as it fills the blur plan and the halving counters; setupPass then uses the
 * counters up in index order. The shader text and the uniforms are chosen from the program key
 * that setupPass stored, so the three must agree.
 */
#include "render/gpu/filters/GLBlurFilterShaders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GradientRampCache.h"
#include "render/soft/filters/BlurFilter.h"
#include "render/soft/filters/DropShadowFilter.h"
#include "render/soft/filters/GradientFilter.h"

namespace render {

using stage3d::GLSLProgram;
using stage3d::GLSLProgramBuilder;

namespace {

constexpr int kBlurVertex = GLSLProgramBuilder::kVertexStage;
constexpr int kBlurFragment = GLSLProgramBuilder::kFragmentStage;
// The border every downsampled image keeps inside its target, and the part of it the
// blur passes draw into.
constexpr float kBlurBorder = 16.0f;
// A 9-tap pass reads up to 8 texels away, so from the edge of the drawn part it reaches exactly
// the edge of the 16-pixel border.
constexpr float kBlurReach = 8.0f;
constexpr float kBlurTransparent[4] = {0, 0, 0, 0};
constexpr float kBlurWhite[4] = {1, 1, 1, 1};
// The low 16 bits of a program key name the kind of pass; the tap count sits above them.
constexpr int kTapShift = 16;
// Tap counts go up to 9 and so fit in the top four bits of the 32-bit key.
constexpr int kShadowTapShift = 28;

// Halves the axes whose count is not used up; the pass that uses up the last count
// puts the image inside the border.
void setupHalvingPass(const FilterRect& input, int32_t& countX, int32_t& countY, uint32_t key,
                      const float borderColor[4], FilterPass* pass) {
    // The counters are references to the shader's members and drop with each call, so each halving
    // pass must be set up exactly once. With a width of 101 and a count of 2, the first pass draws
    // 51 pixels at the origin; the second draws 26, from 16 to 42 in a target 58 wide.
    pass->programKey = key;
    pass->sampling = 1;
    pass->sourceRect = input;
    float w = input.width(), h = input.height();
    if (countX > 0) {
        w = std::ceil(w / 2);
        --countX;
    }
    if (countY > 0) {
        h = std::ceil(h / 2);
        --countY;
    }
    if (countX == 0 && countY == 0)
        pass->setDestWithBand({kBlurBorder, kBlurBorder, w + kBlurBorder, h + kBlurBorder},
                              {0, 0, int32_t(w + 2 * kBlurBorder), int32_t(h + 2 * kBlurBorder)},
                              borderColor);
    else
        pass->setDest(0, 0, w, h);
}

// The image of `width` x `height` with the border round it.
void setupBorderedPass(float width, float height, const float borderColor[4], FilterPass* pass) {
    // Used when there is no halving pass to add the border, so the blur passes find the same
    // layout either way.
    pass->setDestWithBand(
        {kBlurBorder, kBlurBorder, width + kBlurBorder, height + kBlurBorder},
        {0, 0, int32_t(std::ceil(width + 2 * kBlurBorder)), int32_t(std::ceil(height + 2 * kBlurBorder))},
        borderColor);
}

// Positive values shrink the rectangle on all four sides: 0 to 58 inset by 16 gives 16 to 42, the
// image without its border.
FilterRect insetFilterRect(const FilterRect& r, float by) {
    return {r.x0 + by, r.y0 + by, r.x1 - by, r.y1 - by};
}

// Starts at 0 whatever the rectangle's origin, so the target also holds what lies left of and
// above it.
FilterPixelRect wholeTarget(const FilterRect& r) {
    return {0, 0, int32_t(std::ceil(r.x1)), int32_t(std::ceil(r.y1))};
}

// The tap shader of a blur pass: taps - 1 coordinates from the vertex stage, pairs of
// taps summed under one weight each.
void emitBlurTaps(GLSLProgramBuilder& builder, uint32_t taps) {
    // Below three taps no code is added and the pass just copies. With 5 taps there are 2 pairs,
    // weight[3], offset[2] and the coordinates v_tapCoord0 to v_tapCoord3; each offset serves both
    // sides of the centre.
    if (taps < 3) return;
    const int pairs = int(taps / 2);
    char line[160];
    std::snprintf(line, sizeof line, "uniform float weight[%d];\n", pairs + 1);
    builder.appendDeclarations(kBlurFragment, line);
    std::snprintf(line, sizeof line, "uniform vec2 offset[%d];\n", pairs);
    builder.appendDeclarations(kBlurVertex, line);
    for (int i = 0; i <= int(taps) - 2; ++i) {
        std::snprintf(line, sizeof line, "varying vec2 v_tapCoord%d;\n", i);
        builder.appendDeclarations(kBlurVertex, line);
        builder.appendDeclarations(kBlurFragment, line);
    }
    // The centre weight has to come before the sums, or it would scale the other taps as well.
    builder.appendBody(kBlurFragment, "cur_color *= weight[0];\n");
    for (int j = 1; j <= pairs; ++j) {
        std::snprintf(line, sizeof line,
                      "  cur_color += (texture2D(u_texture, v_tapCoord%d)+\n\t\t\t\t   texture2D(u_texture, "
                      "v_tapCoord%d))*weight[%d];\n",
                      2 * j - 2, 2 * j - 1, j);
        builder.appendBody(kBlurFragment, line);
        std::snprintf(
            line, sizeof line,
            "  v_tapCoord%d = v_texCoord + offset[%d];\n  v_tapCoord%d = v_texCoord - offset[%d];\n",
            2 * j - 2, j - 1, 2 * j - 1, j - 1);
        builder.appendBody(kBlurVertex, line);
    }
}

// The pair weights and the offsets of their linear fetches along one axis.
void setBlurTapUniforms(GLFilterShader& shader, GLSLProgram& program, uint32_t taps, float radius,
                        float factor, int32_t quality, bool horizontal, float texel) {
    // The same limit as in emitBlurTaps, which declares neither uniform below three taps.
    if (taps < 3) return;
    float w[9];
    blurWeights(taps, radius, factor, quality, w);
    const int pairs = int(taps / 2);
    float weights[5] = {w[0], 0, 0, 0, 0};
    float offsets[8] = {};
    for (int j = 1; j <= pairs; ++j) {
        // One linear fetch between two texels stands for both of them. With weights 0.2 and 0.1
        // the pair weighs 0.3 and is read at 1 + 0.1 / 0.3 = 1.33 texels, where filtering mixes
        // two thirds of the first texel with one third of the second. The pass must therefore
        // sample linearly.
        const float pair = w[2 * j - 1] + w[2 * j];
        weights[j] = pair;
        // A pair of weight 0 would divide by zero; its distance does not matter, as it adds
        // nothing.
        const float distance = pair == 0 ? 0.0f : (float(2 * j - 1) + w[2 * j] / pair) * texel;
        offsets[(j - 1) * 2] = horizontal ? distance : 0.0f;
        offsets[(j - 1) * 2 + 1] = horizontal ? 0.0f : distance;
    }
    program.setUniform1fv("weight", weights, pairs + 1);
    shader.setVec2Array("offset", offsets, pairs);
}

}  // namespace

float blurRadius(double blur, float scale, int32_t quality) {
    if (quality <= 0) return 0.0f;
    // Only the part of the blur above 1 is scaled, so a blur of 1 stays 1 at any scale, while a
    // blur of 4 at scale 2 reaches 7.
    double reach = (blur - 1) * scale + 1;
    // Written as a negated test so that NaN also becomes 1.
    if (!(reach >= 1)) reach = 1;
    const float radius = float(reach * filterQualityFactor(quality) * 0.5);
    // A radius of 1 or less counts as no blur, which later gives 0 taps.
    return radius <= 1.0f ? 0.0f : radius;
}

// Takes the radius in pixels of the halved image. The result is 0 or an odd number: the centre
// plus whole pairs on both sides.
uint32_t blurTapsFor(float r) {
    if (r <= 0) return 0;
    if (r <= 2) return 3;
    if (r <= 4) return 5;
    if (r <= 6) return 7;
    return 9;
}

// Fills the weights of the centre and one side. Entries from taps upward stay 0, and with 0 taps
// all of them do.
void blurWeights(uint32_t taps, float radius, float factor, int32_t quality, float weights[9]) {
    for (int i = 0; i < 9; ++i) weights[i] = 0;
    if (taps == 0) return;
    taps = std::min<uint32_t>(taps, 9);
    weights[0] = 1;
    if (quality == 1) {
        // Quality 1 gives a box with a soft end. A radius of 3 with a factor of 1 makes u 2.5, so
        // with 5 taps the raw weights are 1, 1, 1, 0.5, 0; their two-sided sum is 6, twice the
        // radius.
        const float u = std::max(radius / factor - 0.5f, 0.0f);
        for (uint32_t i = 1; i < taps; ++i) {
            const float fi = float(i);
            weights[i] = fi <= u ? 1.0f : (fi - 1 < u && u < fi) ? u - (fi - 1) : 0.0f;
        }
    } else {
        // Other qualities use a Gaussian whose radius is three sigma. Distances are multiplied by
        // the factor because the radius is in pixels of the image before halving.
        const float sigma = radius / 3;
        for (uint32_t i = 1; i < taps; ++i) {
            const float d = float(i) * factor;
            weights[i] = sigma > 0 ? std::exp(-(d * d) / (2 * sigma * sigma)) : 0.0f;
        }
    }
    float total = weights[0];
    // Side weights count twice, since each is used on both sides of the centre; after the division
    // the whole kernel sums to 1 and keeps the brightness.
    for (uint32_t i = 1; i < taps; ++i) total += 2 * weights[i];
    for (uint32_t i = 0; i < taps; ++i) weights[i] /= total;
}

void BlurPlan::plan(double blurX, double blurY, int32_t quality, float scaleX, float scaleY, float sourceW,
                    float sourceH) {
    radiusX = blurRadius(blurX, scaleX, quality);
    radiusY = blurRadius(blurY, scaleY, quality);
    // Halves until the remaining radius is at most 4. The factor is the true ratio of the sizes,
    // not a power of two, because odd sizes round up: radius 10 on width 101 goes to 51 and then
    // 26, giving a count of 2 and a factor of 101 / 26 = 3.88.
    auto halve = [](float k, float w, int32_t& count, float& factor) {
        count = 0;
        factor = 1.0f;
        while (k > 4) {
            k /= 2;
            const float half = std::ceil(w / 2);
            if (half < 1) break;
            factor = factor * w / half;
            ++count;
            w = half;
        }
    };
    halve(radiusX, sourceW, downsampleX, factorX);
    halve(radiusY, sourceH, downsampleY, factorY);
    // The radius is divided by the true factor: 10 / 3.88 is 2.57, which takes 5 taps.
    tapsX = blurTapsFor(radiusX / factorX);
    tapsY = blurTapsFor(radiusY / factorY);
}

int32_t GLBlurFilterShader::passCount(const FilterRect& srcRect, const FilterRect& dstRect) {
    // An empty source needs no passes, and the plan keeps its earlier values.
    if (srcRect.width() <= 0 || srcRect.height() <= 0) return 0;
    blur.plan(filter.blurX, filter.blurY, filter.quality, scaleX, scaleY, srcRect.width(), srcRect.height());
    blur.outWidth = dstRect.width() > 0 ? dstRect.width() : srcRect.width();
    blur.outHeight = dstRect.height() > 0 ? dstRect.height() : srcRect.height();
    // setupHalvingPass counts these copies down, while the plan's own counts stay whole for the
    // later passes.
    m_countX = blur.downsampleX;
    m_countY = blur.downsampleY;
    // Four passes come on top of the halvings: the first copy, the two blur directions and the
    // final scaling. Two halvings make 6 passes.
    blur.passTotal = filter.quality <= 0 ? 1 : uint32_t(blur.halvings() + 4);
    return int32_t(blur.passTotal);
}

void GLBlurFilterShader::setupPass(int32_t index, const FilterRect& srcRect, const FilterRect&,
                                   FilterPass* pass) {
    // With m halvings the order is: index 0 copies, 1 to m halve, m + 1 blurs across, m + 2 blurs
    // down and m + 3 scales back up.
    const int32_t m = blur.halvings();
    pass->sourceRect = srcRect;
    if (filter.quality <= 0) {
        pass->programKey = kBlurCopyPass;
        pass->setDest(0, 0, srcRect.width(), srcRect.height());
    } else if (index == 0) {
        pass->programKey = kBlurFirstPass;
        if (m == 0)
            setupBorderedPass(srcRect.width(), srcRect.height(), kBlurTransparent, pass);
        else
            pass->setDest(0, 0, srcRect.width(), srcRect.height());
    } else if (index <= m) {
        setupHalvingPass(srcRect, m_countX, m_countY, kBlurDownsamplePass, kBlurTransparent, pass);
    } else if (index <= m + 2) {
        const uint32_t taps = index == m + 1 ? blur.tapsX : blur.tapsY;
        // Both directions share a program when their tap counts match, as the direction is found
        // only in the offset uniforms.
        pass->programKey = kBlurTapsPass | taps << kTapShift;
        pass->sampling = 1;
        pass->setDest(srcRect.x0, srcRect.y0, srcRect.x1, srcRect.y1);
        pass->destSize = wholeTarget(srcRect);
    } else {
        pass->programKey = kBlurFinalPass;
        pass->sampling = 1;
        const float cx = std::ceil(blur.radiusX), cy = std::ceil(blur.radiusY);
        const FilterRect image = insetFilterRect(srcRect, kBlurBorder);
        // The output margin of cx pixels has to be measured in the halved image: with an image of
        // 26 for an output of 101, a margin of 10 becomes 2.57. Source and destination then cover
        // the same area.
        const float ex = cx * image.width() / blur.outWidth, ey = cy * image.height() / blur.outHeight;
        pass->sourceRect = {image.x0 - ex, image.y0 - ey, image.x1 + ex, image.y1 + ey};
        pass->setDest(0, 0, blur.outWidth + 2 * cx, blur.outHeight + 2 * cy);
        // The result grew by the margin on each side, so it starts that far before the source's
        // origin.
        pass->offset[0] = -cx;
        pass->offset[1] = -cy;
    }
}

void GLBlurFilterShader::emitShader(int32_t, const FilterPass& pass, GLSLProgramBuilder& builder) {
    if ((pass.programKey & 0xFFFF) == kBlurTapsPass) emitBlurTaps(builder, pass.programKey >> kTapShift);
}

void GLBlurFilterShader::setUniforms(float, float, float texelW, float texelH, int32_t index,
                                     const FilterPass& pass, GLSLProgram& program) {
    if ((pass.programKey & 0xFFFF) != kBlurTapsPass) return;
    // This index must match the one setupPass gives the blur across.
    const bool horizontal = index == blur.halvings() + 1;
    setBlurTapUniforms(*this, program, horizontal ? blur.tapsX : blur.tapsY,
                       horizontal ? blur.radiusX : blur.radiusY, horizontal ? blur.factorX : blur.factorY,
                       filter.quality, horizontal, horizontal ? texelW : texelH);
}

uint32_t GLShadowFilterShader::keyOptions() const {
    // The flags that change the shader text are part of the key, so two filters share a program
    // only when their text is the same. Knockout and inner together add 0x600, which the shift
    // moves above the pass kind.
    const ShadowFamilyRecord& r = filter.record;
    const uint32_t options = uint32_t(type) | (r.compositeSource ? 0x100u : 0) | (r.knockout ? 0x200u : 0) |
                             (r.inner ? 0x400u : 0) | (r.bevel ? 0x800u : 0) | (r.onTop ? 0x1000u : 0);
    return options << 16;
}

bool GLShadowFilterShader::innerWhite() const {
    // Inner effects blur the inverted alpha, so the area outside the image counts as full. An
    // inner gradient glow is left out here because its shader inverts the value when it reads the
    // ramp.
    return filter.record.inner && type != BitmapFilter::kGradientGlow;
}

bool GLShadowFilterShader::fullFilter() const {
    // For these filters the composite looks at onTop, for the others at compositeSource.
    return filter.record.bevel || type == BitmapFilter::kGradientGlow;
}

int32_t GLShadowFilterShader::passCount(const FilterRect& srcRect, const FilterRect&) {
    if (srcRect.width() <= 0 || srcRect.height() <= 0) return 0;
    const ShadowFamilyRecord& r = filter.record;
    sourceWidth = srcRect.width();
    sourceHeight = srcRect.height();
    // The offset is rounded to whole pixels: a distance of 4 at 45 degrees gives 2.83 and so 3.
    offsetX = float(std::floor(std::cos(r.angle) * r.distance * scaleX + 0.5));
    offsetY = float(std::floor(std::sin(r.angle) * r.distance * scaleY + 0.5));
    if (yAxisDown()) offsetY = -offsetY;
    blur.plan(r.blurX, r.blurY, r.quality, scaleX, scaleY, sourceWidth, sourceHeight);
    blur.outWidth = sourceWidth;
    blur.outHeight = sourceHeight;
    const float kx = blur.radiusX, ky = blur.radiusY;
    if (r.bevel) {
        // A bevel samples the blur on both sides of the image, at plus and minus the offset, so
        // opposite margins are equal.
        marginLeft = marginRight = std::ceil(kx) + std::fabs(offsetX);
        marginTop = marginBottom = std::ceil(ky) + std::fabs(offsetY);
    } else {
        // The shadow moves away from one side and towards the other: with a radius of 5 and an
        // offset of 3 the left margin is 2 and the right 8. An offset beyond the radius leaves no
        // margin on the near side.
        marginLeft = offsetX < kx ? std::ceil(kx) - offsetX : 0;
        marginRight = offsetX > -kx ? std::ceil(kx) + offsetX : 0;
        marginTop = offsetY < ky ? std::ceil(ky) - offsetY : 0;
        marginBottom = offsetY > -ky ? std::ceil(ky) + offsetY : 0;
    }
    m_countX = blur.downsampleX;
    m_countY = blur.downsampleY;
    // Five passes on top of the halvings: preserve, alpha, the two blur directions and the
    // composite.
    blur.passTotal = uint32_t(blur.halvings() + 5);
    return int32_t(blur.passTotal);
}

void GLShadowFilterShader::setupPass(int32_t index, const FilterRect& srcRect, const FilterRect&,
                                     FilterPass* pass) {
    const int32_t m = blur.halvings();
    const float* borderColor = innerWhite() ? kBlurWhite : kBlurTransparent;
    pass->sourceRect = srcRect;
    if (index == 0) {
        pass->programKey = kShadowPreservePass | keyOptions();
        const float w = srcRect.width(), h = srcRect.height();
        // One transparent pixel is left on each side of the image, because the composite reads
        // past its edges.
        pass->setDestWithBand({1, 1, w + 1, h + 1},
                              {0, 0, int32_t(std::ceil(w)) + 2, int32_t(std::ceil(h)) + 2}, kBlurTransparent);
        pass->flags |= kPassIntoPreserved;
        // Kept for the composite, which works out its size and its source rectangle from it.
        preservedImageRect = {1, 1, int32_t(std::ceil(w + 1)), int32_t(std::ceil(h + 1))};
    } else if (index == 1) {
        pass->programKey = kShadowAlphaPass | keyOptions();
        // Takes off the one-pixel border that the preserve pass added, so the blur starts from the
        // image alone.
        pass->sourceRect = insetFilterRect(srcRect, 1);
        const float w = srcRect.width() - 2, h = srcRect.height() - 2;
        if (m == 0)
            setupBorderedPass(w, h, borderColor, pass);
        else
            pass->setDest(0, 0, w, h);
    } else if (index <= m + 1) {
        setupHalvingPass(srcRect, m_countX, m_countY, kShadowDownsamplePass, borderColor, pass);
    } else if (index <= m + 3) {
        // Both blur passes keep the border in the colour outside the image, so the
        // composite may sample anywhere in the target.
        const uint32_t taps = index == m + 2 ? blur.tapsX : blur.tapsY;
        // The blur text depends on the tap count alone, so the filter's options are left out of
        // this key.
        pass->programKey = kShadowTapsPass | taps << kShadowTapShift;
        pass->sampling = 1;
        const FilterRect reach = insetFilterRect(srcRect, kBlurReach);
        pass->sourceRect = reach;
        pass->setDestWithBand(reach, wholeTarget(srcRect), borderColor);
    } else {
        pass->programKey = kShadowCompositePass | keyOptions();
        pass->flags |= kPassTwoTextures;
        pass->sampling = 1;
        const FilterRect reach = insetFilterRect(srcRect, kBlurReach);
        // setUniforms turns this into the bounds that keep the shadow samples inside the drawn
        // part of the blurred target.
        blurredRect = reach;
        const FilterPixelRect& p = preservedImageRect;
        pass->setDest(0, 0, float(p.width()) + marginLeft + marginRight,
                      float(p.height()) + marginTop + marginBottom);
        // Covers the same area as the destination: with an image from 1 to 101 and margins of 2
        // and 8 it runs from -1 to 109, which is 110 pixels like the destination.
        pass->preservedRect = {float(p.x0) - marginLeft, float(p.y0) - marginTop, float(p.x1) + marginRight,
                               float(p.y1) + marginBottom};
        const float border = kBlurBorder - kBlurReach;
        // The border term leads from the drawn part back to the image's edge, and the margins are
        // divided by the factor because this target is halved. The shadow's offset is not
        // included; the shader adds it.
        pass->sourceRect = {
            reach.x0 + border - marginLeft / blur.factorX, reach.y0 + border - marginTop / blur.factorY,
            reach.x1 - border + marginRight / blur.factorX, reach.y1 - border + marginBottom / blur.factorY};
        pass->offset[0] = -marginLeft;
        pass->offset[1] = -marginTop;
    }
}

void GLShadowFilterShader::emitShader(int32_t index, const FilterPass& pass, GLSLProgramBuilder& builder) {
    const uint32_t kind = pass.programKey & 0xFFFF;
    const ShadowFamilyRecord& r = filter.record;
    // Puts the alpha, inverted for inner effects, into all channels, so the later passes can read
    // the shape from red.
    if (kind == kShadowAlphaPass) {
        builder.appendBody(kBlurFragment, innerWhite() ? "cur_color.rgba = vec4(1.0-cur_color.a);\n"
                                                       : "cur_color = vec4(cur_color.a);\n");
        return;
    }
    if (kind == kShadowTapsPass) {
        emitBlurTaps(builder, pass.programKey >> kShadowTapShift);
        return;
    }
    if (kind != kShadowCompositePass) return;
    builder.appendDeclarations(kBlurFragment,
                               "uniform float strength;\nuniform vec2 dropShadowOffset;\nuniform vec2 "
                               "minDropShadowBounds;\nuniform vec2 maxDropShadowBounds;\n");
    builder.appendBody(kBlurFragment,
                       "vec2 clampedPos =  v_texCoord1+dropShadowOffset;\nclampedPos = "
                       "clamp(clampedPos,minDropShadowBounds,maxDropShadowBounds);\n");
    const bool gradientType = type == BitmapFilter::kGradientGlow || type == BitmapFilter::kGradientBevel;
    if (gradientType) {
        builder.appendDeclarations(kBlurFragment, "uniform sampler2D u_ramp;\n");
        // Unit 2 must match the one setUniforms binds the ramp to.
        builder.addSamplerBinding(2, "u_ramp", 1);
    }
    // A bevel is the difference of two samples taken on opposite sides, so it is signed. Inner
    // bevels blur the inverted alpha, which flips that sign; the outer cases below negate the
    // value to make up for it.
    if (r.bevel) {
        builder.appendBody(kBlurFragment,
                           "vec4 dropShadow = texture2D(u_texture1, clampedPos );\nclampedPos =  "
                           "v_texCoord1-dropShadowOffset;\nclampedPos = "
                           "clamp(clampedPos,minDropShadowBounds,maxDropShadowBounds);\ndropShadow -= "
                           "texture2D(u_texture1, clampedPos );\ndropShadow *= vec4(strength);\n");
        if (type == BitmapFilter::kGradientBevel) {
            builder.appendBody(kBlurFragment, r.inner ? "vec2 UV = vec2(( dropShadow.x)*0.5 + 0.5,0.5);\n"
                                                      : "vec2 UV = vec2((-dropShadow.x)*0.5 + 0.5,0.5);\n");
            // The signed value has been moved from -1 to 1 into 0 to 1, so flat areas with no
            // difference read the middle of the ramp.
            builder.appendBody(kBlurFragment,
                               "UV.x = clamp(UV.x,0.0,1.0);\ndropShadow = texture2D(u_ramp,UV);\n");
        } else {
            if (!r.inner) builder.appendBody(kBlurFragment, "dropShadow = -dropShadow;\n");
            builder.appendDeclarations(kBlurFragment,
                                       "uniform vec4 constColor0;\nuniform vec4 constColor1;\n");
            // Positive differences take the first colour and negative ones the second.
            builder.appendBody(
                kBlurFragment,
                "if( dropShadow.r > 0.0 )\n\tdropShadow = constColor0*min(1.0,dropShadow.r);\nelse\n\t"
                "dropShadow = constColor1*min(1.0,-dropShadow.r);\n");
        }
    } else {
        // The strength can push the value past 1, so it is capped: 0.6 at strength 2 becomes 1.
        builder.appendBody(
            kBlurFragment,
            "vec4 dropShadow = vec4(min(1.0,texture2D(u_texture1, clampedPos ).r * strength));\n");
        if (type == BitmapFilter::kGradientGlow) {
            builder.appendBody(kBlurFragment,
                               r.inner ? "dropShadow = texture2D(u_ramp,vec2(1.0-dropShadow.x,0.5));\n"
                                       : "dropShadow = texture2D(u_ramp,vec2(dropShadow.x,0.5));\n");
        } else {
            builder.appendDeclarations(kBlurFragment, "uniform vec4 constColor0;\n");
            builder.appendBody(kBlurFragment, "dropShadow *= constColor0;\n");
        }
    }
    const bool full = fullFilter();
    const char* line;
    // Neither knockout nor inner: the effect lies over the source, under it, or replaces it.
    if (!r.knockout && !r.inner) {
        if (full)
            line = r.onTop ? "cur_color = cur_color*vec4(1.0-dropShadow.a) + dropShadow;\n"
                           : "cur_color = cur_color + dropShadow*vec4(1.0-cur_color.a);\n";
        else
            line = r.compositeSource ? "cur_color = cur_color +dropShadow*vec4(1.0-cur_color.a);\n"
                                     : "cur_color = dropShadow;\n";
    } else if (r.knockout && !r.inner) {
        // Knockout keeps the effect only where the source is transparent, except for bevels and
        // gradient glows on top, which keep all of it and drop the source.
        line = full && r.onTop ? "cur_color = dropShadow;\n"
                               : "cur_color = dropShadow * vec4(1.0-cur_color.a);\n";
    } else if (!r.knockout && r.compositeSource) {
        // The colour is divided by alpha, mixed and multiplied back, so the source's alpha stays
        // as it was and the effect cannot leave its shape. Pixels with an alpha of 0 are set to
        // black, because the division has no usable result there.
        line =
            "cur_color.rgb = cur_color.rgb * vec3(1.0/cur_color.a);\nif( cur_color.a == 0.0 ) cur_color.rgb "
            "= "
            "vec3(0.0);\ncur_color.rgb = cur_color.rgb*vec3(1.0-dropShadow.a) + "
            "dropShadow.rgb;\ncur_color.rgb *= "
            "vec3(cur_color.a);\n";
    } else {
        // Left are inner effects with knockout or without the source: the effect alone, cut to the
        // source's alpha.
        line = "cur_color = dropShadow * vec4(cur_color.a);\n";
    }
    builder.appendBody(kBlurFragment, line);
}

void GLShadowFilterShader::setUniforms(float, float, float texelW, float texelH, int32_t index,
                                       const FilterPass& pass, GLSLProgram& program) {
    const uint32_t kind = pass.programKey & 0xFFFF;
    const int32_t m = blur.halvings();
    const ShadowFamilyRecord& r = filter.record;
    if (kind == kShadowTapsPass) {
        const bool horizontal = index == m + 2;
        setBlurTapUniforms(*this, program, horizontal ? blur.tapsX : blur.tapsY,
                           horizontal ? blur.radiusX : blur.radiusY, horizontal ? blur.factorX : blur.factorY,
                           r.quality, horizontal, horizontal ? texelW : texelH);
        return;
    }
    if (kind != kShadowCompositePass) return;
    // Negative because a shadow moved to the right is read from further left. The offset is scaled
    // down to the halved image and then to texture units: 3 pixels at a factor of 2 move the
    // sample by 1.5 texels.
    const float offset[2] = {-offsetX / blur.factorX * texelW, -offsetY / blur.factorY * texelH};
    setVec2Array("dropShadowOffset", offset, 1);
    const float minBounds[2] = {blurredRect.x0 * texelW, blurredRect.y0 * texelH};
    const float maxBounds[2] = {blurredRect.x1 * texelW, blurredRect.y1 * texelH};
    setVec2Array("minDropShadowBounds", minBounds, 1);
    setVec2Array("maxDropShadowBounds", maxBounds, 1);
    // The strength is stored in 256ths, so 256 means 1.
    program.setUniform1f("strength", float(r.strength) / 256.0f);
    // The shader adds premultiplied colours, so each channel is multiplied by alpha: 0x80FF0000
    // gives red and alpha of about 0.5.
    auto premultiplied = [](uint32_t argb, float out[4]) {
        const float a = float(argb >> 24) / 255.0f;
        out[0] = float((argb >> 16) & 0xFF) / 255.0f * a;
        out[1] = float((argb >> 8) & 0xFF) / 255.0f * a;
        out[2] = float(argb & 0xFF) / 255.0f * a;
        out[3] = a;
    };
    float color[4];
    premultiplied(r.color, color);
    program.setUniform4fv("constColor0", color, 1);
    // The same condition under which emitShader declares constColor1.
    if (r.bevel && type != BitmapFilter::kGradientBevel) {
        premultiplied(r.color2, color);
        program.setUniform4fv("constColor1", color, 1);
    }
    if (gradient) {
        GradientStops stops;
        // The clamp keeps the copy below within the fixed arrays, and a negative count becomes 0.
        stops.count = uint32_t(std::clamp(gradient->count, 0, int32_t(GradientStops::kMaxStops)));
        for (uint32_t i = 0; i < stops.count; ++i) {
            stops.ratios[i] = gradient->ratios[i];
            stops.colors[i] = gradient->colors[i];
        }
        // An empty gradient becomes a single stop of colour 0, so the ramp is transparent
        // throughout.
        if (stops.count == 0) {
            stops.count = 1;
            stops.ratios[0] = 255;
            stops.colors[0] = 0;
        }
        // Computed last, so that it covers the final stops.
        stops.hash = stops.computeHash();
        m_ramp = drawContext->gradientRamp(stops, nullptr);
        if (m_ramp && m_ramp->bind(drawContext, 2, 0, kFilterLinear)) {
            const GLFunctions& gl = drawContext->gl();
            // glTexParameteri changes the bound texture, so this has to follow a successful bind.
            // Clamping keeps the ramp's two ends from mixing under linear filtering.
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }
}

void GLShadowFilterShader::finishPass(int32_t index) {
    // The composite is the last pass and the only one that sets the ramp, so the ramp is let go
    // once that pass is done.
    if (m_ramp && index == blur.halvings() + 4) {
        m_ramp->unbind(drawContext, 2);
        m_ramp = nullptr;
    }
}

}  // namespace render
