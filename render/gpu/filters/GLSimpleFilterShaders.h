#pragma once
// The one- and two-pass GPU filters: the colour matrix (one pass over unpremultiplied
// colour), the convolution (an unpremultiplying pass that also pads the image with the
// filter's colour when edges are not clamped, then the kernel pass) and the
// displacement map (one pass that reads the map on texture unit 2).

#include <cstdint>
#include <memory>

#include "render/gpu/filters/GLFilterShader.h"

namespace render {

class ColorMatrixFilter;
class ConvolutionFilter;
class DisplacementMapFilter;
class GLTexture;

class GLColorMatrixFilterShader final : public GLFilterShader {
public:
    GLColorMatrixFilterShader(GLDrawContext* drawContext, const ColorMatrixFilter& filter)
        : GLFilterShader(drawContext), filter(filter) {}

    int32_t passCount(const FilterRect& srcRect, const FilterRect& dstRect) override { return 1; }
    void setupPass(int32_t index, const FilterRect& srcRect, const FilterRect& passRect,
                   FilterPass* pass) override;
    void emitShader(int32_t index, const FilterPass& pass, stage3d::GLSLProgramBuilder& builder) override;
    void setUniforms(float preservedTexelW, float preservedTexelH, float texelW, float texelH, int32_t index,
                     const FilterPass& pass, stage3d::GLSLProgram& program) override;

    const ColorMatrixFilter& filter;
};

class GLConvolutionFilterShader final : public GLFilterShader {
public:
    // Kernels of more entries than this keep the colours (apart from the premultiply
    // round trip).
    static constexpr int32_t kMostEntries = 35;

    GLConvolutionFilterShader(GLDrawContext* drawContext, const ConvolutionFilter& filter);

    int32_t passCount(const FilterRect& srcRect, const FilterRect& dstRect) override;
    void setupPass(int32_t index, const FilterRect& srcRect, const FilterRect& passRect,
                   FilterPass* pass) override;
    void emitShader(int32_t index, const FilterPass& pass, stage3d::GLSLProgramBuilder& builder) override;
    void setUniforms(float preservedTexelW, float preservedTexelH, float texelW, float texelH, int32_t index,
                     const FilterPass& pass, stage3d::GLSLProgram& program) override;

    const ConvolutionFilter& filter;
    int32_t cx = 0;
    int32_t cy = 0;

private:
    int32_t entryCount() const;
};

class GLDisplacementFilterShader final : public GLFilterShader {
public:
    GLDisplacementFilterShader(GLDrawContext* drawContext, const DisplacementMapFilter& filter);

    int32_t passCount(const FilterRect& srcRect, const FilterRect& dstRect) override { return 1; }
    void setupPass(int32_t index, const FilterRect& srcRect, const FilterRect& passRect,
                   FilterPass* pass) override;
    void emitShader(int32_t index, const FilterPass& pass, stage3d::GLSLProgramBuilder& builder) override;
    void setUniforms(float preservedTexelW, float preservedTexelH, float texelW, float texelH, int32_t index,
                     const FilterPass& pass, stage3d::GLSLProgram& program) override;
    void finishPass(int32_t index) override;

    const DisplacementMapFilter& filter;
    // Off (a plain copy) without a map or without a component that displaces.
    bool active = false;
    float marginX = 0, marginY = 0;
    float passWidth = 0, passHeight = 0;
    float mapScaleX = 0, mapScaleY = 0, mapTranslateX = 0, mapTranslateY = 0;

private:
    // The map's texture from the drawing context, uploaded there when its pixels are
    // new; false when the map cannot be read or is larger than the driver's largest
    // surface.
    bool fetchMap();

    GLuint m_mapTexture = 0;
    int32_t m_mapWidth = 0, m_mapHeight = 0;
    float m_inputHeight = 0;
};

}  // namespace render
