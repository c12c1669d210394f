#pragma once
// The GPU blur and the shadow family (drop shadow, glow, bevel, gradient glow, gradient
// bevel). A blur halves the image per axis until the remaining radius is at most 4,
// blurs it horizontally and then vertically with up to 9 bilinear taps (two texels a
// fetch), and draws the result back at full size grown by the blur margin. The shadow
// family first keeps a copy of the source (with a transparent 1-pixel border), blurs
// its alpha (inverted for inner effects) the same way, and composites the effect
// colour with the kept copy by the inner, knockout, on-top and composite-source flags.
//
// Every downsampled image sits 16 pixels inside its target, in a border of the colour
// outside the image (transparent, or white for an inner effect's inverted alpha), so
// that bilinear taps past the image read that colour.

#include <cstdint>

#include "render/gpu/filters/GLFilterShader.h"

namespace render {

class BlurFilter;
class DropShadowFilter;
class GradientFilter;
class GradientRampEntry;

// The radius, halvings and taps of a blur of one record, per axis.
struct BlurPlan {
    float outWidth = 0, outHeight = 0;
    int32_t downsampleX = 0, downsampleY = 0;
    float radiusX = 0, radiusY = 0;
    float factorX = 1, factorY = 1;
    uint32_t tapsX = 0, tapsY = 0;
    uint32_t passTotal = 0;

    // From the blur amounts, the quality and the filter scale over a source of
    // `sourceW` x `sourceH`.
    void plan(double blurX, double blurY, int32_t quality, float scaleX, float scaleY, float sourceW,
              float sourceH);
    int32_t halvings() const { return downsampleX > downsampleY ? downsampleX : downsampleY; }
};

// The blur radius of one axis: 0 when it is 1 or less, or at quality 0.
float blurRadius(double blur, float scale, int32_t quality);
// Taps of a blur pass for the remaining radius r: 0, 3, 5, 7 or 9.
uint32_t blurTapsFor(float r);
// The normalised one-sided weights w0..w(taps-1) of a blur pass (box at quality 1,
// Gaussian otherwise).
void blurWeights(uint32_t taps, float radius, float factor, int32_t quality, float weights[9]);

class GLBlurFilterShader final : public GLFilterShader {
public:
    GLBlurFilterShader(GLDrawContext* drawContext, const BlurFilter& filter)
        : GLFilterShader(drawContext), filter(filter) {}

    int32_t passCount(const FilterRect& srcRect, const FilterRect& dstRect) override;
    void setupPass(int32_t index, const FilterRect& srcRect, const FilterRect& passRect,
                   FilterPass* pass) override;
    void emitShader(int32_t index, const FilterPass& pass, stage3d::GLSLProgramBuilder& builder) override;
    void setUniforms(float preservedTexelW, float preservedTexelH, float texelW, float texelH, int32_t index,
                     const FilterPass& pass, stage3d::GLSLProgram& program) override;

    BlurPlan blur;
    const BlurFilter& filter;

private:
    int32_t m_countX = 0, m_countY = 0;
};

class GLShadowFilterShader final : public GLFilterShader {
public:
    // `gradient` is the filter itself for the two gradient types, else null.
    GLShadowFilterShader(GLDrawContext* drawContext, const DropShadowFilter& filter, int32_t type,
                         const GradientFilter* gradient)
        : GLFilterShader(drawContext), filter(filter), type(type), gradient(gradient) {}

    int32_t passCount(const FilterRect& srcRect, const FilterRect& dstRect) override;
    void setupPass(int32_t index, const FilterRect& srcRect, const FilterRect& passRect,
                   FilterPass* pass) override;
    void emitShader(int32_t index, const FilterPass& pass, stage3d::GLSLProgramBuilder& builder) override;
    void setUniforms(float preservedTexelW, float preservedTexelH, float texelW, float texelH, int32_t index,
                     const FilterPass& pass, stage3d::GLSLProgram& program) override;
    void finishPass(int32_t index) override;

    BlurPlan blur;
    const DropShadowFilter& filter;
    const int32_t type;
    const GradientFilter* gradient;
    FilterPixelRect preservedImageRect;
    float sourceWidth = 0, sourceHeight = 0;
    float offsetX = 0, offsetY = 0;
    FilterRect blurredRect;
    float marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;

private:
    // The options of the shadow pass keys: the type and the flags.
    uint32_t keyOptions() const;
    bool innerWhite() const;
    bool fullFilter() const;
    int32_t m_countX = 0, m_countY = 0;
    GradientRampEntry* m_ramp = nullptr;
};

}  // namespace render
