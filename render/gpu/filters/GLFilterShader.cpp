#include "render/gpu/filters/GLFilterShader.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "render/gpu/context/GLContext.h"
#include "render/gpu/context/SurfaceSize.h"
#include "render/gpu/draw/GLDrawContext.h"
#include "render/gpu/draw/GLLayerSurface.h"
#include "render/gpu/filters/GLBlurFilterShaders.h"
#include "render/gpu/filters/GLSimpleFilterShaders.h"
#include "render/gpu/programs/ShaderSnippets.h"
#include "render/gpu/textures/TextureSource.h"
#include "render/soft/filters/BlurFilter.h"
#include "render/soft/filters/ColorMatrixFilter.h"
#include "render/soft/filters/ConvolutionFilter.h"
#include "render/soft/filters/DisplacementMapFilter.h"
#include "render/soft/filters/DropShadowFilter.h"
#include "render/soft/filters/GradientFilter.h"

namespace render {

using stage3d::GLSLProgram;
using stage3d::GLSLProgramBuilder;

namespace {

constexpr int kFilterVertex = GLSLProgramBuilder::kVertexStage;
constexpr int kFilterFragment = GLSLProgramBuilder::kFragmentStage;

// Column-major 4 x 4 matrix scaling the unit square by (sx, sy) and moving it by (tx, ty).
void filterQuadMatrix(float sx, float sy, float tx, float ty, float out[16]) {
    const float m[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
    for (int i = 0; i < 16; ++i) out[i] = m[i];
}

// The texture matrix that makes the unit square sample exactly `rect` of a texture of
// that size.
void filterTextureMatrix(const FilterRect& rect, float width, float height, float out[16]) {
    const float w = width > 0 ? width : 1, h = height > 0 ? height : 1;
    filterQuadMatrix(rect.width() / w, rect.height() / h, rect.x0 / w, rect.y0 / h, out);
}

bool filterColorTransformApplies(const Zunder::ColorTransform* transform) {
    return transform && transform->flags != 0;
}

}  // namespace

std::unique_ptr<GLFilterShader> createFilterShader(GLDrawContext* drawContext, const BitmapFilter& filter) {
    const int32_t type = filter.getFilterType();
    switch (type) {
        case BitmapFilter::kDropShadow:
        case BitmapFilter::kGlow:
        case BitmapFilter::kBevel:
            return std::make_unique<GLShadowFilterShader>(
                drawContext, static_cast<const DropShadowFilter&>(filter), type, nullptr);
        case BitmapFilter::kGradientGlow:
        case BitmapFilter::kGradientBevel: {
            const auto& gradient = static_cast<const GradientFilter&>(filter);
            return std::make_unique<GLShadowFilterShader>(drawContext, gradient, type, &gradient);
        }
        case BitmapFilter::kBlur:
            return std::make_unique<GLBlurFilterShader>(drawContext, static_cast<const BlurFilter&>(filter));
        case BitmapFilter::kConvolution:
            return std::make_unique<GLConvolutionFilterShader>(drawContext,
                                                               static_cast<const ConvolutionFilter&>(filter));
        case BitmapFilter::kColorMatrix:
            return std::make_unique<GLColorMatrixFilterShader>(drawContext,
                                                               static_cast<const ColorMatrixFilter&>(filter));
        case BitmapFilter::kDisplacementMap:
            return std::make_unique<GLDisplacementFilterShader>(
                drawContext, static_cast<const DisplacementMapFilter&>(filter));
        default:
            return nullptr;
    }
}

void FilterPass::setDest(float x0, float y0, float x1, float y1) {
    destRect = {x0, y0, x1, y1};
    destSize = {0, 0, int32_t(std::ceil(x1)), int32_t(std::ceil(y1))};
}

void FilterPass::setDestWithBand(const FilterRect& dest, const FilterPixelRect& size, const float color[4]) {
    destRect = dest;
    destSize = size;
    flags |= kPassClear | kPassClearBandOnly;
    innerRect = {int32_t(std::ceil(dest.x0)), int32_t(std::ceil(dest.y0)), int32_t(std::floor(dest.x1)),
                 int32_t(std::floor(dest.y1))};
    outerRect = size;
    for (int i = 0; i < 4; ++i) clearColor[i] = color[i];
}

GLLayerSurface* GLFilterShader::preservedFor(const FilterPass& pass) const {
    if (!(pass.flags & kPassTwoTextures)) return nullptr;
    return drawContext->filterTarget(GLDrawContext::kPreservedFilterTarget);
}

bool GLFilterShader::yAxisDown() const {
    return drawContext->flipY != 0;
}

void GLFilterShader::bindSource(TextureSource* texture, uint32_t unit, const FilterPass& pass) {
    texture->bind(drawContext, unit, 0, pass.sampling == 1 ? kFilterLinear : kFilterNearest);
    const GLFunctions& gl = drawContext->gl();
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void GLFilterShader::setFloatArray(GLSLProgram& program, const char* name, const float* values,
                                   int32_t count) {
    // One call for the whole array: the program caches locations by the name's address,
    // so names formatted into a buffer must not be handed to it one element at a time.
    if (count > 0) program.setUniform1fv(name, values, count);
}

void GLFilterShader::setVec2Array(const char* name, const float* values, int32_t count) {
    const GLFunctions& gl = drawContext->gl();
    GLint program = 0;
    gl.glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    const GLint location = gl.glGetUniformLocation(GLuint(program), name);
    if (location >= 0) gl.glUniform2fv(location, count, values);
}

GLSLProgram* GLFilterShader::getProgram(int32_t index, bool toDestination, const FilterPass& pass,
                                        const Zunder::ColorTransform* colorTransform) {
    const bool transformed = toDestination && filterColorTransformApplies(colorTransform);
    const bool alphaOnly = transformed && colorTransform->isAlphaOnly();
    ShaderKey key;
    key.kindWord = pass.programKey;
    key.flags =
        uint16_t((transformed ? kShaderColorTransform : 0) | (alphaOnly ? kShaderAlphaOnlyTransform : 0));
    key.strokeAndGradient = pass.flags;
    key.owner = drawContext;
    if (GLSLProgram* cached = drawContext->programCache.findProgram(key)) return cached;

    GLSLProgramBuilder builder(drawContext->gl());
    const bool twoTextures = (pass.flags & kPassTwoTextures) != 0;
    builder.appendDeclarations(kFilterVertex,
                               "precision mediump float;\nattribute vec2 a_position;\nuniform vec4 "
                               "u_viewTransform;\nuniform mat4 u_modelMatrix;\n");
    builder.addAttributeBinding(kPositionAttribute, "a_position");
    builder.appendDeclarations(kFilterFragment, "precision mediump float;\n");
    if (twoTextures) {
        builder.appendDeclarations(kFilterVertex,
                                   "varying vec2 v_texCoord0;\nvarying vec2 v_texCoord1;\nuniform mat4 "
                                   "u_textureMatrix0;\nuniform mat4 u_textureMatrix1;\n");
        builder.appendBody(kFilterVertex,
                           "vec4 object_pos = vec4(a_position,0.0,1.0);\nv_texCoord0 = (u_textureMatrix0 * "
                           "vec4(a_position,0.0,1.0) ).xy;\nv_texCoord1 = (u_textureMatrix1 * "
                           "vec4(a_position,0.0,1.0) ).xy;\n");
        builder.appendDeclarations(kFilterFragment,
                                   "varying vec2 v_texCoord0;\nvarying vec2 v_texCoord1;\nuniform sampler2D "
                                   "u_texture0;\nuniform sampler2D u_texture1;\n");
        builder.addSamplerBinding(0, "u_texture0", 1);
        builder.addSamplerBinding(1, "u_texture1", 1);
        builder.appendBody(kFilterFragment, "vec4 cur_color = texture2D(u_texture0, v_texCoord0 );\n");
    } else {
        builder.appendDeclarations(kFilterVertex,
                                   "varying vec2 v_texCoord;\nuniform mat4 u_textureMatrix1;\n");
        builder.appendBody(kFilterVertex,
                           "vec4 object_pos = vec4(a_position,0.0,1.0);\nv_texCoord = (u_textureMatrix1 * "
                           "vec4(a_position,0.0,1.0) ).xy;\n");
        builder.appendDeclarations(kFilterFragment,
                                   "varying vec2 v_texCoord;\nuniform sampler2D u_texture;\n");
        builder.addSamplerBinding(0, "u_texture", 1);
        builder.appendBody(kFilterFragment, (pass.flags & kPassNoSource)
                                                ? "vec4 cur_color = vec4(1.0);\n"
                                                : "vec4 cur_color = texture2D(u_texture, "
                                                  "v_texCoord );\n");
    }
    builder.appendBody(
        kFilterVertex,
        "vec4 world_pos = u_modelMatrix * object_pos;\ngl_Position = "
        "vec4(vec3(u_viewTransform.xy * world_pos.xy + u_viewTransform.zw,world_pos.z),1.0);\n");
    emitShader(index, pass, builder);
    if (transformed) emitColorTransform(builder, true, alphaOnly, true);
    emitBlend(builder, 0, drawContext->framebufferFetch != 0);
    builder.appendBody(kFilterFragment, "gl_FragColor = cur_color;\n");
    std::unique_ptr<GLSLProgram> program = builder.link();
    // Linking leaves the new program current.
    drawContext->currentProgram = nullptr;
    if (!program) return nullptr;
    return drawContext->programCache.insert(std::move(program), key)->program.get();
}

bool GLFilterShader::apply(TextureSource* source, const FilterRect& srcRect, FilterRect& outRect,
                           bool drawToDestination, const Zunder::ColorTransform* colorTransform) {
    m_result = nullptr;
    const int32_t count = passCount(srcRect, outRect);
    if (count <= 0 || !source) return false;
    const int32_t largest = drawContext->glContext ? drawContext->glContext->maxSurfaceSize : 0;
    TextureSource* input = source;
    FilterRect inputRect = srcRect;
    FilterPass pass;
    GLLayerSurface* last = nullptr;
    for (int32_t index = 0; index < count; ++index) {
        pass = FilterPass();
        setupPass(index, inputRect, outRect, &pass);
        const bool toDestination = drawToDestination && index == count - 1;
        GLSLProgram* program = getProgram(index, toDestination, pass, colorTransform);
        if (!program) return false;
        if (toDestination) {
            const float dx = outRect.x0 + pass.offset[0], dy = outRect.y0 + pass.offset[1];
            pass.destRect = {pass.destRect.x0 + dx, pass.destRect.y0 + dy, pass.destRect.x1 + dx,
                             pass.destRect.y1 + dy};
            return drawPass(program, preservedFor(pass), input, index, true, pass, colorTransform);
        }
        // Sizes come from content: refuse what no surface can hold before any storage
        // is made for it.
        const int32_t w = pass.destSize.x1, h = pass.destSize.y1;
        if (w <= 0 || h <= 0 || !fitsSurface(w, h, largest)) return false;
        const bool intoPreserved = (pass.flags & kPassIntoPreserved) != 0;
        GLLayerSurface* target = intoPreserved
                                     ? drawContext->filterTarget(GLDrawContext::kPreservedFilterTarget)
                                     : drawContext->filterTarget(drawContext->nextFilterTarget);
        if (!target) return false;
        target->renderTarget.setOffscreenSize(w, h);
        if (!target->prepare(*drawContext, false) || !drawContext->pushTarget(target)) return false;
        if (drawContext->drainGLErrors() == GL_OUT_OF_MEMORY) {
            drawContext->popTarget();
            return false;
        }
        const bool drawn = drawPass(program, preservedFor(pass), input, index, false, pass, colorTransform);
        drawContext->popTarget();
        if (!drawn || !target->finish(*drawContext) || drawContext->drainGLErrors() == GL_OUT_OF_MEMORY)
            return false;
        if (!intoPreserved) drawContext->swapFilterTargets();
        input = target;
        last = target;
        inputRect = {0, 0, float(w), float(h)};
    }
    m_result = last;
    const float x = outRect.x0 + pass.offset[0], y = outRect.y0 + pass.offset[1];
    outRect = {x, y, x + pass.destRect.width(), y + pass.destRect.height()};
    return true;
}

// Draws one pass into the top target: the unit quad placed on `destRect`, sampling
// `sourceRect` of the source (and `preservedRect` of the preserved copy for
// two-texture passes), after the pass's clear.
bool GLFilterShader::drawPass(GLSLProgram* program, GLLayerSurface* preserved, TextureSource* source,
                              int32_t index, bool toDestination, FilterPass& pass,
                              const Zunder::ColorTransform* colorTransform) {
    RenderTargetState* target = drawContext->topTarget();
    const bool twoTextures = (pass.flags & kPassTwoTextures) != 0;
    if (!target || (twoTextures && !preserved)) return false;
    if (drawContext->currentProgram != program) {
        program->use();
        drawContext->currentProgram = program;
    }
    float matrix[16];
    filterQuadMatrix(pass.destRect.width(), pass.destRect.height(), pass.destRect.x0, pass.destRect.y0,
                     matrix);
    program->setUniformMatrix4fv("u_modelMatrix", matrix, 1);
    const float targetW = float(target->width()), targetH = float(target->height());
    const float view[4] = {2.0f / targetW, 2.0f / targetH, -1.0f, -1.0f};
    program->setUniform4fv("u_viewTransform", view, 1);
    const float sourceW = float(source->storageWidth()), sourceH = float(source->storageHeight());
    filterTextureMatrix(pass.sourceRect, sourceW, sourceH, matrix);
    program->setUniformMatrix4fv("u_textureMatrix1", matrix, 1);
    float preservedW = 0, preservedH = 0;
    if (twoTextures) {
        preservedW = float(preserved->storageWidth());
        preservedH = float(preserved->storageHeight());
        filterTextureMatrix(pass.preservedRect, preservedW, preservedH, matrix);
        program->setUniformMatrix4fv("u_textureMatrix0", matrix, 1);
    }
    if (toDestination && filterColorTransformApplies(colorTransform))
        drawContext->setColorTransformUniforms(colorTransform);
    setUniforms(preservedW > 0 ? 1.0f / preservedW : 0.0f, preservedH > 0 ? 1.0f / preservedH : 0.0f,
                sourceW > 0 ? 1.0f / sourceW : 0.0f, sourceH > 0 ? 1.0f / sourceH : 0.0f, index, pass,
                *program);
    drawContext->flushClears();
    if (pass.flags & kPassClear) clearPass(pass, toDestination);
    if (twoTextures) {
        bindSource(preserved, 0, pass);
        bindSource(source, 1, pass);
    } else {
        bindSource(source, 0, pass);
    }
    drawContext->applyBlendState(toDestination ? kGPUBlendNormal : kGPUBlendNone);
    const bool drawn = drawContext->drawUnitQuad();
    finishPass(index);
    drawContext->currentProgram = nullptr;
    return drawn;
}

void GLFilterShader::clearPass(const FilterPass& pass, bool toDestination) {
    const GLFunctions& gl = drawContext->gl();
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glClearColor(pass.clearColor[0], pass.clearColor[1], pass.clearColor[2], pass.clearColor[3]);
    RenderTargetState* target = drawContext->topTarget();
    if (!(pass.flags & kPassClearBandOnly)) {
        drawContext->setScissorRect(nullptr);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    } else if (toDestination) {
        const Zunder::SRECT outer{pass.outerRect.x0, pass.outerRect.x1, pass.outerRect.y0, pass.outerRect.y1};
        drawContext->setScissorRect(&outer);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    } else {
        clearBand(pass.innerRect, pass.outerRect);
    }
    drawContext->setScissorRect(target && !target->scissorStack.empty() ? &target->scissorStack.back()
                                                                        : nullptr);
}

void GLFilterShader::clearBand(const FilterPixelRect& inner, const FilterPixelRect& outer) {
    const GLFunctions& gl = drawContext->gl();
    auto clearPart = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        if (x1 <= x0 || y1 <= y0) return;
        const Zunder::SRECT band{x0, x1, y0, y1};
        drawContext->setScissorRect(&band);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    };
    clearPart(outer.x0, outer.y0, inner.x0, outer.y1);
    clearPart(inner.x1, outer.y0, outer.x1, outer.y1);
    clearPart(inner.x0, outer.y0, inner.x1, inner.y0);
    clearPart(inner.x0, inner.y1, inner.x1, outer.y1);
}

}  // namespace render
